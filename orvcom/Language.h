// Language dialog Form2 and the program-wide language flag.
#pragma once

// 1 = English, any other value Chinese; 0 at start, set once by the dialog.
extern unsigned char LanguageFlag;

inline bool IsEnglish() { return LanguageFlag == 1; }
