// The data terminal when the device goes away under automatic sending: the
// far end of the pty closes while the send timer runs. The receive tick must
// notice the hang-up and close the port as Speed_C does; automatic sending
// then ends by itself and counts nothing more. Disabled until the terminal's
// receive tick acts on the hang-up (today sending goes on into nothing and
// the TX counter keeps counting).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <random>
#include <string>

#include "Qmcmd.h"
#include "Terminal.h"
#include "terminal_fixture.h"

namespace {

class TerminalFaults : public orvtest::TerminalWindow {};

TEST_F(TerminalFaults, AutomaticSendingEndsWhenTheDeviceGoes) {
  OpenPort();
  form->Memo_Trtt->setPlainText("ping");
  form->Edit_TrttPerio->setText("100");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  ASSERT_TRUE(form->Timer_TrttData->isActive());
  TrttTicks(30);
  RecTicks(2);
  EXPECT_NE(Drain(), "");
  const QString sent = form->PanelText(4);

  pty.CloseMaster();
  RecTicks(2);
  TrttTicks(30);
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(form->PanelText(3).toStdString(), "已断开");
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  EXPECT_FALSE(form->Timer_TrttData->isActive());
  EXPECT_FALSE(form->Timer_RecData->isActive());
  EXPECT_EQ(form->PanelText(4), sent);
}

// Bursts of random size, some piling up over two arrivals before a tick: a
// tick that finds more than 1024 bytes waiting throws them all away unseen
// and uncounted; anything else is shown whole and counted, so the RX
// counter always equals the bytes the receive area has shown.
TEST_F(TerminalFaults, BurstsAboveTheTickLimitAreDroppedWholeAndNeverCounted) {
  OpenPort();
  std::mt19937 rng(8);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::size_t shown = 0;
  int discarded = 0;
  for (int tick = 0; tick < 40; ++tick) {
    std::string waiting;
    for (int k = pick(1, 2); k > 0; --k) {
      const std::string burst(static_cast<std::size_t>(pick(1, 1100)),
                              static_cast<char>('a' + tick % 26));
      Arrive(burst);
      waiting += burst;
    }
    const QString before = form->Memo_Rec->toPlainText();
    RecTicks(1);
    const QString after = form->Memo_Rec->toPlainText();
    if (waiting.size() > TerminalState::kChunkMax) {
      ++discarded;
      ASSERT_EQ(after, before) << "tick " << tick;
    } else {
      shown += waiting.size();
      // Shown at the end, unless the area passed its line limit and was
      // emptied (long lines wrap and count).
      ASSERT_TRUE(after.isEmpty() || after == before + QString::fromStdString(waiting))
          << "tick " << tick;
    }
    // The design text stays until something is counted.
    ASSERT_EQ(form->PanelText(5).toStdString(),
              shown == 0 ? "RX:0" : "RX : " + std::to_string(shown))
        << tick;
    ASSERT_EQ(PortHandle->Status().waiting, 0u);
  }
  EXPECT_GT(discarded, 3);
  EXPECT_GT(shown, 10000u);
}

}  // namespace
