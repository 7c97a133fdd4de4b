// Frequency texts as typed (or pasted) into the channel edits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "field_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool receive : {false, true}) {
    long code = 0;
    if (radiocfg::FrequencyCode(text, receive, code) && radiocfg::FitsFrequencyCode(code)) {
      const std::string shown = radiocfg::FrequencyText(static_cast<std::uint16_t>(code), receive);
      if (shown.empty()) __builtin_trap();
    }
  }
  long value = 0;
  (void)radiocfg::ParseTextValue(text, value);
  return 0;
}
