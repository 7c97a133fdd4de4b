// The program-wide language flag, shared by the windows and the command layer.
#pragma once

namespace orvcom {

// 1 = English, any other value Chinese; 0 at start, set once by the language
// dialog (or by whoever runs the command layer without windows).
extern unsigned char LanguageFlag;

inline bool IsEnglish() {
  return LanguageFlag == 1;
}

}  // namespace orvcom
