// The ORVCOM transceiver's register file and transmitter test: read 0x99,
// write 0x88, and the 0x20 frames with selectors 0x08 and 0x09. No I/O; the
// transceiver hands it the frames it does not know itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace radiosim {

class OrvRegisters {
 public:
  static constexpr std::size_t kCount = 256;
  static constexpr std::uint8_t kRead = 0x99;
  static constexpr std::uint8_t kWrite = 0x88;
  static constexpr std::uint8_t kSelect = 0x20;

  enum class TxTest { Off, Carrier, Frequency };

  OrvRegisters();

  // Answers a whole request frame (55 AA L cmd ... sum) that belongs here:
  //   55 AA 03 99 a sH sL      -> 55 AA 03 99 v sH sL (v = register a)
  //   55 AA 04 88 a v sH sL    -> the same frame back, register a = v
  //   55 AA 04 20 08|09 v sH sL -> 55 AA 02 20 00 22, transmitter test state
  // Nothing for any other frame or a bad sum.
  std::optional<std::vector<std::uint8_t>> Answer(const std::vector<std::uint8_t>& frame);

  std::uint8_t Get(std::uint8_t addr) const { return regs_[addr]; }
  void Set(std::uint8_t addr, std::uint8_t value) { regs_[addr] = value; }
  TxTest txTest() const { return tx_; }
  // Frames answered so far, for tests and logs.
  int answered() const { return answered_; }

  static std::string Describe(const std::vector<std::uint8_t>& frame);

 private:
  std::array<std::uint8_t, kCount> regs_{};
  TxTest tx_ = TxTest::Off;
  int answered_ = 0;
};

}  // namespace radiosim
