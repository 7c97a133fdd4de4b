#include "Language.h"

unsigned char LanguageFlag = 0;
