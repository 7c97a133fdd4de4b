// radioctl on network ports over TLS: a real ser2net on 127.0.0.1 serves the
// pty of `radiosim uhf` over TLS and requires a client certificate from the
// test's CA. A read with the map directory's tls/ files, and refusals whose
// message (plain and --json) names the cause, with nothing sent to the radio.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "port_directory.h"
#include "pty_pair.h"
#include "radioctl_files.h"
#include "radiosim_process.h"
#include "run_program.h"
#include "ser2net_tls_process.h"
#include "temp_dir.h"

namespace {

using radioctltest::BinaryPath;
using radioctltest::Ran;
using testsupport::Bytes;

// Runs radioctl through a TLS server that demands a client certificate, once to success and then
// through refusals. Serve starts the server on a pty, Name makes a COM number a link whose target
// is the server's URL, and Ctl gives the numbers still free to silent devices before it runs the
// program, so Name has to come before the first Ctl. Certificates come from tls_, either installed
// in map_ by InstallDefaults or named in the URL's query.
class RadioctlOverTls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tls_.ok); }
  void InstallDefaults() { ASSERT_TRUE(tls_.InstallDefaults(map_.path())); }
  void Serve(const std::string& device) {
    server_ = std::make_unique<testsupport::Ser2netTlsProcess>(serverDir_.path(), device, tls_);
    ASSERT_TRUE(server_->Ready()) << server_->Log();
  }
  void Name(int com, const std::string& url) {
    ASSERT_EQ(symlink(url.c_str(), (map_.path() + "/COM" + std::to_string(com)).c_str()), 0);
  }
  Ran Ctl(std::vector<std::string> args) {
    const serialcomm::PortDirectory dir(map_.path());
    for (int n = 1; n <= 8; ++n) {
      serialcomm::PortEntry e;
      if (dir.Find(n, e) && e.explicitLink) continue;
      silent_.push_back(std::make_unique<testsupport::PtyPair>());
      serialcomm::SerialError err;
      EXPECT_TRUE(dir.Register(n, silent_.back()->slavePath(), &err)) << err.text;
    }
    return radioctltest::RunProgram(BinaryPath("radioctl/radioctl"), args,
                                    {{"SERIALCOMM_DIR", map_.path()}, {"LANG", "C.UTF-8"}});
  }

  testsupport::TempMapDir map_;
  testsupport::TempDir serverDir_;
  testsupport::TempDir certs_;
  // Built from certs_.path(), so certs_ has to stay declared above it.
  testsupport::TlsMaterial tls_{certs_.path()};
  std::unique_ptr<testsupport::RadiosimProcess> sim_;
  std::unique_ptr<testsupport::Ser2netTlsProcess> server_;
  std::vector<std::unique_ptr<testsupport::PtyPair>> silent_;
};

TEST_F(RadioctlOverTls, UhfReadThroughTheTlsEntry) {
  sim_ = std::make_unique<testsupport::RadiosimProcess>(map_.path(), "uhf", 2,
                                                        std::vector<std::string>{});
  ASSERT_TRUE(sim_->Ready()) << sim_->Log();
  // ser2net gets the pty behind the COM2 link, so the read on COM1 reaches the same simulator by
  // way of TLS.
  Serve(std::filesystem::read_symlink(sim_->linkPath()).string());
  InstallDefaults();
  Name(1, server_->TlsUrl());
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600"});
  ASSERT_EQ(r.exit, 0) << r.err << sim_->Log() << server_->Log();
  EXPECT_NE(r.out.find("  channel: 3 "), std::string::npos) << r.out;
}

TEST_F(RadioctlOverTls, RefusalsNameTheCauseAndSendNothing) {
  // A bare pty takes the radio's place, so that whatever the server passes on can be read at its
  // master end.
  testsupport::PtyPair radio;
  Serve(radio.slavePath());
  struct Case {
    std::string query;
    std::string cause;
  };
  // In the first case radioctl refuses the server's certificate; the second accepts the server but
  // names no client certificate, and the third names the stranger's. InstallDefaults is not called
  // here, so the map directory gets no files that could fill the gap.
  const Case cases[] = {
      {"?ca=" + tls_.Pem("otherca"), "certificate not trusted"},
      {"?ca=" + tls_.Pem("ca"), "client certificate rejected"},
      {"?ca=" + tls_.Pem("ca") + "&cert=" + tls_.Pem("stranger") + "&key=" + tls_.Key("stranger"),
       "client certificate rejected"},
  };
  // Named before the first run, which fills the free numbers.
  for (int i = 0; i < 3; ++i) Name(3 + i, server_->TlsUrl() + cases[i].query);
  int com = 3;
  for (const Case& c : cases) {
    const std::string url = server_->TlsUrl() + c.query;
    const std::string port = "COM" + std::to_string(com++);
    Ran r = Ctl({"uhf", "read", "--port", port, "--baud", "9600"});
    EXPECT_EQ(r.exit, 3) << r.err << r.out;
    EXPECT_NE(r.err.find(url + ": " + c.cause), std::string::npos) << r.err;
    r = Ctl({"uhf", "read", "--port", port, "--baud", "9600", "--json"});
    EXPECT_EQ(r.exit, 3);
    // With exceptions off, bad JSON gives a discarded value, which the next line turns into a test
    // failure.
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_NE(j.value("message", "").find(url + ": " + c.cause), std::string::npos) << r.out;
  }
  // Checked once after all six runs, three cases each with and without --json, so a byte let
  // through by any of them fails the test.
  EXPECT_EQ(radio.DrainMaster(300), Bytes{});
}

}  // namespace
