// radiocfg's real window on a network port over TLS: a real ser2net on
// 127.0.0.1 serves a pty over TLS and requires a client certificate from
// the test's CA. A read through it; entries that are refused, each with its
// reason in the status line's tooltip and nothing sent to the radio; a plain
// entry to the TLS port; the server killed in the middle of a read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "engine.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "ser2net_tls_process.h"
#include "temp_dir.h"
#include "uhf_radio.h"
#include "window_helpers.h"

namespace {

using testsupport::Bytes;
using testsupport::RadiosimProcess;
using windowtest::SpinUntil;

// The certificates are made with the fixture; a test then serves a device, puts the COM entry in
// the map directory and opens the window last. StartRadio() puts radiosim behind the server for
// tests that read; the refusal tests serve a bare pty, where a byte that comes through can be
// seen.
class RadiocfgOverTls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(testsupport::RadiosimPath()));
    ASSERT_TRUE(tls.ok);
  }
  // Puts the client's certificate files under tls/ in the map directory, where an entry without a
  // query looks for them.
  void InstallDefaults() { ASSERT_TRUE(tls.InstallDefaults(map.path())); }
  // Serves a device (radiosim's pty, or a bare pty that records what comes).
  void Serve(const std::string& device) {
    server = std::make_unique<testsupport::Ser2netTlsProcess>(dir.path(), device, tls);
    ASSERT_TRUE(server->Ready()) << server->Log();
  }
  void StartRadio() {
    // The radio comes first, since the server is given the device its link points to.
    sim = std::make_unique<RadiosimProcess>(map.path(), "uhf", 1, std::vector<std::string>{});
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    Serve(std::filesystem::read_symlink(sim->linkPath()).string());
  }
  void Name(int com, const std::string& url) {
    // symlink() needs no existing target, so the link can carry an address and its query as plain
    // text.
    ASSERT_EQ(symlink(url.c_str(), (map / ("COM" + std::to_string(com))).c_str()), 0);
  }
  void OpenWindow(int com) {
    serialcomm::PortDirectory directory(map.path(), sysfs.path(), "/dev");
    form = std::make_unique<TForm1>(directory);
    boxes.Attach(*form);
    form->timer1()->stop();
    form->SetText("ComboBox1", "COM" + std::to_string(com));
  }
  void Tick() {
    const auto before = form->LogLines().size();
    form->Timer1Timer();
    // Waits up to 3 s for one line beyond the frame just logged; the 50 ms below then runs for
    // idle ticks too.
    if (form->LogLines().size() > before) {
      SpinUntil([&] { return form->LogLines().size() > before + 1; }, 3000);
    }
    SpinUntil([] { return false; }, 50);
  }
  std::string Status() { return form->Text("StatusBar1"); }
  void TearDown() override {
    // The form is destroyed while the server still runs and while boxes, a later member, is still
    // there for its message hook.
    form.reset();
    server.reset();
    sim.reset();
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
  }

  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  testsupport::TempDir dir;
  testsupport::TempDir certs;
  // Built from certs.path(), so certs has to be declared above it.
  testsupport::TlsMaterial tls{certs.path()};
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<testsupport::Ser2netTlsProcess> server;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
};

TEST_F(RadiocfgOverTls, ReadParametersThroughTheTlsEntry) {
  StartRadio();
  InstallDefaults();
  Name(3, server->TlsUrl());
  OpenWindow(3);
  form->Button1Click();
  ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString() << server->Log();
  EXPECT_EQ(Status(), "已打开串口!");
  SpinUntil([&] { return form->LogLines().size() >= 2; }, 3000);
  EXPECT_EQ(form->Text("Edit3"), "258") << sim->Log();
  form->Button2Click();
  for (int i = 0; i < 7; ++i) Tick();
  EXPECT_EQ(form->Text("Button2"), "读参数");
  const radiosim::UhfState s;
  EXPECT_EQ(form->Text("ComboBox3"), std::to_string(s.channel));
  EXPECT_EQ(form->Text("Edit2"), std::to_string(s.address)) << sim->Log();
  EXPECT_EQ(form->Text("Edit5"), std::to_string(s.holdTime));
  form->grab().save(windowtest::ScreenshotDir() + "/radiocfg_tls_read.png");
}

// One refused entry: its query, with @ placeholders for file paths, and the start of the reason
// expected. The name ends up in the test's name, so it has to be unique and without spaces or
// punctuation.
struct RefusedCase {
  const char* name;
  const char* query;  // appended to the entry; "" = the map directory's tls/ (none here)
  const char* reason;
};

class RadiocfgTlsRefused : public RadiocfgOverTls,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RadiocfgTlsRefused, OpenFailsAndTheTooltipNamesTheCause) {
  testsupport::PtyPair radio;
  ASSERT_TRUE(radio.ok());
  Serve(radio.slavePath());
  std::string query = GetParam().query;
  for (const char* name : {"ca", "otherca", "client", "stranger"}) {
    const std::string pem = std::string("@") + name + ".pem",
                      key = std::string("@") + name + ".key";
    // Swaps placeholders for real paths: "@ca.pem" becomes tls.Pem("ca"). The leading @ is part of
    // the match, so "@ca.pem" is not found inside "@otherca.pem". Just the first hit is replaced,
    // which is enough as no query names a file twice.
    for (auto [from, to] : {std::pair{pem, tls.Pem(name)}, std::pair{key, tls.Key(name)}})
      if (auto at = query.find(from); at != std::string::npos) query.replace(at, from.size(), to);
  }
  const std::string url = server->TlsUrl() + query;
  Name(4, url);
  OpenWindow(4);
  form->Button1Click();
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  const std::string tip = form->StatusToolTip().toStdString();
  // Compares the beginning alone, so details after the reason may differ.
  EXPECT_EQ(tip.rfind("COM4: " + url + ": " + GetParam().reason, 0), 0u) << tip;
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_EQ(radio.DrainMaster(300), Bytes{}) << "nothing reached the radio";
}

// The first case trusts the wrong CA, so the window's side refuses the server. The other two trust
// the right one and fail at the server, which gets no client certificate or one from a CA it does
// not accept.
INSTANTIATE_TEST_SUITE_P(
    Table, RadiocfgTlsRefused,
    ::testing::Values(
        RefusedCase{"Untrusted", "?ca=@otherca.pem&cert=@client.pem&key=@client.key",
                    "certificate not trusted (unable to get local issuer certificate)"},
        RefusedCase{"NoClientCertificate", "?ca=@ca.pem",
                    "client certificate rejected: the server asks for one and none is set"},
        RefusedCase{"ClientFromAnotherCa", "?ca=@ca.pem&cert=@stranger.pem&key=@stranger.key",
                    "client certificate rejected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadiocfgOverTls, KeyReadableByOthersIsRefusedLikeSsh) {
  testsupport::PtyPair radio;
  Serve(radio.slavePath());
  InstallDefaults();
  const std::string key = map / "tls/client.key";
  // Has to follow InstallDefaults(), which puts the key there. Mode 0644 lets group and others
  // read it, and that alone must stop the open.
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  Name(4, server->TlsUrl());
  OpenWindow(4);
  form->Button1Click();
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  EXPECT_EQ(form->StatusToolTip().toStdString(),
            "COM4: " + server->TlsUrl() + ": permissions 0644 for '" + key +
                "' are too open: a private key must not be accessible by others; it is not used "
                "(chmod 600 '" +
                key + "') (errno 22)");
  EXPECT_EQ(radio.DrainMaster(300), Bytes{});
}

TEST_F(RadiocfgOverTls, PlainEntryToTheTlsPortLosesTheLineAndTheRadioHearsNothing) {
  testsupport::PtyPair radio;
  Serve(radio.slavePath());
  Name(3, "rfc2217://127.0.0.1:" + std::to_string(server->tlsPort()));
  OpenWindow(3);
  form->Button1Click();
  // A plain entry expects no TLS handshake, so the open itself works; the loss shows up later,
  // once the read has been started.
  ASSERT_TRUE(form->link().IsOpen()) << "a plain entry connects as before";
  form->Button2Click();
  // The condition ticks the engine on each round, so the read goes on while the test waits for the
  // port to close.
  EXPECT_TRUE(SpinUntil(
      [&] {
        form->Timer1Timer();
        return !form->link().IsOpen();
      },
      5000));
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Status(), radiocfg::Engine::kLineLost);
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_EQ(radio.DrainMaster(300), Bytes{});
}

TEST_F(RadiocfgOverTls, ServerKilledMidReadEndsLikeAnUnpluggedAdapter) {
  StartRadio();
  InstallDefaults();
  Name(3, server->TlsUrl());
  OpenWindow(3);
  form->Button1Click();
  ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
  SpinUntil([&] { return form->LogLines().size() >= 2; }, 3000);
  form->Button2Click();
  Tick();
  server->Kill();
  EXPECT_TRUE(SpinUntil([&] { return !form->link().IsOpen(); }, 3000)) << Status();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Status(), radiocfg::Engine::kLineLost);
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_EQ(form->engine().CurrentOp, 0);
}

// A server that takes the connection and never answers the handshake: the
// window keeps running while the open waits, and the time limit holds.
TEST_F(RadiocfgOverTls, SilentTlsServerTimesOutWhileTheWindowRuns) {
  int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening without accept() is enough: the kernel completes the TCP connect from the backlog,
  // and the client then waits for a handshake answer that never comes.
  ASSERT_EQ(::listen(mute, 4), 0);
  // The bind asked for port 0, so the system chose one; this reads it back for the address.
  ASSERT_EQ(::getsockname(mute, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string url = "rfc2217+tls://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  InstallDefaults();
  Name(5, url);
  OpenWindow(5);
  int fired = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++fired; });
  other.start(50);
  form->Button1Click();
  other.stop();
  ::close(mute);
  // The 5 s limit has room for about 100 firings, so 10 shows that the loop was running and not
  // blocked.
  EXPECT_GE(fired, 10) << "the event loop ran during the handshake";
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  EXPECT_EQ(form->StatusToolTip().toStdString(),
            "COM5: " + url + ": no answer within 5.0 s (Connection timed out) (errno 110)");
}

}  // namespace
