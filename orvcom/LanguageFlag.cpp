#include "LanguageFlag.h"

namespace orvcom {

unsigned char LanguageFlag = 0;

}  // namespace orvcom
