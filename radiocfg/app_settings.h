// Site values shown by the window: support contacts and the about text.
// Placeholders until the real numbers are known; the program never stores them.
#pragma once

namespace radiocfg::settings {

inline constexpr const char* kApplicationName = "QVX Wireless";
inline constexpr const char* kSupportPhone = "0755-00000000";
inline constexpr const char* kSupportQQ = "100000";
inline constexpr const char* kAboutEmail = "support@example.com";
inline constexpr const char* kAboutQQ = "100000";
inline constexpr const char* kRightsNotice = "版权所有 © 深圳Tavix技术有限公司，保留所有权利。";

}  // namespace radiocfg::settings
