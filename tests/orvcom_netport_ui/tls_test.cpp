// ORVCOM's real windows and timers on a network port over TLS: a real
// ser2net on 127.0.0.1 serves the pty of `radiosim orv` over TLS and
// requires a client certificate from the test's CA; the map directory names
// it as COM1, the first port the read tries. A read through it, a refused
// entry (the usual open error, nothing sent) and the server killed mid-read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "english_window_rig.h"
#include "orvcom_forms.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "ser2net_tls_process.h"
#include "temp_dir.h"

using namespace orvcom;

namespace {

using testsupport::Bytes;
using testsupport::RadiosimProcess;

class OrvcomOverTls : public testsupport::EnglishWindowRig {
 protected:
  void TearDown() override {
    EnglishWindowRig::TearDown();
    server.reset();
    sim.reset();
  }
  void InstallDefaults() { ASSERT_TRUE(tls.InstallDefaults(map.path())); }
  void Serve(const std::string& device, const std::string& query = "") {
    server = std::make_unique<testsupport::Ser2netTlsProcess>(dir.path(), device, tls);
    ASSERT_TRUE(server->Ready()) << server->Log();
    ASSERT_EQ(symlink((server->TlsUrl() + query).c_str(), (map / "COM1").c_str()), 0);
  }
  void StartRadio(std::vector<std::string> radioArgs) {
    ASSERT_TRUE(tls.ok);
    sim = std::make_unique<RadiosimProcess>(map.path(), "orv", 2, std::move(radioArgs));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    Serve(std::filesystem::read_symlink(sim->linkPath()).string());
  }

  testsupport::TempDir dir;
  testsupport::TempDir certs;
  testsupport::TlsMaterial tls{certs.path()};
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<testsupport::Ser2netTlsProcess> server;
};

TEST_F(OrvcomOverTls, ReadsThroughTheTlsEntry) {
  InstallDefaults();
  StartRadio({"--baud", "2400", "--channel", "5", "--id", "246810"});
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 30000)) << sim->Log() << server->Log();
  EXPECT_EQ(answerer.boxes[0].text, "Read correct!") << sim->Log();
  EXPECT_EQ(PortNumber, 1) << "the TLS entry";
  EXPECT_EQ(Form1->PanelText(2).toStdString(), "2400-N-1");
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.5");
  EXPECT_EQ(Form1->EditID->text(), "246810");
}

TEST_F(OrvcomOverTls, UntrustedServerIsAnOpenErrorAndTheRadioHearsNothing) {
  ASSERT_TRUE(tls.ok);
  testsupport::PtyPair radio;
  Serve(radio.slavePath(), "?ca=" + tls.Pem("otherca"));
  Form1->Seri_O_M->trigger();
  ASSERT_TRUE(Spin([] { return Serial_Form->isVisible(); }, 2000));
  Serial_Form->Comb_ComNo->setCurrentIndex(0);
  Serial_Form->Button1->click();
  ASSERT_TRUE(WaitForBoxes(1, 6000));
  EXPECT_EQ(answerer.boxes[0].text, "Port open error!");
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(radio.DrainMaster(300), Bytes{});
}

TEST_F(OrvcomOverTls, ServerKilledMidReadEndsWithReadError) {
  InstallDefaults();
  StartRadio({"--baud", "9600", "--delay", "200"});
  Form1->Speed_R->click();
  ASSERT_TRUE(Spin([&] { return Phase() == "Read"; }, 20000)) << Phase();
  Spin([] { return false; }, 100);
  server->Kill();
  ASSERT_TRUE(WaitForBoxes(1, 10000));
  EXPECT_EQ(answerer.boxes[0].text, "Read error!");
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(Form1->PanelText(3).toStdString(), "Disconnect");
  EXPECT_TRUE(Form1->Speed_R->isEnabled());
}

}  // namespace
