// The fuzzer's bytes read one at a time as decisions; zeros once used up.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzInput {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};
