// ORVCOM's real windows and timers on a network port: a real ser2net on
// 127.0.0.1 serves the pty of `radiosim orv` (its own process) over RFC 2217,
// and the map directory names it as COM1, the first port the read tries.
// Read, write of a serial mode that the port then follows, the server going
// away in the middle of a read, and a port where nothing listens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Language.h"
#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "english_window_rig.h"
#include "orvcom_forms.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "ser2net_process.h"
#include "serial_termios2.h"
#include "temp_dir.h"

using namespace orvcom;

namespace {

using testsupport::RadiosimProcess;

// Adds a simulated radio and a ser2net server to the window rig. Bytes pass from the form through
// the network port to the server, and from there over the pty to the radio. StartServer builds
// this chain from the radio's end, since the server needs the pty's path and the map entry needs
// the server's URL.
class OrvcomOverSer2net : public testsupport::EnglishWindowRig {
 protected:
  // The forms go before the server, and the server before the radio whose pty it serves, so
  // nothing outlives what it depends on.
  void TearDown() override {
    EnglishWindowRig::TearDown();
    server.reset();
    sim.reset();
  }
  void StartServer(std::vector<std::string> radioArgs) {
    sim = std::make_unique<RadiosimProcess>(map.path(), "orv", 2, std::move(radioArgs));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    // Follows the radio's link to the pty's own path, which the server and PtyBaud both use.
    slavePath = std::filesystem::read_symlink(sim->linkPath()).string();
    server = std::make_unique<testsupport::Ser2netProcess>(dir.path(), slavePath);
    ASSERT_TRUE(server->Ready()) << server->Log();
    // symlink() stores its target as plain text, so the entry can hold a URL that names no file.
    ASSERT_EQ(symlink(server->Rfc2217Url().c_str(), (map / "COM1").c_str()), 0);
  }
  // Reads the pty's speed through a descriptor of its own, so a test sees what the server has
  // really set there. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
  // Returns -1 if the pty cannot be opened.
  long PtyBaud() {
    int fd = ::open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    const long rate = serialcomm::detail::ReadBaud2(fd);
    ::close(fd);
    return rate;
  }

  testsupport::TempDir dir;
  std::string slavePath;
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<testsupport::Ser2netProcess> server;
};

// Three exchanges share one server and radio: the first read finds the radio at 2400 baud, the
// write moves it to 9600, and the second read shows that the program still reaches it after the
// change.
TEST_F(OrvcomOverSer2net, ReadsAndWritesAndThePortFollowsTheWrittenSerialMode) {
  StartServer({"--baud", "2400", "--channel", "5", "--id", "246810"});
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 30000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[0].text, "Read correct!") << sim->Log();
  EXPECT_EQ(PortNumber, 1) << "the network port";
  EXPECT_EQ(Form1->PanelText(2).toStdString(), "2400-N-1");
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.5");
  EXPECT_EQ(Form1->EditID->text(), "246810");
  EXPECT_EQ(PtyBaud(), 2400);

  Form1->ComboChnn->setCurrentIndex(30);         // NO.31
  Form1->ComboRadioSerBaud->setCurrentIndex(1);  // 9600
  Form1->FileWrite->trigger();
  ASSERT_TRUE(WaitForBoxes(2, 20000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[1].text, "Write correct!") << sim->Log();
  EXPECT_EQ(Form1->PanelText(2).toStdString(), "9600-N-1");
  // The server sets the pty's speed in its own process, so the speed is polled for up to 3 s and
  // not checked just once.
  EXPECT_TRUE(Spin([&] { return PtyBaud() == 9600; }, 3000)) << "the pty follows: " << PtyBaud();

  // Clears the selection, so that NO.31 below can only come from the second read and not from the
  // value chosen before the write.
  Form1->ComboChnn->setCurrentIndex(-1);
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(3, 10000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[2].text, "Read correct!");
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.31");
}

TEST_F(OrvcomOverSer2net, ServerStoppedMidReadEndsWithReadError) {
  StartServer({"--baud", "9600", "--delay", "200"});
  Form1->Speed_R->click();
  // The Read caption shows that the read has begun; without this wait the server could stop while
  // the port is still being opened, which is another error.
  ASSERT_TRUE(Spin([&] { return Phase() == "Read"; }, 20000)) << Phase();
  // A condition that never holds makes Spin run the event loop for the whole time; a plain sleep
  // would stall the program's timers.
  Spin([] { return false; }, 100);
  server->Stop();
  ASSERT_TRUE(WaitForBoxes(1, 10000));
  EXPECT_EQ(answerer.boxes[0].text, "Read error!");
  // Leaves time for a second box to appear, so that the count of one also rules out a repeated
  // report.
  Spin([] { return false; }, 200);
  EXPECT_EQ(answerer.boxes.size(), 1u);
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(Form1->PanelText(3).toStdString(), "Disconnect");
  EXPECT_FALSE(Form_Progress->isVisible());
  EXPECT_TRUE(Form1->Speed_R->isEnabled());
}

// COM3 is item 2, as the list counts from 0. Item 0 has no entry in the map directory here, so its
// tooltip is empty.
TEST_F(OrvcomOverSer2net, PortDialogShowsTheAddressAndNothingListeningIsAnOpenError) {
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(testsupport::FreeLocalPort());
  ASSERT_EQ(symlink(url.c_str(), (map / "COM3").c_str()), 0);
  Form1->Seri_O_M->trigger();
  ASSERT_TRUE(Spin([] { return Serial_Form->isVisible(); }, 2000));
  EXPECT_EQ(Serial_Form->Comb_ComNo->itemData(2, Qt::ToolTipRole).toString().toStdString(),
            url + " — Network serial port, RFC 2217 (" + url + ")");
  EXPECT_EQ(Serial_Form->Comb_ComNo->itemData(0, Qt::ToolTipRole).toString(), QString());
  Serial_Form->Comb_ComNo->setCurrentIndex(2);
  Serial_Form->Button1->click();
  ASSERT_TRUE(WaitForBoxes(1, 3000));
  EXPECT_EQ(answerer.boxes[0].text, "Port open error!");
  EXPECT_FALSE(IsPortOpen());
}

// Manual sends to a server whose device nobody reads: the line soon takes
// nothing, and no click holds up the window (a network port's write used
// to wait up to ten seconds for room). Once the far end reads, TX is
// exactly what arrived.
TEST_F(OrvcomOverSer2net, ManualSendsToAFullServerNeverHoldUpTheWindow) {
  // No radio here: the test holds the master side and leaves it unread, so bytes pile up on the
  // way until the port refuses a block.
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  server = std::make_unique<testsupport::Ser2netProcess>(dir.path(), pty.slavePath());
  ASSERT_TRUE(server->Ready()) << server->Log();
  ASSERT_EQ(symlink(server->Rfc2217Url().c_str(), (map / "COM1").c_str()), 0);
  ASSERT_TRUE(DialogOpenPort(0, 0, 0));
  std::string block;
  for (int i = 0; i < 16 * 1024; ++i) block += static_cast<char>('a' + i % 26);
  Form1->Memo_Trtt->setPlainText(QString::fromLatin1(block));
  std::size_t accepted = 0;
  qint64 slowest = 0;
  // At most 2000 blocks of 16384 bytes, about 31 MiB, are offered. The first box ends the loop,
  // and the block whose click raised it is not counted as accepted.
  for (int i = 0; i < 2000 && answerer.boxes.empty(); ++i) {
    QElapsedTimer t;
    t.start();
    Form1->Button_ManulTrttClick();
    slowest = std::max(slowest, t.elapsed());
    if (answerer.boxes.empty()) accepted += block.size();
    QApplication::processEvents();
  }
  EXPECT_LT(slowest, 1000);
  ASSERT_EQ(answerer.boxes.size(), 1u) << "the line never filled";
  // rfind from position 0 can match only at the start, so the message may go on after this prefix.
  EXPECT_EQ(answerer.boxes[0].text.rfind("The port cannot take 16384 more bytes now", 0), 0u)
      << answerer.boxes[0].text;

  std::string got;
  // Spin runs the event loop between the reads, so the program can pass on bytes it still holds
  // while the far end makes room. If bytes are missing, the loop gives up after 60 s and the size
  // check fails.
  Spin(
      [&] {
        const testsupport::Bytes b = pty.ReadMaster(1 << 20, 20);
        got.append(b.begin(), b.end());
        return got.size() >= accepted;
      },
      60000);
  EXPECT_EQ(got.size(), accepted);
  EXPECT_TRUE(
      Spin([&] { return Form1->PanelText(4) == QStringLiteral("TX : %1").arg(got.size()); }, 3000))
      << Form1->PanelText(4).toStdString() << " for " << got.size();
}

}  // namespace
