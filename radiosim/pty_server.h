// The device end of a simulated serial port: a pseudo-terminal whose slave
// is registered as COM<n> in the port map directory, so the configuration
// programs open it like any serial port. The server holds the slave open
// itself, so its master end never sees a hang-up between two programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace radiosim {

class PtyServer {
 public:
  PtyServer() = default;
  ~PtyServer();  // Close()
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pty (raw line) and registers its slave as COM<comNumber>
  // in mapDir (empty: the default map directory). A COM<n> link that is
  // left over from an earlier run and leads nowhere is replaced; a live
  // one is not. On failure nothing stays behind and *error says why.
  bool Open(int comNumber, std::string* error, const std::string& mapDir = {});
  // Removes the link (if it is still this server's) and closes the pty.
  void Close();

  bool IsOpen() const { return master_ >= 0; }
  int fd() const { return master_; }  // the master, for poll loops
  int comNumber() const { return comNumber_; }
  const std::string& slavePath() const { return slavePath_; }
  const std::string& linkPath() const { return linkPath_; }

  // The bytes the programs wrote: waits up to timeoutMs for the first one,
  // then returns everything already there (at most max). 0 on time-out.
  std::size_t Read(std::uint8_t* buf, std::size_t max, int timeoutMs);
  std::vector<std::uint8_t> Read(int timeoutMs);
  // Sends all bytes to the programs' side; false if they cannot be queued
  // within a second (nobody reads) or the pty failed.
  bool Write(const std::uint8_t* data, std::size_t n);
  bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }

  // The baud rate the programs' side set last; 0 if unknown. A pty does not
  // keep parity or character size, so those cannot be seen from here.
  int Baud() const;
  // Whether the programs' side asked for odd parity: a pty drops the parity
  // enable flag but keeps the odd flag, so odd can be told from none/even.
  bool OddParity() const;
  // True while a program holds the port (it claims it exclusively).
  bool PeerHoldsPort() const;
  // Drops everything queued in both directions.
  void Purge();

 private:
  int master_ = -1;
  int slave_ = -1;
  int comNumber_ = 0;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace radiosim
