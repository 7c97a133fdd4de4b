// Helpers the command layer's own sources share; not for its users.
#pragma once

#include "LanguageFlag.h"

namespace orvcom {

// The text of the current language.
inline const char* Pick(const char* english, const char* chinese) {
  return IsEnglish() ? english : chinese;
}

}  // namespace orvcom
