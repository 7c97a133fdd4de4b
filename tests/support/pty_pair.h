// A pseudo-terminal for tests: the test plays the device on the master side,
// the code under test opens slavePath() like any serial device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

class PtyPair {
 public:
  // Opens a master; check ok(). keepSlaveOpen holds one slave descriptor
  // so the master never sees a hang-up while no one has the port open.
  explicit PtyPair(bool keepSlaveOpen = true);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // Writes all bytes to the master (they arrive at the slave).
  bool WriteMaster(const Bytes& bytes);
  // Reads from the master until n bytes came or timeoutMs passed.
  Bytes ReadMaster(std::size_t n, int timeoutMs);
  // Everything that arrives within timeoutMs.
  Bytes DrainMaster(int timeoutMs);
  // Closes the master: the device "goes away" for whoever holds the slave.
  void CloseMaster();
  void CloseSlave();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace testsupport
