// radioctl's configuration files: any text is either refused with a line
// and a message, or accepted; what is accepted is written out again and must
// read back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  radioctl::RadioConfig config;
  radioctl::ConfigError err;
  if (!radioctl::ParseConfig(text, config, err)) {
    if (err.message.empty() || err.line < 0 || err.column < 0) std::abort();
    (void)err.Text("fuzz.yaml");
    return 0;
  }
  const std::string again = radioctl::EmitConfig(config, "fuzz");
  radioctl::RadioConfig back;
  if (!radioctl::ParseConfig(again, back, err)) std::abort();
  if (!(back.uhfParams == config.uhfParams) || !(back.uhfChannels == config.uhfChannels) ||
      !(back.orvParams == config.orvParams) || back.radio != config.radio)
    std::abort();
  return 0;
}
