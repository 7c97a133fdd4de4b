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

#include "../orvcom_terminal_ui/terminal_fixture.cpp"
#include "../orvcom_terminal_ui/terminal_fixture.h"
#include "Qmcmd.h"

namespace {

class TerminalFaults : public orvtest::TerminalWindow {};

TEST_F(TerminalFaults, DISABLED_AutomaticSendingEndsWhenTheDeviceGoes) {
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

}  // namespace
