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
  // The check the channel write and radioctl share: a value taken is shown
  // as a text taken back as the same code, and the steps named for a refused
  // value are taken as themselves.
  for (bool receive : {false, true}) {
    const radiocfg::FrequencyCheck check = radiocfg::CheckFrequency(text, receive);
    if (check.fit == radiocfg::FrequencyFit::Holds) {
      const auto again =
          radiocfg::CheckFrequency(radiocfg::FrequencyText(check.code, receive), receive);
      if (again.fit != radiocfg::FrequencyFit::Holds || again.code != check.code) __builtin_trap();
    }
    if (check.fit == radiocfg::FrequencyFit::OffRaster && check.nearest.size() > 2)
      __builtin_trap();
    for (const std::uint16_t c : check.nearest) {
      const auto step = radiocfg::CheckFrequency(radiocfg::FrequencyText(c, receive), receive);
      if (step.fit != radiocfg::FrequencyFit::Holds || step.code != c) __builtin_trap();
    }
  }
  long value = 0;
  (void)radiocfg::ParseTextValue(text, value);
  return 0;
}
