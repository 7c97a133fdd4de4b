// Resident set size of this process, from /proc/self/statm.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace soak {

// AddressSanitizer keeps freed memory in quarantine, so RSS says nothing
// about leaks there; LeakSanitizer checks them instead.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRssMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kRssMeaningful = false;
#else
inline constexpr bool kRssMeaningful = true;
#endif
#else
inline constexpr bool kRssMeaningful = true;
#endif

inline long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace soak
