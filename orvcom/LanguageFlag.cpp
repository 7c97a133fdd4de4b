#include "LanguageFlag.h"

unsigned char LanguageFlag = 0;
