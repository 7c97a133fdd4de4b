/*
 * Runs the simulated transceiver as a command-line program. The arguments fill the radio's
 * settings and reply options, then a pseudo-terminal is opened and a loop carries bytes from it to
 * the radio and the radio's chunks back, until a stop is requested. Frames the radio does not know
 * go through a hook to the register file. Bad arguments end with status 2, a port that cannot be
 * served with 1, a normal stop with 0.
 */
#include "orv_main.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "orv_radio.h"
#include "orv_registers.h"
#include "pty_server.h"
#include "radio_frame.h"
#include "sim_process.h"

namespace radiosim {

namespace {

void OrvUsage(FILE* out) {
  std::fprintf(out,
               "usage: radiosim orv --port COM<n> [options]\n"
               "\n"
               "The data transceiver that ORVCOM configures, served on a pseudo-terminal\n"
               "registered as COM<n> in the port map directory ($SERIALCOMM_DIR, else\n"
               "$XDG_RUNTIME_DIR/serialcomm). The entry is removed when radiosim ends.\n"
               "\n"
               "  --port COM<n>       port name to register (required)\n"
               "  --baud B            19200, 9600, 4800, 2400, 1200 or 300 (default 9600)\n"
               "  --parity P          none|odd|even (default none; not visible over a pty)\n"
               "  --model N           model code in the identify reply (default 1)\n"
               "  --version HH        version byte in hexadecimal (default 12: ORVCOM1.2)\n"
               "  --channel N         channel 1..32 (default 1)\n"
               "  --air-rate N        air-rate index 0..4 (default 1)\n"
               "  --id DDDDDD         radio ID, six digits (default 123456)\n"
               "  --delay MS          wait before each reply (default 20)\n"
               "  --pieces N          send each reply in N pieces ...\n"
               "  --piece-gap MS      ... this far apart (default 40)\n"
               "  --extra HEX         bytes sent behind every reply, e.g. 00FF\n"
               "  --drop-every N      do not send every Nth reply (the radio still acts on it)\n"
               "  --corrupt-every N   invert the last byte of every Nth reply\n"
               "  --refuse-writes     answer every write with 55 AA 02 21 00 23 (a locked radio)\n"
               "  --reply-byte CC:O=VV  set byte O of every reply to command CC to VV (hex CC,\n"
               "                      VV), sum corrected, e.g. 26:4=1A for a radio ID that\n"
               "                      is no decimal number\n"
               "  --log               print every frame in and out\n"
               "\n"
               "The radio stays silent while the program's baud rate differs from its own.\n"
               "A write of the serial mode switches the radio after its acknowledgement.\n"
               "Register reads (99) and writes (88) and the transmit test are answered too.\n");
}

// The whole string must be a number from 0 to 1000000000, which fits an int. "12x" fails because
// strtol stops at the x, and an empty string because it stops where it began. On failure out keeps
// its value.
bool ToInt(const char* s, int base, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, base);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > 1000000000) return false;
  out = static_cast<int>(v);
  return true;
}

// Searches the radio's own rate table, so the two cannot disagree: 4800 gives 2, an unlisted rate
// -1.
int BaudIndexOf(int baud) {
  for (int i = 0; i <= 5; ++i) {
    if (OrvBaudRate(i) == baud) return i;
  }
  return -1;
}

// Takes two digits at a time and appends, so "00FF" adds 00 and FF to what out already holds. On
// failure the bytes before the bad pair stay in out; the callers here then give up.
bool HexBytes(const std::string& text, OrvBytes& out) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    if (!ToInt(text.substr(i, 2).c_str(), 16, v)) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

void Log(bool on, const char* dir, const std::uint8_t* data, std::size_t n, const char* note) {
  if (!on) return;
  std::printf("%s %s%s\n", dir, radioframe::BytesToHex(data, n).c_str(), note);
  // Flushed per line, so a log sent to a pipe or file can be followed while the program runs.
  std::fflush(stdout);
}

}  // namespace

int OrvMain(int argc, char** argv) {
  int com = 0;
  bool log = false;
  OrvSettings settings;
  OrvReplyOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i onto the value it returns, so the loop does not take that value for an option. It
    // must be called once per option, and it ends the program if no argument is left.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "radiosim orv: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](int base = 10) {
      const std::string v = value();
      int out = 0;
      if (!ToInt(v.c_str(), base, out)) {
        std::fprintf(stderr, "radiosim orv: %s: not a number: %s\n", a.c_str(), v.c_str());
        std::exit(2);
      }
      return out;
    };
    if (a == "--port") {
      std::string p = value();
      // "COM3" and plain "3" are both accepted.
      if (p.rfind("COM", 0) == 0) p = p.substr(3);
      if (!ToInt(p.c_str(), 10, com) || com < 1 || com > 1024) {
        std::fprintf(stderr, "radiosim orv: --port wants COM1 ... COM1024\n");
        return 2;
      }
    } else if (a == "--baud") {
      settings.baudIndex = BaudIndexOf(number());
      if (settings.baudIndex < 0) {
        std::fprintf(stderr, "radiosim orv: --baud: 19200, 9600, 4800, 2400, 1200 or 300\n");
        return 2;
      }
    } else if (a == "--parity") {
      const std::string p = value();
      if (p == "none") {
        settings.parityIndex = 0;
      } else if (p == "odd") {
        settings.parityIndex = 1;
      } else if (p == "even") {
        settings.parityIndex = 2;
      } else {
        std::fprintf(stderr, "radiosim orv: --parity: none, odd or even\n");
        return 2;
      }
    } else if (a == "--model") {
      settings.model = static_cast<std::uint8_t>(number());
    } else if (a == "--version") {
      // Read in base 16: "12" gives 0x12, not twelve.
      settings.version = static_cast<std::uint8_t>(number(16));
    } else if (a == "--channel") {
      settings.channel = static_cast<std::uint8_t>(number());
    } else if (a == "--air-rate") {
      settings.airRate = static_cast<std::uint8_t>(number());
    } else if (a == "--id") {
      const std::string id = value();
      OrvBytes bcd;
      // HexBytes alone would let A to F through, so the digits are checked first. "123456" then
      // becomes the packed BCD bytes 12 34 56.
      if (id.size() != 6 || id.find_first_not_of("0123456789") != std::string::npos ||
          !HexBytes(id, bcd)) {
        std::fprintf(stderr, "radiosim orv: --id wants six digits\n");
        return 2;
      }
      settings.radioId = {bcd[0], bcd[1], bcd[2]};
    } else if (a == "--delay") {
      options.delayMs = number();
    } else if (a == "--pieces") {
      // 0 is raised to 1, as a reply has at least one piece.
      options.pieces = std::max(1, number());
    } else if (a == "--piece-gap") {
      options.pieceGapMs = number();
    } else if (a == "--extra") {
      // A second --extra adds its bytes behind those of the first.
      if (!HexBytes(value(), options.extra)) {
        std::fprintf(stderr, "radiosim orv: --extra wants hexadecimal bytes\n");
        return 2;
      }
    } else if (a == "--drop-every") {
      options.dropEvery = number();
    } else if (a == "--corrupt-every") {
      options.corruptEvery = number();
    } else if (a == "--reply-byte") {
      BytePatch patch;
      if (!ParseBytePatch(value(), patch)) {
        std::fprintf(stderr, "radiosim orv: --reply-byte wants CC:O=VV, e.g. 26:4=1A\n");
        return 2;
      }
      options.patches.push_back(patch);
    } else if (a == "--log") {
      log = true;
    } else if (a == "--refuse-writes") {
      settings.refuseWrites = true;
    } else if (a == "-h" || a == "--help") {
      OrvUsage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "radiosim orv: unknown option %s\n", a.c_str());
      OrvUsage(stderr);
      return 2;
    }
  }
  // 0 can only mean that --port was not given, since the option accepts nothing below 1.
  if (com == 0) {
    OrvUsage(stderr);
    return 2;
  }

  // Set up before Open registers the port, so that a stop signal arriving later ends the loop
  // below and Close still runs.
  InstallStopSignals();
  OrvRadio radio(settings, options);
  OrvRegisters registers;
  // The hook holds a reference, so registers must stay alive for as long as radio.Hear may be
  // called.
  radio.SetFrameHook([&registers](const OrvBytes& frame) { return registers.Answer(frame); });

  PtyServer server;
  std::string error;
  if (!server.Open(com, &error)) {
    std::fprintf(stderr, "radiosim orv: cannot serve COM%d: %s\n", com, error.c_str());
    return 1;
  }
  std::printf("radiosim orv: COM%d = %s (%s), radio at %d baud\n", com, server.slavePath().c_str(),
              server.linkPath().c_str(), radio.BaudRate());
  std::fflush(stdout);

  std::uint8_t buf[4096];
  while (!StopRequested()) {
    // The 100 ms limit also bounds how long an idle loop takes to notice a stop request.
    const std::size_t n = server.Read(buf, sizeof buf, 100);
    if (n == 0) continue;
    const int pcBaud = server.Baud();
    // A rate of 0 means it could not be read, and the bytes are then let through. Bytes at another
    // rate never reach the radio's receive buffer, so they cannot spoil a later frame.
    if (pcBaud != 0 && pcBaud != radio.BaudRate()) {
      Log(log, "PC ->", buf, n, "  (other baud rate: not heard)");
      continue;
    }
    Log(log, "PC ->", buf, n, "");
    // Taken before Hear, which has already switched the settings by the time it returns.
    const int before = radio.BaudRate();
    // Each delay counts from the end of the previous write: two pieces with delays of 20 and 40 ms
    // go out after a 20 ms pause and a further 40 ms pause. Nothing is read meanwhile; new input
    // waits in the pseudo-terminal.
    for (const OrvChunk& chunk : radio.Hear(buf, n)) {
      PauseMs(chunk.delayMs);
      server.Write(chunk.bytes);
      Log(log, "   <-", chunk.bytes.data(), chunk.bytes.size(), "");
    }
    if (log && radio.BaudRate() != before) {
      std::printf("  (radio now at %d baud)\n", radio.BaudRate());
      std::fflush(stdout);
    }
  }
  // Closed before the message, so the port's entry has been dealt with when "closed" is printed.
  server.Close();
  std::printf("radiosim orv: COM%d closed\n", com);
  return 0;
}

}  // namespace radiosim
