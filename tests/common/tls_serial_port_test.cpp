// Network serial ports over TLS: the entry forms, and the port against a real
// ser2net that serves a pty over TLS and requires a client certificate from
// its CA (certificates made by the test). A good exchange both ways, every
// way of being refused (each sending nothing to the radio), the server going
// away, and the time limits of a plain network port. Everything on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "net_serial_port.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "ser2net_tls_process.h"
#include "serial_termios2.h"
#include "silent_listener.h"
#include "temp_dir.h"
#include "tls_tunnel.h"

using namespace serialcomm;
using testsupport::Bytes;

namespace {

using Clock = std::chrono::steady_clock;

// ---- entries -----------------------------------------------------------------

struct TlsAddressCase {
  const char* text;
  // When this is false the fields below are not compared; the loop goes on to the next entry.
  bool ok;
  bool rfc2217;
  const char* host;
  int port;
  const char* ca;
  const char* cert;
  const char* key;
};

TEST(TlsAddress, Table) {
  // The fourth-last accepted form shows the file names in any order, and brackets around an IPv6
  // address are taken off the host. In "/my%20CA/ca%26.pem" the escapes become a space and "&", so
  // the query must be split at "&" before it is decoded; the other way round would cut the path in
  // two.
  const TlsAddressCase cases[] = {
      {"rfc2217+tls://radio7.example:3001", true, true, "radio7.example", 3001, "", "", ""},
      {"tcp+tls://[fd00::5]:4001/", true, false, "fd00::5", 4001, "", "", ""},
      {"rfc2217+tls://radio7.example:3001?ca=/etc/radios/ca.pem&cert=/home/u/me.pem&key=/home/u/"
       "me.key",
       true, true, "radio7.example", 3001, "/etc/radios/ca.pem", "/home/u/me.pem",
       "/home/u/me.key"},
      {"tcp+tls://10.0.0.5:4001/?key=/k&cert=/c", true, false, "10.0.0.5", 4001, "", "/c", "/k"},
      {"rfc2217+tls://h:1?ca=/my%20CA/ca%26.pem", true, true, "h", 1, "/my CA/ca&.pem", "", ""},
      {"rfc2217+tls://h:1?ca=etc/ca.pem", false, false, "", 0, "", "", ""},  // relative
      {"rfc2217+tls://h:1?ca=/a&ca=/b", false, false, "", 0, "", "", ""},    // twice
      {"rfc2217+tls://h:1?verify=no", false, false, "", 0, "", "", ""},      // unknown
      {"rfc2217+tls://h:1?ca=", false, false, "", 0, "", "", ""},            // empty
      {"rfc2217+tls://h:1?ca=/a%2", false, false, "", 0, "", "", ""},        // cut escape
      {"rfc2217+tls://h:1?ca=/a%00b", false, false, "", 0, "", "", ""},      // NUL
      {"rfc2217+tls://h:1?", false, false, "", 0, "", "", ""},               // empty query
      {"rfc2217://h:1?ca=/etc/ca.pem", false, false, "", 0, "", "", ""},     // plain: no query
      {"rfc2217+tls://h?ca=/a:1", false, false, "", 0, "", "", ""},          // no port
      {"rfc2217+ssl://h:1", false, false, "", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    // A fresh address for each entry, so a file name from an earlier one cannot pass for a result
    // of this one.
    NetAddress a;
    EXPECT_EQ(ParseNetAddress(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_TRUE(a.tls) << c.text;
    EXPECT_EQ(a.rfc2217, c.rfc2217) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.caFile, c.ca) << c.text;
    EXPECT_EQ(a.certFile, c.cert) << c.text;
    EXPECT_EQ(a.keyFile, c.key) << c.text;
  }
  NetAddress plain;
  ASSERT_TRUE(ParseNetAddress("rfc2217://h:1", plain));
  EXPECT_FALSE(plain.tls);
  // Only the form of the beginning counts here: this address has no port, which ParseNetAddress
  // requires, and it must still be recognized as a network address.
  EXPECT_TRUE(LooksLikeNetAddress("tcp+tls://nonsense"));
  EXPECT_EQ(NetPortDescription("rfc2217+tls://h:1"), "Network serial port, RFC 2217 over TLS");
  EXPECT_EQ(NetPortDescription("tcp+tls://h:1"), "Network serial port, raw TCP over TLS");
}

TEST(TlsAddress, MapDirectoryListsTlsEntries) {
  testsupport::TempDir map, sysfs;
  const std::string url = "rfc2217+tls://127.0.0.1:3001?ca=/etc/radios/ca.pem";
  // The entry is a symbolic link whose target text is the URL itself. It points to no file, so the
  // directory has to read the link and not follow it.
  ASSERT_EQ(symlink(url.c_str(), (map / "COM7").c_str()), 0);
  // The sysfs folder is empty and the last path does not exist, so the one port listed can only
  // come from the map.
  PortDirectory dir(map.path(), sysfs.path(), "/nonexistent");
  auto ports = dir.List();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].devicePath, url);
  EXPECT_EQ(ports[0].description, "Network serial port, RFC 2217 over TLS (" + url + ")");
}

TEST(TlsKeyFile, GroupOrOthersMayNotReadIt) {
  testsupport::TempDir dir;
  const std::string key = dir / "me.key";
  std::ofstream(key) << "x";
  struct Case {
    mode_t mode;
    bool refused;
  };
  // Any permission bit for group or others is enough to refuse: 0640 fails for the group's read
  // bit alone, 0604 for the others'. The owner's bits do not matter between 0600 and 0400.
  for (const Case c : {Case{0600, false}, Case{0400, false}, Case{0644, true}, Case{0640, true},
                       Case{0604, true}, Case{0660, true}}) {
    ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
    const std::string problem = KeyFileProblem(key);
    EXPECT_EQ(!problem.empty(), c.refused) << std::oct << c.mode << ": " << problem;
  }
  // The loop left the file at 0660, so the mode has to be set again for the exact text below.
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  EXPECT_EQ(KeyFileProblem(key),
            "permissions 0644 for '" + key +
                "' are too open: a private key must not be accessible by others; it is not used "
                "(chmod 600 '" +
                key + "')");
}

// Must be neither root nor the user running the tests. The expected messages spell the number out,
// so a change here has to be made there too.
constexpr uid_t kOtherUser = 65534;

// What is checked is the file that was opened: no device, pipe or folder,
// and a key of ours (or root's) alone.
TEST(TlsKeyFile, OnlyARegularFileOfOursOrRootsIsUsed) {
  testsupport::TempDir dir;
  const std::string fifo = dir / "fifo.key";
  // Mode 0600 leaves the file type as the only ground for refusal. Nobody writes to this fifo, so
  // a check that opened it for reading in blocking mode would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(KeyFileProblem(fifo), "private key " + fifo + " is not a regular file");
  EXPECT_EQ(KeyFileProblem(dir.path()), "private key " + dir.path() + " is not a regular file");
  const std::string linked = dir / "linked.key";
  std::ofstream(dir / "real.key") << "x";
  ASSERT_EQ(::chmod((dir / "real.key").c_str(), 0600), 0);
  // The target is relative and therefore resolved from the folder of the link, not from the
  // working directory.
  ASSERT_EQ(::symlink("real.key", linked.c_str()), 0);
  EXPECT_EQ(KeyFileProblem(linked), "") << "a link to a good key is fine";
  EXPECT_EQ(KeyFileProblem(dir / "none.key"),
            "cannot read private key " + (dir / "none.key") + ": No such file or directory");
  // Giving a file to another user needs root. The checks above have already run at this point,
  // even though the test is then reported as skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ASSERT_EQ(::chown((dir / "real.key").c_str(), kOtherUser, kOtherUser), 0);
  // The owner of the link's target decides, but the message names the path that was passed in, as
  // that is what the user wrote.
  EXPECT_EQ(KeyFileProblem(linked),
            "private key " + linked + " belongs to user 65534, not to you; it is not used");
}

// ---- against ser2net ------------------------------------------------------------

Bytes ReadPort(SerialLine& port, std::size_t n, int timeoutMs) {
  Bytes out;
  // One deadline for the whole read: bytes that trickle in do not extend it.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && Clock::now() < end) {
    if (port.WaitReadable(20) != 1) continue;
    std::uint8_t buf[512];
    // Capped at what is missing, so that surplus bytes stay in the port and are not silently
    // swallowed.
    std::size_t got = port.Read(buf, std::min(sizeof buf, n - out.size()));
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

class TlsThroughSer2net : public ::testing::Test {
 protected:
  // The server is started last because it needs the path of the pty's slave and the finished
  // certificates. Its log is added to failures, since the reason for a refused connection is often
  // known only on that side.
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(tls.ok) << "openssl could not make the certificates";
    server = std::make_unique<testsupport::Ser2netTlsProcess>(dir.path(), pty.slavePath(), tls);
    ASSERT_TRUE(server->Ready()) << server->Log();
  }
  // The entry with the test's CA and the given client certificate.
  std::string With(const std::string& url, const std::string& ca, const std::string& client) {
    // The paths go in without escaping, so they must hold no "%" or "&". An empty client leaves
    // out both cert and key, and the port then falls back on its folder of default files.
    std::string q = url + "?ca=" + tls.Pem(ca);
    if (!client.empty()) q += "&cert=" + tls.Pem(client) + "&key=" + tls.Key(client);
    return q;
  }
  // Nothing reached the radio's side of the line.
  void ExpectNothingAtTheRadio() { EXPECT_EQ(pty.DrainMaster(300), Bytes{}) << server->Log(); }

  testsupport::PtyPair pty;
  testsupport::TempDir dir;
  testsupport::TempDir certs;
  // Writes into certs while it is being constructed, so certs has to be declared before it.
  testsupport::TlsMaterial tls{certs.path()};
  std::unique_ptr<testsupport::Ser2netTlsProcess> server;
  // Declared last and so destroyed first: the port closes while the server still runs, and the
  // server stops before its folders and the pty go away.
  NetSerialPort port;
};

class TlsByteValues : public TlsThroughSer2net, public ::testing::WithParamInterface<bool> {};

TEST_P(TlsByteValues, EveryValuePassesBothWaysUnchanged) {
  // True takes the RFC 2217 entry, false the raw TCP one.
  const bool rfc2217 = GetParam();
  SerialError err;
  ASSERT_TRUE(
      port.Open(With(rfc2217 ? server->TlsUrl() : server->RawTlsUrl(), "ca", "client"), &err))
      << err.text << "\n"
      << server->Log();
  // Two rounds of 256 and a final 0xFF make 513 bytes, ending in two 0xFF in a row. RFC 2217 runs
  // over telnet, where a data byte 0xFF is sent doubled, so that pair travels as four; raw TCP
  // sends it as it is. The length is also one more than ReadPort's buffer, so reading it back
  // takes at least two reads.
  Bytes all;
  for (int round = 0; round < 2; ++round)
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  all.push_back(0xFF);
  ASSERT_TRUE(port.Write(all.data(), all.size(), &err)) << err.text;
  EXPECT_EQ(pty.ReadMaster(all.size(), 3000), all);
  ASSERT_TRUE(pty.WriteMaster(all));
  EXPECT_EQ(ReadPort(port, all.size(), 3000), all);
  EXPECT_EQ(port.Status().errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, TlsByteValues, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawTcp"; });

TEST_F(TlsThroughSer2net, LineSettingsReachThePtyAndDefaultsComeFromTheFilesDir) {
  testsupport::TempDir files;
  // The URL used below has no query, so the CA, certificate and key can only come from this
  // folder.
  ASSERT_TRUE(tls.InstallClientFiles(files.path()));
  port.SetTlsFilesDir(files.path());
  std::vector<std::string> trace;
  SetNetTrace([&](const std::string& line) { trace.push_back(line); });
  SerialError err;
  const bool opened = port.Open(server->TlsUrl(), &err);
  // The hook refers to the local trace, so it is removed before the ASSERT, which may leave the
  // function and would otherwise leave a dangling reference behind.
  SetNetTrace(nullptr);
  ASSERT_TRUE(opened) << err.text << "\n" << server->Log();
  bool said = false;
  for (const auto& line : trace)
    said |= line.find("server certificate checked for 127.0.0.1, client certificate " +
                      (files / "client.pem") + " accepted") != std::string::npos;
  EXPECT_TRUE(said) << "the trace tells what was checked";
  LineState s;
  s.baud = 2400;
  ASSERT_TRUE(port.SetLineState(s, &err)) << err.text;
  // The new rate is applied to the pty by another process, so the test polls for up to 3 s instead
  // of looking once.
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (detail::ReadBaud2(pty.master()) != 2400 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(detail::ReadBaud2(pty.master()), 2400);
}

// Files loaded once are kept for later opens; a file changed since is read
// again, and the key's permissions are looked at every time.
TEST_F(TlsThroughSer2net, ChangedFilesCountAtTheNextOpen) {
  testsupport::TempDir files;
  // A CA that did not issue the server's certificate, so the first open has to fail on trust.
  ASSERT_TRUE(tls.InstallClientFiles(files.path(), "otherca"));
  port.SetTlsFilesDir(files.path());
  SerialError err;
  EXPECT_FALSE(port.Open(server->TlsUrl(), &err));
  EXPECT_NE(err.text.find("certificate not trusted"), std::string::npos) << err.text;
  // Same paths, new contents: files remembered by path alone would make the next open fail as the
  // first did.
  ASSERT_TRUE(tls.InstallClientFiles(files.path()));
  ASSERT_TRUE(port.Open(server->TlsUrl(), &err)) << err.text;
  port.Close();
  // Nothing changed since the last open, so this one covers files that were loaded before.
  ASSERT_TRUE(port.Open(server->TlsUrl(), &err)) << err.text;
  port.Close();
  // chmod alters neither the contents nor the modification time. A check tied to those would miss
  // it and go on using the key already loaded.
  ASSERT_EQ(::chmod((files / "client.key").c_str(), 0640), 0);
  EXPECT_FALSE(port.Open(server->TlsUrl(), &err));
  EXPECT_NE(err.text.find("permissions 0640"), std::string::npos) << err.text;
}

// A key read once by path for its check and again by OpenSSL could be two
// files. A pipe shows it: each open gets what the writer gives it then. The
// key is refused without being opened, so the writer is never met.
TEST_F(TlsThroughSer2net, KeyIsReadFromTheFileThatWasChecked) {
  testsupport::TempDir files;
  const std::string key = files / "client.key";
  ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
  // Both are touched by two threads, hence atomic: stop goes from the test to the writer, served
  // the other way.
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};
  std::thread writer([&] {
    sigset_t pipe;  // a reader that stops early must not end the test
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks the signal in this thread only; a write with no reader left then fails with EPIPE
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::ifstream in(tls.Key("client"), std::ios::binary);
    // The real client key, so a port that did read from the pipe would get usable contents and the
    // test would not pass merely because the key was bad.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (!stop && Clock::now() < end) {
      // Opening a fifo for writing with O_NONBLOCK fails while no one has it open for reading.
      // Success therefore means that someone opened the key to read it, and that is what served
      // counts.
      const int fd = ::open(key.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      ++served;
      [[maybe_unused]] auto w = ::write(fd, text.data(), text.size());
      ::close(fd);
    }
  });
  const std::string url =
      server->TlsUrl() + "?ca=" + tls.Pem("ca") + "&cert=" + tls.Pem("client") + "&key=" + key;
  SerialError err;
  const bool opened = port.Open(url, &err);
  // Stop and join come before the checks, so the writer has ended by the time served and the pty
  // are examined.
  stop = true;
  writer.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(err.text, url + ": private key " + key + " is not a regular file");
  EXPECT_EQ(served.load(), 0);
  ExpectNothingAtTheRadio();
}

// The default files sit in a folder of the map directory. Whoever can write
// there or to ca.pem could pose as any server, so such a folder or file is
// refused, and the port is not opened.
struct FilesDirCase {
  const char* name;
  // Spoils the folder (tls, holding good files); false when it cannot be
  // done here.
  std::function<bool(const std::string& tlsDir)> spoil;
  const char* file;     // whose problem is told; "" = the folder
  const char* problem;  // what follows its path
};

// Without this GoogleTest would print the parameter as a dump of its bytes, since it cannot print
// a std::function.
void PrintTo(const FilesDirCase& c, std::ostream* os) {
  *os << c.name;
}

bool Chmod(const std::string& path, mode_t mode) {
  return ::chmod(path.c_str(), mode) == 0;
}

// False when not root, which makes the test skip instead of fail.
bool GiveAway(const std::string& path) {
  return ::geteuid() == 0 && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

class TlsFilesDir : public TlsThroughSer2net, public ::testing::WithParamInterface<FilesDirCase> {};

TEST_P(TlsFilesDir, RefusedFolderOrFileFailsTheOpen) {
  const FilesDirCase& c = GetParam();
  const std::string tlsDir = dir / "map/tls";
  ASSERT_TRUE(tls.InstallClientFiles(tlsDir));
  // The parent folder gets a good mode too, so that the spoiled part is the only thing wrong.
  ASSERT_TRUE(Chmod(dir / "map", 0700));
  // Spoiling follows the installation of good files, so each case has a single defect. False means
  // it could not be produced here, and the case is skipped.
  if (!c.spoil(tlsDir)) GTEST_SKIP() << "needs root to set up";
  port.SetTlsFilesDir(tlsDir);
  SerialError err;
  const std::string url = server->TlsUrl();
  EXPECT_FALSE(port.Open(url, &err));
  EXPECT_FALSE(port.IsOpen());
  // The message must name the very thing that is wrong: the folder itself when file is empty,
  // otherwise the file in it.
  const std::string shown = *c.file ? tlsDir + "/" + c.file : tlsDir;
  EXPECT_EQ(err.text, url + ": " + shown + c.problem) << server->Log();
  EXPECT_NE(err.code, 0);
  ExpectNothingAtTheRadio();
}

// For the folder and the certificates it is the write bits of group and others that refuse: 0646
// fails for the last digit, 0664 for the middle one. Each text is compared in full after the path,
// mode included, so the mode given to Chmod and the one in the message must agree.
const FilesDirCase kFilesDirCases[] = {
    {"FolderWritableByOthers", [](auto& d) { return Chmod(d, 0777); }, "",
     " can be written by other users (mode 0777)"},
    {"FolderWritableByGroup", [](auto& d) { return Chmod(d, 0770); }, "",
     " can be written by other users (mode 0770)"},
    {"FolderOfAnotherUser", [](auto& d) { return GiveAway(d); }, "",
     " belongs to user 65534, not to you"},
    {"FolderIsALink",
     [](auto& d) {
       // tls becomes tls.real with its good files untouched, and a link takes its place. The
       // contents are as before; only the link is at fault.
       std::filesystem::rename(d, d + ".real");
       return ::symlink("tls.real", d.c_str()) == 0;
     },
     "", " is a symbolic link, not a directory"},
    {"CaWritableByOthers", [](auto& d) { return Chmod(d + "/ca.pem", 0646); }, "ca.pem",
     " can be written by other users (mode 0646)"},
    {"CaOfAnotherUser", [](auto& d) { return GiveAway(d + "/ca.pem"); }, "ca.pem",
     " belongs to user 65534, not to you"},
    {"CaLinkedToAWritableFile",
     [](auto& d) {
       // The file moves one level up, out of the checked folder, and a link is left for it. The
       // folder stays good, so the case passes only if the mode of the link's target is examined.
       std::filesystem::rename(d + "/ca.pem", d + "/../ca.pem");
       return Chmod(d + "/../ca.pem", 0666) && ::symlink("../ca.pem", (d + "/ca.pem").c_str()) == 0;
     },
     "ca.pem", " can be written by other users (mode 0666)"},
    {"ClientCertificateWritableByGroup", [](auto& d) { return Chmod(d + "/client.pem", 0664); },
     "client.pem", " can be written by other users (mode 0664)"},
    {"KeyOfAnotherUser", [](auto& d) { return GiveAway(d + "/client.key"); }, "client.key",
     " belongs to user 65534, not to you"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TlsFilesDir, ::testing::ValuesIn(kFilesDirCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  // What the entry names; "" = the default there (files dir left empty).
  const char* host;
  const char* ca;
  const char* client;
  // Mode to give the client's key before the open; 0 leaves it as it was made.
  mode_t keyMode;
  bool plainPort;  // a TLS entry to the server's plain RFC 2217 port
  // Start of the message after the URL and a colon; what follows it is not compared.
  const char* reason;
};

class TlsRefusal : public TlsThroughSer2net, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TlsRefusal, OpenFailsWithTheReasonAndNothingReachesTheRadio) {
  const RefusalCase& c = GetParam();
  if (c.keyMode) {
    ASSERT_EQ(::chmod(tls.Key(c.client).c_str(), c.keyMode), 0);
  }
  std::string url = c.plainPort ? server->PlainUrl() : server->TlsUrl(c.host);
  if (c.plainPort) url.replace(0, std::string("rfc2217").size(), "rfc2217+tls");
  url = With(url, c.ca, c.client);
  // With nothing in the default folder, the case that names no client certificate really has none.
  testsupport::TempDir emptyFiles;
  port.SetTlsFilesDir(emptyFiles.path());
  SerialError err;
  const auto start = Clock::now();
  EXPECT_FALSE(port.Open(url, &err));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(port.IsOpen());
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(err.text.rfind(url + ": " + c.reason, 0), 0u) << err.text << "\n" << server->Log();
  EXPECT_NE(err.code, 0);
  if (!c.plainPort) {
    ExpectNothingAtTheRadio();
  } else {
    // A plain server passes on whatever comes: the line sees our greeting
    // (a TLS record), never a radio frame.
    const Bytes seen = pty.DrainMaster(300);
    ASSERT_FALSE(seen.empty());
    // 0x16 is the TLS record type for handshake messages, so what arrived is the opening of a
    // handshake.
    EXPECT_EQ(seen[0], 0x16);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TlsRefusal,
    ::testing::Values(
        RefusalCase{"UntrustedServer", "127.0.0.1", "otherca", "client", 0, false,
                    "certificate not trusted (unable to get local issuer certificate)"},
        RefusalCase{"NameDoesNotMatch", "localhost", "ca", "client", 0, false,
                    "name does not match: the server's certificate is not for localhost"},
        RefusalCase{"NoClientCertificate", "127.0.0.1", "ca", "", 0, false,
                    "client certificate rejected: the server asks for one and none is set"},
        RefusalCase{"ClientCertificateFromAnotherCa", "127.0.0.1", "ca", "stranger", 0, false,
                    "client certificate rejected"},
        RefusalCase{"KeyReadableByOthers", "127.0.0.1", "ca", "client", 0644, false,
                    "permissions 0644 for '"},
        RefusalCase{"PlainServer", "127.0.0.1", "ca", "client", 0, true, "not a TLS server"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain entry to the TLS port: its bytes are no TLS, the server drops
// it, and the port is lost as when a server goes away; the radio hears
// nothing.
TEST_F(TlsThroughSer2net, PlainEntryToTheTlsPortIsALostLine) {
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server->tlsPort());
  SerialError err;
  // The TCP connection alone is enough for this open to succeed; the trouble shows only once bytes
  // have been sent.
  ASSERT_TRUE(port.Open(url, &err)) << err.text;
  const std::uint8_t frame[] = {0x55, 0xAA, 0x02, 0x01, 0x00, 0x01, 0x02};
  // The result is not checked: this write may still succeed if the server has not dropped the
  // connection yet. The one after the hangup has to fail.
  port.Write(frame, sizeof frame, &err);
  EXPECT_EQ(port.WaitReadable(3000), -1);
  EXPECT_TRUE(port.Status().errors & kLineHangup);
  EXPECT_FALSE(port.Write(frame, sizeof frame, &err));
  EXPECT_EQ(err.code, EIO);
  ExpectNothingAtTheRadio();
}

TEST_F(TlsThroughSer2net, ServerKilledDuringAReadIsADeviceThatWentAway) {
  SerialError err;
  ASSERT_TRUE(port.Open(With(server->TlsUrl(), "ca", "client"), &err)) << err.text;
  // One exchange each way first, so that the failure after the kill is known to come from the kill
  // and not from a line that never worked.
  ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("x"), 1, &err));
  ASSERT_EQ(pty.ReadMaster(1, 3000), Bytes{'x'});
  ASSERT_TRUE(pty.WriteMaster({1, 2}));
  ASSERT_EQ(ReadPort(port, 2, 3000), (Bytes{1, 2}));
  server->Kill();
  // Same outcome as for a local device that was unplugged: -1 from the wait, the hangup flag in
  // the status, EIO from a write.
  EXPECT_EQ(port.WaitReadable(3000), -1);
  EXPECT_TRUE(port.Status().errors & kLineHangup);
  EXPECT_FALSE(port.Write(reinterpret_cast<const std::uint8_t*>("y"), 1, &err));
  EXPECT_EQ(err.code, EIO);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// ---- nothing there or nobody speaking ------------------------------------------

TEST(TlsOpen, RefusedPortFailsAtOnceAsAPlainOne) {
  const std::string url = "rfc2217+tls://127.0.0.1:" + std::to_string(testsupport::FreeLocalPort());
  NetSerialPort port;
  SerialError err;
  const auto start = Clock::now();
  // The limit of 60 s is far above the 1 s allowed below, so the refusal has to be passed on at
  // once and not retried until the time is up.
  EXPECT_FALSE(port.Open(url, &err, 60000));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(err.code, ECONNREFUSED);
  EXPECT_EQ(err.text, url + ": Connection refused");
}

TEST(TlsOpen, SilentAddressAndSilentServerTimeOutThroughTheWaitHook) {
  testsupport::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  // A server that takes the connection and never answers the handshake.
  int mute = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  // The port is left at 0, so bind picks a free one and getsockname reads it back.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections to a listening socket without accept being called. The client
  // therefore connects and then waits in vain for an answer to its handshake.
  ASSERT_EQ(listen(mute, 4), 0);
  ASSERT_EQ(getsockname(mute, reinterpret_cast<sockaddr*>(&a), &len), 0);

  std::atomic<int> waits{0};
  // The hook carries out the wait itself with poll and counts the calls. It refers to the local
  // counter, so it must be removed before this function ends.
  SetConnectWait([&](int fd, short events, int timeoutMs) {
    ++waits;
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs);
  });
  for (int p : {silent.port(), static_cast<int>(ntohs(a.sin_port))}) {
    // Counted anew for each address, so that both the connecting and the handshake are shown to
    // wait through the hook.
    waits = 0;
    NetSerialPort port;
    SerialError err;
    const std::string url = "tcp+tls://127.0.0.1:" + std::to_string(p);
    const auto start = Clock::now();
    EXPECT_FALSE(port.Open(url, &err, 400));
    // Leaves room above the 400 ms limit for a slow machine, yet would catch a wait that ran a
    // second and a half over.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(err.code, ETIMEDOUT);
    EXPECT_EQ(err.text, url + ": no answer within 0.4 s (Connection timed out)");
    EXPECT_GE(waits.load(), 1) << "waited through the program's hook";
  }
  SetConnectWait(nullptr);
  close(mute);
}

}  // namespace
