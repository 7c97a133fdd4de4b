// The terminal with parity checking on: the driver marks bytes and doubles
// 0xFF, and the window still shows and sends every byte as it came.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Qmcmd.h"
#include "radio_frame.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

class TerminalWithParity : public TerminalWindow {
 protected:
  void SetUp() override {
    TerminalWindow::SetUp();
    OpenPort();
    serialcomm::SerialError err;
    ASSERT_TRUE(PortHandle->SetLineState(
        {9600, serialcomm::Parity::Even, 8, serialcomm::StopBits::One}, &err))
        << err.text;
    form->Check_RecHex->setChecked(true);
  }
};

TEST_F(TerminalWithParity, HexViewShowsFF00AsTheyCame) {
  Arrive(std::string("\xFF\x00\x41", 3));
  RecTicks(1);
  EXPECT_EQ(form->Memo_Rec->toPlainText(), "FF 00 41 ");
  EXPECT_EQ(form->PanelText(5), "RX : 3");
}

TEST_F(TerminalWithParity, EveryByteValuePassesBothWays) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Arrive(all);
  RecTicks(1);
  const auto* b = reinterpret_cast<const std::uint8_t*>(all.data());
  const std::string hex = radioframe::BytesToHex(b, all.size());
  EXPECT_EQ(form->Memo_Rec->toPlainText().toStdString(), hex);
  EXPECT_EQ(form->PanelText(5), "RX : 256");

  form->Check_TrttHex->setChecked(true);
  form->Memo_Trtt->setPlainText(QString::fromStdString(hex));
  form->Button_ManulTrttClick();
  EXPECT_EQ(Drain(300), all);
  EXPECT_EQ(form->PanelText(4), "TX : 256");
}

// A manual send at 300 baud takes seconds on the line; closing at once
// must not cut it off, and must not wait for it either: the bytes go out
// behind the close, within their line time and half a second.
TEST_F(TerminalWithParity, CloseRightAfterASendDeliversAllOfIt) {
  serialcomm::SerialError err;
  ASSERT_TRUE(
      PortHandle->SetLineState({300, serialcomm::Parity::Even, 8, serialcomm::StopBits::One}, &err))
      << err.text;
  form->Check_TrttHex->setChecked(false);
  const std::string text(200, 'U');
  form->Memo_Trtt->setPlainText(QString::fromStdString(text));
  form->Button_ManulTrttClick();
  orvcom::ClosePort();
  EXPECT_FALSE(PortHandle);
  const long bound = serialcomm::LineTimeMs(text.size(), {300, serialcomm::Parity::Even, 8,
                                                          serialcomm::StopBits::One}) +
                     500;
  const testsupport::Bytes got = pty.ReadMaster(text.size(), static_cast<int>(bound) + 1000);
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(text.size()));
}

// Closing at 1200 baud with a few hundred bytes in the driver's queue: the
// window is closed at once, the bytes still go out, and the exit waits for
// them, with its windows already hidden, no longer than the drain's bound.
// The close used to wait for the queue on the window's own thread.
TEST_F(TerminalWithParity, CloseAtSlowSpeedIsImmediateAndTheExitWaitsForTheBytes) {
  serialcomm::SerialError err;
  const serialcomm::LineState slow{1200, serialcomm::Parity::None, 8, serialcomm::StopBits::One};
  ASSERT_TRUE(PortHandle->SetLineState(slow, &err)) << err.text;
  form->Check_TrttHex->setChecked(false);
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('0' + i % 10);
  form->Memo_Trtt->setPlainText(QString::fromStdString(text));
  form->Button_ManulTrttClick();
  const auto t = std::chrono::steady_clock::now();
  orvcom::ClosePort();
  const auto closeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
          .count();
  EXPECT_LT(closeMs, 1000);
  EXPECT_FALSE(PortHandle);
  EXPECT_EQ(form->PanelText(3).toStdString(), "已断开");
  EXPECT_FALSE(form->Receiving());

  // On a pty without the UART's queue the bytes are out already.
  const bool draining = PortDrainRunning();
  form->FinishOutputBeforeExit();
  const auto exitMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
          .count();
  EXPECT_EQ(form->isVisible(), !draining);
  EXPECT_FALSE(PortDrainRunning());
  EXPECT_LE(exitMs, serialcomm::LineTimeMs(text.size(), slow) + 500 + 500);
  const testsupport::Bytes got = pty.ReadMaster(text.size(), 2000);
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
}

// A close that throws the driver's queue away (another port opened over it):
// the bytes thrown away come off TX. One byte may leave between the count
// and the flush.
TEST_F(TerminalWithParity, ThrowingTheQueueAwayUncountsWhatDidNotGoOut) {
  serialcomm::SerialError err;
  const serialcomm::LineState slow{1200, serialcomm::Parity::None, 8, serialcomm::StopBits::One};
  ASSERT_TRUE(PortHandle->SetLineState(slow, &err)) << err.text;
  form->Check_TrttHex->setChecked(false);
  const std::string text(600, 'w');
  form->Memo_Trtt->setPlainText(QString::fromStdString(text));
  form->Button_ManulTrttClick();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ReleasePort();
  ShowPortClosed();
  QApplication::processEvents();
  const testsupport::Bytes got = pty.ReadMaster(text.size(), 1000);
  const int tx = form->PanelText(4).mid(5).toInt();
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "uart_shim") != nullptr) {
    EXPECT_LT(got.size(), text.size()) << "nothing was thrown away";
  }
  EXPECT_NEAR(tx, static_cast<int>(got.size()), 1);
}

}  // namespace
}  // namespace orvtest
