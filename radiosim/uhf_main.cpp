// radiosim uhf: the UHF data radio on a pseudo-terminal registered as COM<n>.
#include "uhf_main.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "pty_server.h"
#include "radio_frame.h"
#include "reply_faults.h"
#include "sim_process.h"
#include "uhf_radio.h"
#include "uhf_testmode.h"

namespace radiosim {

// The caller picks the stream: help that was asked for goes to stdout, the same text after a
// mistake to stderr. The limits in the text, such as 0..65535 for --level, are written out by hand
// and have to follow the checks in UhfMain.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: radiosim uhf --port COM<n> [options]\n"
               "       radiosim orv --port COM<n> [options]   (radiosim orv --help lists them)\n"
               "\n"
               "uhf: the eight-channel UHF data radio that radiocfg configures, served on a\n"
               "pseudo-terminal registered as COM<n> in the port map directory\n"
               "($SERIALCOMM_DIR, else $XDG_RUNTIME_DIR/serialcomm). The entry is removed when\n"
               "radiosim ends (Ctrl+C, SIGTERM).\n"
               "\n"
               "  --port COM<n>       port name to register (required)\n"
               "  --baud B            the radio's own baud rate (600..9600, default 9600)\n"
               "  --parity P          none|odd|even (default none)\n"
               "  --address N         the radio's address, 0..16777215 (default 12345)\n"
               "  --level N           every VOX and squelch threshold of the test mode, and\n"
               "                      the input it measures, 0..65535\n"
               "  --log               print every frame in and out with its meaning\n"
               "  --delay MS          wait MS ms before each reply (default 0)\n"
               "  --split-gap MS      send each reply in two halves MS ms apart (>100 ms splits\n"
               "                      it across two receive notifications of the program)\n"
               "  --drop-every N      do not send every Nth reply (the radio still acts on it)\n"
               "  --corrupt-every N   invert the last byte of every Nth reply\n"
               "  --refuse-writes     answer every write with \"write refused\" (a locked radio)\n"
               "  --refuse LIST       refuse only these writes, the rest go through; LIST is\n"
               "                      comma-separated: channel, address, air-rate, power, vox,\n"
               "                      serial, freq (every channel's frequencies), freq1 ... freq8\n"
               "                      (e.g. --refuse air-rate,freq3)\n"
               "  --reply-byte CC:O=VV  set byte O of every reply to command CC to VV (hex CC,\n"
               "                      VV), sum corrected: values outside the program's lists\n"
               "\n"
               "The radio knows the production test mode of radiocfg's production page: the\n"
               "entry handshake, test points, transmit tests, adjustments and VOX/squelch levels.\n"
               "The radio stays silent while the program's baud rate differs from its own.\n"
               "A pseudo-terminal does not carry parity (the kernel drops it), so over a pty\n"
               "only the baud rate and the odd flag can be compared: a radio at odd parity\n"
               "hears only a port set to odd; one at none or even hears either of those.\n"
               "The in-process simulator of the tests compares both.\n");
}

namespace {

// Accepts a whole decimal number from 0 to 1000000000. An empty text fails because strtol moves
// nowhere, "12x" because something is left over. The upper limit keeps the cast to int exact, and
// the ban on negatives lets UhfMain use -1 for "not given".
bool ParseInt(const char* s, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > 1000000000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// Reads the options, sets up the radio and its test mode, registers the port and then serves it
// until a stop signal comes. Bytes go from the pty through the line checks into radio.Feed, and
// the replies pass the fault injector on their way back. Returns 0 after help or a normal stop, 1
// if the port cannot be registered and 2 for a mistake in the options.
int UhfMain(int argc, char** argv) {
  bool refuseWrites = false;
  radiosim::UhfState::Refuse refuse;
  int com = 0, baud = 9600, address = -1, level = -1, splitGapMs = 0;
  ReplyFaults faults;
  serialcomm::Parity parity = serialcomm::Parity::None;
  bool log = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own i on to the value, so the next round starts at the following option. It
    // exits directly because it runs before the port exists and nothing needs removing yet.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "radiosim: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](const char* name, int& out) {
      const char* v = value(name);
      if (!ParseInt(v, out)) {
        std::fprintf(stderr, "radiosim: %s: not a number: %s\n", name, v);
        std::exit(2);
      }
    };
    if (a == "--port") {
      std::string p = value("--port");
      // "COM7" and plain "7" both give 7. Numbers start at 1, so com == 0 can stand for a missing
      // --port.
      if (p.rfind("COM", 0) == 0) p = p.substr(3);
      if (!ParseInt(p.c_str(), com) || com < 1 || com > 1024) {
        std::fprintf(stderr, "radiosim: --port wants COM1 ... COM1024\n");
        return 2;
      }
    } else if (a == "--baud") {
      number("--baud", baud);
      // Code 0 means the rate is not in the radio's table, so 19200 ends here.
      if (radiosim::CodeFromBaud(baud) == 0) {
        std::fprintf(stderr, "radiosim: --baud: the radio knows 600, 1200, 2400, 4800, 9600\n");
        return 2;
      }
    } else if (a == "--parity") {
      const std::string p = value("--parity");
      if (p == "none") {
        parity = serialcomm::Parity::None;
      } else if (p == "odd") {
        parity = serialcomm::Parity::Odd;
      } else if (p == "even") {
        parity = serialcomm::Parity::Even;
      } else {
        std::fprintf(stderr, "radiosim: --parity: none, odd or even\n");
        return 2;
      }
    } else if (a == "--address") {
      number("--address", address);
      // Only the upper end needs a check, since ParseInt has already turned negatives away.
      if (address > 0xFFFFFF) {
        std::fprintf(stderr, "radiosim: --address: 24 bits, 0 ... 16777215\n");
        return 2;
      }
    } else if (a == "--level") {
      number("--level", level);
      if (level > 0xFFFF) {
        std::fprintf(stderr, "radiosim: --level: 16 bits, 0 ... 65535\n");
        return 2;
      }
    } else if (a == "--log") {
      log = true;
    } else if (a == "--refuse-writes") {
      refuseWrites = true;
    } else if (a == "--refuse") {
      // ParseRefuse only adds to refuse, so several --refuse options build up.
      if (!radiosim::ParseRefuse(value("--refuse"), refuse)) {
        std::fprintf(stderr,
                     "radiosim: --refuse: channel, address, air-rate, power, vox, serial, freq, "
                     "freq1 ... freq8\n");
        return 2;
      }
    } else if (a == "--delay") {
      number("--delay", faults.delayMs);
    } else if (a == "--split-gap") {
      number("--split-gap", splitGapMs);
    } else if (a == "--drop-every") {
      number("--drop-every", faults.dropEvery);
    } else if (a == "--corrupt-every") {
      number("--corrupt-every", faults.corruptEvery);
    } else if (a == "--reply-byte") {
      BytePatch patch;
      if (!ParseBytePatch(value("--reply-byte"), patch)) {
        std::fprintf(stderr, "radiosim: --reply-byte wants CC:O=VV, e.g. 5F:4=07\n");
        return 2;
      }
      // Patches are applied in the order given; if two set the same byte of the same reply, the
      // later one wins.
      faults.patches.push_back(patch);
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "radiosim: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // Checked after the loop, so that --help works without a port.
  if (com == 0) {
    Usage(stderr);
    return 2;
  }

  // Has to come before the port is opened: from here on Ctrl+C only sets a flag, so the loop ends
  // by itself and Close() gets to remove the COM entry. With the default action the process would
  // die and leave the entry behind.
  InstallStopSignals();
  radiosim::UhfState state;
  state.refuseWrites = refuseWrites;
  state.refuse = refuse;
  state.line.baud = baud;
  state.line.parity = parity;
  if (address >= 0) state.address = static_cast<std::uint32_t>(address);
  radiosim::UhfRadio radio(state);
  radiosim::UhfTestMode testMode;
  // Without --level the test mode keeps its own starting values. With it, both halves of every
  // point and of the measured input get the same number.
  if (level >= 0) {
    const auto v = static_cast<std::uint16_t>(level);
    for (auto& reg : testMode.state().levels)
      for (auto& point : reg) point = {v, v};
    testMode.state().measured = {v, v};
  }
  testMode.Attach(radio);
  if (log) {
    radio.SetLog([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  }

  radiosim::PtyServer server;
  std::string error;
  if (!server.Open(com, &error)) {
    std::fprintf(stderr, "radiosim: cannot serve COM%d: %s\n", com, error.c_str());
    return 1;
  }
  // Printed and flushed only once the port is registered, so a script that waits for this line can
  // open the port right away.
  std::printf("radiosim uhf: COM%d = %s (%s), radio at %d baud\n", com, server.slavePath().c_str(),
              server.linkPath().c_str(), baud);
  std::fflush(stdout);

  // A gap splits each reply in two halves.
  if (splitGapMs > 0) {
    // A 7-byte reply then goes out as 3 bytes, the gap, and 4 bytes. splitAt stays 0, otherwise it
    // would override the piece count.
    faults.pieces = 2;
    faults.pieceGapMs = splitGapMs;
  }
  // Lives outside the loop because its count has to run on over the whole session.
  FaultInjector injector;
  std::uint8_t buf[4096];
  while (!StopRequested()) {
    // The time-out bounds how long an idle loop takes to look at the stop flag again.
    const std::size_t n = server.Read(buf, sizeof buf, 100);
    if (n == 0) continue;
    const int pcBaud = server.Baud();
    // Compares with the radio's present rate, not with the --baud value, because a serial settings
    // write can change it. An unknown rate (0) counts as a match. Bytes at the wrong rate are
    // thrown away before Feed, so they never mix with a frame that is still incomplete.
    if (pcBaud != 0 && pcBaud != radio.line().baud) {
      if (log) {
        std::printf("PC -> %s (sent at %d baud, radio at %d: not heard)\n",
                    radioframe::BytesToHex(buf, n).c_str(), pcBaud, radio.line().baud);
        std::fflush(stdout);
      }
      continue;
    }
    // The odd flag is all of the parity a pty shows: a radio at odd parity
    // does not hear a port without it.
    if (radio.line().parity == serialcomm::Parity::Odd && !server.OddParity()) {
      if (log) {
        std::printf("PC -> %s (sent without odd parity, radio at odd: not heard)\n",
                    radioframe::BytesToHex(buf, n).c_str());
        std::fflush(stdout);
      }
      continue;
    }
    // One read can hold several requests or only part of one, so there may be many replies or
    // none. Feed has answered every complete frame by the time the first reply is sent; only the
    // line switch waits for its reply to go out.
    for (radiosim::UhfReply& reply : radio.Feed(buf, n)) {
      const FaultInjector::Outcome out = injector.Apply(faults, std::move(reply.bytes));
      // A dropped reply has no pieces, so the sending loop below does nothing, but a line switch
      // it carries is still made.
      if (out.dropped) {
        // A lost reply still takes its time: a line switch behind it comes no sooner.
        PauseMs(faults.delayMs);
        if (log) std::printf("  (reply %ld dropped)\n", out.number);
      } else if (out.corrupted && log) {
        std::printf("  (reply %ld corrupted)\n", out.number);
      }
      for (const ReplyPiece& piece : out.pieces) {
        // The first piece waits the reply delay, further ones the gap. After a stop request the
        // pauses return at once and the remaining pieces follow without waiting.
        PauseMs(piece.delayMs);
        server.Write(piece.bytes);
      }
      // The new line settings travel with the reply and are applied only here. From then on the
      // checks above use them: after a switch from 9600 to 4800 baud, a program still at 9600 is
      // not heard.
      if (reply.switchTo) {
        // Let the acknowledgement leave at the old settings first.
        PauseMs(20);
        radio.SwitchLine(*reply.switchTo);
        if (log) std::printf("  (radio now at %d baud)\n", reply.switchTo->baud);
      }
      std::fflush(stdout);
    }
  }
  // Closing before the last message means the COM entry is already gone when the message appears.
  server.Close();
  std::printf("radiosim uhf: COM%d closed\n", com);
  return 0;
}

}  // namespace radiosim
