// `radioctl ports` against a fixture sysfs tree, device directory and map
// directory; inotify tells whether anything was opened.
#include "ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "port_directory.h"
#include "pty_pair.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using testsupport::TempDir;

// Opens of the watched files, noticed without any process tracing.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { close(fd_); }
  bool Watch(const std::string& path) {
    return inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY) >= 0;
  }
  // Events since the last call.
  int Events() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + got;
           p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++n;
    }
    return n;
  }

 private:
  int fd_;
};

TEST(Ports, ListsWhatEachNumberNamesAndOpensNothing) {
  testsupport::SysfsFixture sys;
  TempDir map, dev, files;
  ASSERT_EQ(chmod(map.path().c_str(), 0700), 0);
  // Two discovered devices whose nodes would notice an open; one has a by-id name.
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  sys.AddPlatformPort("ttyS4", "serial8250", 4);
  std::filesystem::create_directories(dev / "serial/by-id");
  ASSERT_EQ(symlink("../../ttyUSB0", (dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0").c_str()),
            0);
  for (const char* node : {"ttyUSB0", "ttyS4"}) ASSERT_EQ(mkfifo((dev / node).c_str(), 0600), 0);
  // Links: a pty, a FIFO (no serial device), a device that is gone, a network port.
  testsupport::PtyPair pty(false);
  ASSERT_EQ(mkfifo((files / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> links = {
      {"COM2", pty.slavePath()},
      {"COM3", files / "fifo"},
      {"COM4", dev / "ttyACM9"},
      {"COM6", "rfc2217://lab-pi:2217"}};
  for (const auto& [name, target] : links)
    ASSERT_EQ(symlink(target.c_str(), (map / name).c_str()), 0) << name;

  OpenWatch watch;
  for (const std::string& path : {pty.slavePath(), files / "fifo", dev / "ttyUSB0", dev / "ttyS4"})
    ASSERT_TRUE(watch.Watch(path)) << path;

  const serialcomm::PortDirectory directory(map.path(), sys.root(), dev.path());
  const auto ports = directory.List();
  const std::string text = radioctl::PortsText(ports, false);
  const std::string lines = radioctl::PortsText(ports, true);
  EXPECT_EQ(watch.Events(), 0);

  // Each JSON line: the port, what it names, where it comes from, whether it is there.
  struct Want {
    std::string port, key, target, source;
    bool present;
    std::string identity;  // a prefix; empty: null
  };
  const std::vector<Want> want = {
      {"COM1", "device", dev / "ttyS4", "discovered", true, "sysfs/devices/platform/"},
      {"COM2", "device", pty.slavePath(), "link", true, ""},
      {"COM3", "device", files / "fifo", "link", false, ""},
      {"COM4", "device", dev / "ttyACM9", "link", false, ""},
      {"COM5", "device", dev / "ttyUSB0", "discovered", true,
       "by-id/usb-FTDI_FT232R_A1-if00-port0"},
      {"COM6", "url", "rfc2217://lab-pi:2217", "link", true, ""}};
  std::istringstream in(lines);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    ASSERT_LT(n, want.size()) << line;
    const json j = json::parse(line);
    const Want& w = want[n];
    EXPECT_EQ(j["port"], w.port) << line;
    EXPECT_EQ(j[w.key], w.target) << line;
    EXPECT_EQ(j["description"], ports[n].description) << line;
    EXPECT_EQ(j["source"], w.source) << line;
    EXPECT_EQ(j["present"], w.present) << line;
    EXPECT_EQ(j.contains("absent_reason"), !w.present) << line;
    if (w.identity.empty()) {
      EXPECT_TRUE(j["identity"].is_null()) << line;
    } else {
      EXPECT_EQ(j["identity"].get<std::string>().rfind(w.identity, 0), 0u) << line;
    }
  }
  EXPECT_EQ(n, want.size()) << lines;
  EXPECT_NE(lines.find("\"description\":\"FTDI FT232R USB UART (" + dev / "ttyUSB0" + ")\""),
            std::string::npos)
      << lines;

  // The table: a header, then a line per port in the same order, columns aligned.
  std::istringstream rows(text);
  std::vector<std::string> table;
  for (std::string line; std::getline(rows, line);) table.push_back(line);
  ASSERT_EQ(table.size(), want.size() + 1) << text;
  EXPECT_EQ(table[0].rfind("PORT  DEVICE", 0), 0u) << text;
  const std::size_t present = table[0].find("PRESENT");
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(table[i + 1].rfind(want[i].port + "  " + want[i].target + " ", 0), 0u) << text;
    EXPECT_EQ(table[i + 1].substr(present, 3), want[i].present ? "yes" : "no ") << text;
    EXPECT_NE(table[i + 1].find(ports[i].description), std::string::npos) << text;
  }

  // The watch does notice an open.
  const int fifo = open((files / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int tty = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(watch.Events(), 2);
  close(fifo);
  close(tty);
}

TEST(Ports, TextFromALinkCannotSteerTheTerminal) {
  TempDir map, empty;
  ASSERT_EQ(chmod(map.path().c_str(), 0700), 0);
  ASSERT_EQ(symlink("tcp://evil\x1b]0;x\x07:1", (map / "COM1").c_str()), 0);
  const auto ports = serialcomm::PortDirectory(map.path(), empty.path(), empty.path()).List();
  ASSERT_EQ(ports.size(), 1u);
  for (bool asJson : {false, true}) {
    const std::string text = radioctl::PortsText(ports, asJson);
    for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
  }
}

}  // namespace
