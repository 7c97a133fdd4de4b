// Two ORVCOM stations as two processes on a linked pty pair (socat, or a
// relay that spoils bytes), and ORVCOM against picocom.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "TermText.h"
#include "orv_registers.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "radio_frame.h"
#include "temp_dir.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with exactly the given environment and returns its pid, or -1 if fork fails. A
// descriptor of -1 leaves that stream as inherited. The first argument has to be a path, since
// execve does not search PATH.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int in,
            int out, int err) {
  // Built before the fork: another thread may hold the heap lock at that moment, so the child must
  // not allocate. The pointers lead into the caller's strings, and execve wants a null at the end
  // of both lists.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    // A session of its own separates the child from the terminal the tests run in, so Ctrl-C there
    // does not reach it.
    setsid();
    execve(argv[0], argv.data(), envp.data());
    // Reached just when execve fails. _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
  }
  return pid;
}

std::vector<std::string> BaseEnv() {
  std::vector<std::string> env;
  // Passes on a few variables, and just those that are set, so other settings of the caller cannot
  // change a run.
  for (const char* k : {"PATH", "HOME", "LANG", "XDG_RUNTIME_DIR", "TEST_BINARY_DIR"})
    if (const char* v = getenv(k)) env.push_back(std::string(k) + "=" + v);
  env.push_back("QT_QPA_PLATFORM=offscreen");
  return env;
}

// One station process and what it reported.
class Station {
 public:
  Station(const std::string& mapDir, const std::string& syncDir, const QString& script) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> env = BaseEnv();
    env.push_back("SERIALCOMM_DIR=" + mapDir);
    env.push_back("ORVTERM_SYNC_DIR=" + syncDir);
    env.push_back("ORVTERM_STATION_SCRIPT=" + script.toStdString());
    pid_ = Spawn({E2E_STATION}, env, -1, fds[1], -1);
    // The parent must give up its copy of the write end. Otherwise read would never report the end
    // of the output after the station exits.
    close(fds[1]);
    out_ = fds[0];
  }
  ~Station() {
    // Ends a station whose script did not finish. After a completed Finish pid_ is -1, so a pid
    // that has been reaped is not signalled.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Waits for the end of the script and parses its report.
  bool Finish(int timeoutMs = 60000) {
    // Reads while the station runs, since a full pipe would block it. The end of the output means
    // the process is ending, so waitpid comes after the loop.
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Waits in steps of 100 ms so that a silent station still meets the deadline check.
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
      }
      // On a timeout nothing is parsed and pid_ stays set, which leaves the kill to the
      // destructor.
      if (Clock::now() > deadline) return false;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    QString label;
    for (const QString& line : QString::fromStdString(text).split('\n')) {
      const QStringList f = line.split(' ');
      // Skips the empty piece after the last line break and other output that has fewer than three
      // fields.
      if (f.size() < 3) continue;
      const QString value = QString::fromUtf8(QByteArray::fromHex(f[2].toLatin1()));
      if (f[0] == "MESSAGE") messages.push_back(value);
      if (f[0] != "STATE") continue;
      // A label applies to the values after it, which gives keys such as "text:panel5". The same
      // control can thus be kept once for each dump.
      if (f[1] == "label")
        label = value;
      else
        state[label + ":" + f[1]] = value;
    }
    if (getenv("ORVTERM_E2E_VERBOSE"))
      for (auto it = state.begin(); it != state.end(); ++it)
        std::printf("%s = %s\n", it.key().toUtf8().constData(), it.value().toUtf8().constData());
    // A station that was killed by a signal or returned another code counts as failed, even if its
    // report was complete.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  QString Get(const QString& label, const QString& key) const {
    return state.value(label + ":" + key, QStringLiteral("<missing>"));
  }

  QMap<QString, QString> state;
  QStringList messages;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// socat's linked pty pair, registered as COM1 and COM2 in two map dirs.
class LinkedPorts {
 public:
  LinkedPorts() {
    const std::string a = dir_ / "a", b = dir_ / "b";
    // Raw and without echo, so the pair passes bytes unchanged and does not send them back.
    pid_ = Spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b},
                 BaseEnv(), -1, -1, open("/dev/null", O_WRONLY));
    struct stat st;
    // The links appear some time after socat starts. The wait ends after about 3 s at most, and
    // realpath then tells whether both are there.
    for (int i = 0; i < 300 && (stat(a.c_str(), &st) != 0 || stat(b.c_str(), &st) != 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char ra[4096] = {}, rb[4096] = {};
    // The ports are registered by their device paths, not by the links. Check ok() before using
    // them.
    ok_ = realpath(a.c_str(), ra) && realpath(b.c_str(), rb);
    pathA = ra;
    pathB = rb;
  }
  ~LinkedPorts() {
    // Runs before the members are destroyed, so socat has ended when its directory goes.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  std::string pathA, pathB;

 private:
  testsupport::TempDir dir_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

class TwoStations : public ::testing::Test {
 protected:
  // Registers the two ends as COM1 (station 1) and COM2 (station 2).
  void Register(const std::string& a, const std::string& b) {
    serialcomm::SerialError err;
    // An ASSERT ends just this helper, not the test that called it. Each map gets one entry, so a
    // station knows its own end alone.
    ASSERT_TRUE(serialcomm::PortDirectory(map1.path()).Register(1, a, &err)) << err.text;
    ASSERT_TRUE(serialcomm::PortDirectory(map2.path()).Register(2, b, &err)) << err.text;
  }
  // The maps are separate, but both stations share `sync` for their signals. Each test gets a new
  // fixture, so no signal is left from the test before.
  testsupport::TempDir map1, map2, sync;
};

// Ends each step with a line break, so results can be joined with + into a longer script.
QString Lines(std::initializer_list<const char*> lines) {
  QString s;
  for (const char* l : lines) s += QString::fromUtf8(l) + '\n';
  return s;
}

TEST_F(TwoStations, TypedTextAndHexArriveAtTheOtherStation) {
  LinkedPorts link;
  ASSERT_TRUE(link.ok());
  Register(link.pathA, link.pathB);
  // The signals keep the two in step. Station 1 types after station 2 has its port open, and sends
  // the hex after "text2", when the other has cleared its memo and switched to hex. "hex2" holds
  // back the last dump until both bytes have been seen.
  Station one(map1.path(), sync.path(),
              Lines({"lang zh", "open 1", "waitsignal ready2", "sleep 200",
                     "type Form1.Memo_Trtt 你好 ORVCOM\\n第二行", "click Form1.Button_ManulTrtt",
                     "waitsignal text2", "click Form1.Button_ClrTrttMemo",
                     "click Form1.Check_TrttHex", "type Form1.Memo_Trtt 55 aa",
                     "click Form1.Button_ManulTrtt", "waitsignal hex2", "dump end"}));
  Station two(
      map2.path(), sync.path(),
      Lines({"lang en", "open 2", "signal ready2", "waittext Form1.Memo_Rec 你好 ORVCOM\\n第二行",
             "dump text", "shot e2e_text_received Form1", "click Form1.Button_ClrRecMemo",
             "click Form1.Check_RecHex", "signal text2", "waittext Form1.Memo_Rec 55 AA ",
             "dump hex", "signal hex2"}));
  ASSERT_TRUE(one.Finish());
  ASSERT_TRUE(two.Finish());
  // The counters count bytes on the line, so the expected number comes from the converted text,
  // not from its length in characters.
  const int textBytes =
      static_cast<int>(termtext::ToLine(QString::fromUtf8("你好 ORVCOM\n第二行")).size());
  EXPECT_EQ(two.Get("text", "Form1.Memo_Rec"), QString::fromUtf8("你好 ORVCOM\n第二行"));
  EXPECT_EQ(two.Get("text", "panel5"), QStringLiteral("RX : %1").arg(textBytes));
  EXPECT_EQ(two.Get("hex", "Form1.Memo_Rec"), "55 AA ");
  // Clearing the memo does not reset the counter, so the two hex bytes add to the text.
  EXPECT_EQ(two.Get("hex", "panel5"), QStringLiteral("RX : %1").arg(textBytes + 2));
  EXPECT_EQ(one.Get("end", "panel4"), QStringLiteral("TX : %1").arg(textBytes + 2));
  EXPECT_TRUE(one.messages.isEmpty()) << one.messages.join("|").toStdString();
  EXPECT_TRUE(two.messages.isEmpty()) << two.messages.join("|").toStdString();
}

TEST_F(TwoStations, AutomaticSendingKeepsTheCountersEqual) {
  LinkedPorts link;
  ASSERT_TRUE(link.ok());
  Register(link.pathA, link.pathB);
  // Both stations run the same steps with the numbers swapped. Neither starts before both ports
  // are open, and neither dumps before both have stopped. The 600 ms after that let the last bytes
  // arrive.
  auto script = [](const char* me, const char* other, const char* text) {
    return Lines({"lang zh", (std::string("open ") + (me[0] == '1' ? "1" : "2")).c_str(),
                  (std::string("signal ready") + me).c_str(),
                  (std::string("waitsignal ready") + other).c_str(),
                  (std::string("type Form1.Memo_Trtt ") + text).c_str(),
                  "click Form1.Check_AutoTrtt", "sleep 4500", "click Form1.Check_AutoTrtt",
                  (std::string("signal done") + me).c_str(),
                  (std::string("waitsignal done") + other).c_str(), "sleep 600", "dump end"});
  };
  Station one(map1.path(), sync.path(), script("1", "2", "station one 数据"));
  Station two(map2.path(), sync.path(), script("2", "1", "two"));
  ASSERT_TRUE(one.Finish());
  ASSERT_TRUE(two.Finish());
  const QString tx1 = one.Get("end", "panel4"), rx2 = two.Get("end", "panel5");
  const QString tx2 = two.Get("end", "panel4"), rx1 = one.Get("end", "panel5");
  // Cuts off "TX" and "RX", so that the rest, such as " : 48", can be compared.
  EXPECT_EQ(tx1.mid(2), rx2.mid(2));
  EXPECT_EQ(tx2.mid(2), rx1.mid(2));
  const int len1 = static_cast<int>(termtext::ToLine(QString::fromUtf8("station one 数据")).size());
  EXPECT_GE(tx1.section(':', 1).trimmed().toInt(), 2 * len1) << tx1.toStdString();
  // A remainder would mean that a text went out in part.
  EXPECT_EQ(tx1.section(':', 1).trimmed().toInt() % len1, 0);
}

// Starts once the other station is ready to echo. The second click on the same panel ends the
// test, and "recorded" follows the dump, so the echoing side stays on for the whole measurement.
QString RecordScript(const char* text, int ms) {
  return Lines({"lang zh", "service", "open 1", "click Form1.CheckTrtt",
                (std::string("type Form1.Memo_Trtt ") + text).c_str(), "waitsignal echo",
                "click Form1.PanelTrttTest", ("sleep " + std::to_string(ms)).c_str(),
                "click Form1.PanelTrttTest", "dump end", "signal recorded"});
}

QString RecordScriptWithShot(const char* text, int ms) {
  // The picture comes after "recorded", when the values are already dumped, so it cannot disturb
  // the test.
  return RecordScript(text, ms) + "shot e2e_record_station Form1\n";
}

// Leaves CheckTrtt alone, which the recording script clicks. It signals "echo" after starting its
// test and stays in it until the other side is done.
QString EchoScript() {
  return Lines({"lang zh", "service", "open 2", "type Form1.Memo_Trtt x",
                "click Form1.PanelTrttTest", "signal echo", "waitsignal recorded", "dump end"});
}

TEST_F(TwoStations, ErrorRateTestReachesFullRateOnACleanLink) {
  LinkedPorts link;
  ASSERT_TRUE(link.ok());
  Register(link.pathA, link.pathB);
  Station rec(map1.path(), sync.path(), RecordScriptWithShot("ERR TEST 0123456789 误码测试", 8000));
  Station echo(map2.path(), sync.path(), EchoScript());
  ASSERT_TRUE(rec.Finish());
  ASSERT_TRUE(echo.Finish());
  // The rate has to be exact here, because on this link a single bad or lost reply would lower it.
  EXPECT_EQ(rec.Get("end", "Form1.Edit3"), "100.0000");
  EXPECT_GE(rec.Get("end", "Form1.Edit1").toInt(), 3);
  EXPECT_EQ(rec.Get("end", "Form1.Edit4"), "0");
  EXPECT_EQ(rec.Get("end", "Form1.Edit2"), rec.Get("end", "Form1.Edit1"));
  EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
}

// Carries bytes between two pty masters; spoils one byte of every third
// block on its way back from station 2.
class SpoilingRelay {
 public:
  // The thread starts in the constructor and uses the other members at once. This works because
  // thread_ is declared last, so they are built before it.
  SpoilingRelay() : thread_([this] { Run(); }) {}
  ~SpoilingRelay() {
    // The loop looks at the flag after a poll of at most 20 ms. The join has to come before the
    // members go, since the thread uses them.
    stop_ = true;
    thread_.join();
  }
  testsupport::PtyPair one{false}, two{false};
  std::atomic<int> spoilt{0};

 private:
  void Run() {
    int back = 0;
    while (!stop_) {
      pollfd p[2] = {{one.master(), POLLIN, 0}, {two.master(), POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      std::uint8_t buf[4096];
      if (p[0].revents & POLLIN) {
        const ssize_t n = read(one.master(), buf, sizeof buf);
        if (n > 0) two.WriteMaster(testsupport::Bytes(buf, buf + n));
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = read(two.master(), buf, sizeof buf);
        if (n > 0) {
          // A block is what one read returned, so it can be a part of a reply. Blocks 3, 6, 9 and
          // so on are changed.
          if (++back % 3 == 0) {
            // Flips the lowest bit of the middle byte: of 20 bytes, number 10, where 'E' would
            // become 'D'. The length stays the same, so the reply comes back wrong but not short.
            buf[n / 2] ^= 0x01;
            ++spoilt;
          }
          one.WriteMaster(testsupport::Bytes(buf, buf + n));
        }
      }
      // While a station has not opened its end, poll reports the hangup without waiting. The pause
      // keeps the loop from spinning.
      if ((p[0].revents | p[1].revents) & POLLHUP)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(TwoStations, ErrorRateTestCountsALinkThatSpoilsBytes) {
  // Declared before the stations, so it is destroyed after them and carries bytes as long as they
  // run.
  SpoilingRelay relay;
  Register(relay.one.slavePath(), relay.two.slavePath());
  Station rec(map1.path(), sync.path(), RecordScript("ERR TEST 0123456789", 8000));
  Station echo(map2.path(), sync.path(), EchoScript());
  ASSERT_TRUE(rec.Finish());
  ASSERT_TRUE(echo.Finish());
  EXPECT_GT(relay.spoilt.load(), 0);
  const double rate = rec.Get("end", "Form1.Edit3").toDouble();
  // Two blocks out of three pass unharmed, so there must be good replies as well as bad ones.
  EXPECT_LT(rate, 100.0);
  EXPECT_GT(rate, 0.0);
  EXPECT_GT(rec.Get("end", "Form1.Edit4").toInt(), 0);
  EXPECT_EQ(rec.Get("end", "Form1.Edit3").section('.', 1).size(), 4);
}

// picocom on the other end of the link, driven through its own terminal.
class Picocom {
 public:
  explicit Picocom(const std::string& port, const char* baud = "9600") {
    // This is the terminal picocom believes a user sits at. O_NOCTTY keeps it from becoming the
    // test's own controlling terminal.
    const int tty = open(term.slavePath().c_str(), O_RDWR | O_NOCTTY);
    // --no-escape matters for the test of all byte values: otherwise picocom would take its escape
    // key as a command and not send it.
    pid_ = Spawn({"/usr/bin/picocom", "--baud", baud, "--no-escape", "--nolock", port}, BaseEnv(),
                 tty, tty, tty);
    // The child has its own copies by now.
    close(tty);
    // Its banner ends once the terminal is raw and bytes pass unchanged.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Typing earlier could meet a terminal that still changes or echoes bytes. After 10 s the wait
    // ends, and ready() tells the test.
    while (Clock::now() < deadline && banner.find("Terminal ready") == std::string::npos) {
      const testsupport::Bytes b = term.ReadMaster(4096, 50);
      banner.append(b.begin(), b.end());
    }
  }
  ~Picocom() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return banner.find("Terminal ready") != std::string::npos; }
  void Type(const std::string& bytes) {
    term.WriteMaster(testsupport::Bytes(bytes.begin(), bytes.end()));
  }
  // What picocom prints is what it received from the port, so this shows what ORVCOM sent.
  std::string Shown(int ms) {
    const testsupport::Bytes b = term.DrainMaster(ms);
    return std::string(b.begin(), b.end());
  }

  testsupport::PtyPair term;
  std::string banner;

 private:
  pid_t pid_ = -1;
};

bool WaitFile(const std::string& path, int ms) {
  struct stat st;
  // Looks once in 10 ms, so 20000 means 2000 tries.
  for (int i = 0; i < ms / 10; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(TwoStations, PicocomAsThePeerExchangesTextAndEveryByteValue) {
  LinkedPorts link;
  ASSERT_TRUE(link.ok());
  Register(link.pathA, link.pathB);
  Picocom peer(link.pathB);
  ASSERT_TRUE(peer.ready()) << peer.banner;

  std::string all;
  QString hex;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    // The form in which ORVCOM shows received bytes: capital digits with a blank after each byte,
    // 768 characters for the 256 values.
    hex += QString::asprintf("%02X ", b);
  }
  // The hex line is known just at run time, so it is joined between the fixed steps. It is typed
  // in small letters, which also checks that both cases are read.
  Station one(map1.path(), sync.path(),
              Lines({"lang zh", "open 1", "signal ready", "waittext Form1.Memo_Rec hello 你好\\n",
                     "dump text", "click Form1.Button_ClrRecMemo", "click Form1.Check_RecHex",
                     "signal text"}) +
                  "waittext Form1.Memo_Rec " + hex + "\n" +
                  Lines({"dump bytes", "click Form1.Check_TrttHex"}) + "type Form1.Memo_Trtt " +
                  hex.toLower() + "\n" +
                  Lines({"click Form1.Button_ManulTrtt", "sleep 300", "dump sent",
                         "shot e2e_picocom_peer Form1.GroupBox2", "signal sent"}));
  // Here the test takes the part of the second station and waits for the signal files itself. It
  // types the text once the port is open, and the raw bytes once the memo is cleared and in hex.
  ASSERT_TRUE(WaitFile(sync / "ready", 20000));
  const std::string text = "hello " + termtext::ToLine(QString::fromUtf8("你好")) + "\r\n";
  peer.Type(text);
  ASSERT_TRUE(WaitFile(sync / "text", 20000));
  peer.Type(all);
  ASSERT_TRUE(WaitFile(sync / "sent", 20000));
  const std::string shown = peer.Shown(500);
  ASSERT_TRUE(one.Finish());

  EXPECT_EQ(one.Get("text", "Form1.Memo_Rec"), QString::fromUtf8("hello 你好\n"));
  EXPECT_EQ(one.Get("bytes", "Form1.Memo_Rec"), hex);
  // "hello " is 6 bytes, the two Chinese characters are 4 and the line end is 2, so RX is 12 + 256
  // = 268.
  EXPECT_EQ(one.Get("bytes", "panel5"), QStringLiteral("RX : %1").arg(text.size() + 256));
  EXPECT_EQ(shown, all);
  EXPECT_EQ(one.Get("sent", "panel4"), "TX : 256");
  EXPECT_TRUE(one.messages.isEmpty()) << one.messages.join("|").toStdString();
}

// A user pastes a 100 kB text file into picocom: ORVCOM counts every byte,
// and what it still shows at the end is the end of the file, in order.
TEST_F(TwoStations, APasteOf100kBIntoPicocomArrivesWhole) {
  LinkedPorts link;
  ASSERT_TRUE(link.ok());
  Register(link.pathA, link.pathB);
  Picocom peer(link.pathB, "115200");
  ASSERT_TRUE(peer.ready()) << peer.banner;
  std::string file;
  // A line has 52 bytes, so 1970 of them pass the limit and the cut leaves 12 bytes of the last.
  // The numbers in front make a lost or swapped line visible.
  for (int i = 0; file.size() < 102400; ++i)
    file +=
        QString::asprintf("%05d The quick brown fox jumps over the lazy dog.\r\n", i).toStdString();
  file.resize(102400);
  Station one(map1.path(), sync.path(),
              Lines({"lang en", "open 1 0", "signal ready", "waitrx 102400", "dump end",
                     "shot e2e_picocom_paste Form1"}));
  ASSERT_TRUE(WaitFile(sync / "ready", 20000));
  peer.Type(file);
  ASSERT_TRUE(one.Finish());
  EXPECT_EQ(one.Get("end", "panel5"), "RX : 102400");
  const QString shown = one.Get("end", "Form1.Memo_Rec");
  // The memo holds single line breaks where the file has CR LF, so the file is converted before
  // the two are compared.
  const QString all = QString::fromStdString(file).replace("\r\n", "\n");
  // Empty only when the last tick passed the auto-clear limit.
  EXPECT_TRUE(all.endsWith(shown)) << shown.left(200).toStdString();
  EXPECT_TRUE(one.messages.isEmpty()) << one.messages.join("|").toStdString();
}

// `radiosim orv` serving COM1 of station 1's map directory.
class RadiosimOrv {
 public:
  RadiosimOrv(const std::string& mapDir, const std::string& baud) {
    const std::string exe = std::string(TEST_BINARY_DIR) + "/radiosim/radiosim";
    // Without the program the object stays not ready, and the tests skip instead of failing.
    if (access(exe.c_str(), X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> env = BaseEnv();
    env.push_back("SERIALCOMM_DIR=" + mapDir);
    pid_ = Spawn({exe, "orv", "--port", "COM1", "--baud", baud}, env, -1, fds[1], fds[1]);
    // If the simulator ends early, read then returns 0 and the wait stops before its 10 s are
    // over.
    close(fds[1]);
    // It reports its port once the pty is registered.
    std::string said;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The port's name can come in pieces, so the search covers the text collected so far, not just
    // the newest read.
    while (Clock::now() < deadline && said.find("COM1") == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[512];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    ready_ = said.find("COM1") != std::string::npos;
  }
  ~RadiosimOrv() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

QString Hex(const std::vector<std::uint8_t>& b) {
  return QString::fromStdString(radioframe::BytesToHex(b.data(), b.size()));
}

std::vector<std::uint8_t> ReadReply(std::uint8_t value) {
  // The last two bytes are places for the sum, which is taken over the bytes after 55 AA, high
  // byte first. For the value FF, 03 + 99 + FF = 19B gives 55 AA 03 99 FF 01 9B.
  std::vector<std::uint8_t> f{0x55, 0xAA, 0x03, 0x99, value, 0, 0};
  radioframe::AppendFrameSum(f.data());
  return f;
}

QString DialogScript(std::initializer_list<const char*> steps) {
  // 2400 baud: waits long enough for a simulator on a busy machine.
  QString s = Lines({"lang zh", "service", "open 1 3", "menu Test_M"});
  // The steps begin with the port open and the register dialog chosen from the menu.
  return s + Lines(steps);
}

TEST_F(TwoStations, RegisterDialogAgainstRadiosim) {
  RadiosimOrv radio(map1.path(), "2400");
  if (!radio.ready()) GTEST_SKIP() << "radiosim is not built";
  Station one(
      map1.path(), sync.path(),
      DialogScript({"type FormTest.Edit2 1F", "click FormTest.Button3", "dump read1f",
                    "type FormTest.Edit3 10", "type FormTest.Edit4 ff", "click FormTest.Button4",
                    "dump write", "type FormTest.Edit2 10", "click FormTest.Button3", "dump read10",
                    "click FormTest.Button1", "dump start", "click FormTest.Button6", "dump freq",
                    "click FormTest.Button5", "dump end", "click FormTest.Button2", "dump all",
                    "shot e2e_test_dialog FormTest"}));
  // Allows more than the usual 60 s, since reading all registers alone takes over 8 s.
  ASSERT_TRUE(one.Finish(90000));
  // A second set of registers made inside the test. It gives the expected values without asking
  // the running simulator.
  radiosim::OrvRegisters fresh;  // the simulator's registers at power-on
  EXPECT_EQ(one.Get("read1f", "FormTest.EditDis"), Hex(ReadReply(fresh.Get(0x1F))));
  // The sum again: 04 + 88 + 10 + FF = 19B, sent as 01 9B.
  EXPECT_EQ(one.Get("write", "FormTest.EditDis"), "55 AA 04 88 10 FF 01 9B ");
  EXPECT_EQ(one.Get("read10", "FormTest.EditDis"), Hex(ReadReply(0xFF)));
  for (const char* step : {"start", "freq", "end"})
    EXPECT_EQ(one.Get(step, "FormTest.EditDis"), "55 AA 02 20 00 22 ") << step;
  QString dump;
  // Registers 00 to 20 hex are 33 values of three characters, which makes the 99 below. Register
  // 10 was set to FF earlier in the script, so the power-on value no longer holds there.
  for (int a = 0; a < 33; ++a)
    dump += QString::asprintf("%02X ", a == 0x10 ? 0xFF : fresh.Get(static_cast<std::uint8_t>(a)));
  EXPECT_EQ(one.Get("all", "FormTest.Memo1"), dump);
  EXPECT_EQ(one.Get("all", "FormTest.Memo1").size(), 99);
  // The click returns after the last register is read, at 250 ms or more for each of the 33: at
  // least 8250 ms.
  EXPECT_GE(one.Get("all", "clickMs").toInt(), 33 * 250);
  EXPECT_EQ(one.messages, QStringList{"Read End"});
}

TEST_F(TwoStations, RegisterDialogWithASilentRadio) {
  // The radio listens at 19200 baud; the program talks at 2400.
  RadiosimOrv radio(map1.path(), "19200");
  if (!radio.ready()) GTEST_SKIP() << "radiosim is not built";
  Station one(
      map1.path(), sync.path(),
      DialogScript({"click FormTest.Button2", "dump all", "click FormTest.Button3", "dump one"}));
  ASSERT_TRUE(one.Finish(30000));
  EXPECT_EQ(one.Get("all", "FormTest.Memo1"), " ");
  const int took = one.Get("all", "clickMs").toInt();
  EXPECT_GE(took, 250);
  // The limit is 1500 ms. Waiting for all 33 registers would take 8250 ms, so reading must stop at
  // the first one that stays silent.
  EXPECT_LT(took, 2 * 250 + 1000);  // one wait, not one per register
  EXPECT_EQ(one.Get("one", "FormTest.EditDis"), " ");
  // One box for each of the two buttons, in the order they were clicked.
  EXPECT_EQ(one.messages, (QStringList{"Read Error", QString::fromUtf8("无响应")}));
}

}  // namespace
}  // namespace orvtest
