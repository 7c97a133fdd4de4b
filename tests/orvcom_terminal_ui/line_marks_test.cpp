// The terminal with parity checking on: the driver marks bytes and doubles
// 0xFF, and the window still shows and sends every byte as it came.
#include <QCheckBox>
#include <QPlainTextEdit>

#include "Qmcmd.h"
#include "radio_frame.h"
#include "terminal_fixture.h"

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
// must not cut it off.
TEST_F(TerminalWithParity, CloseRightAfterASendDeliversAllOfIt) {
  serialcomm::SerialError err;
  ASSERT_TRUE(
      PortHandle->SetLineState({300, serialcomm::Parity::Even, 8, serialcomm::StopBits::One}, &err))
      << err.text;
  form->Check_TrttHex->setChecked(false);
  const std::string text(200, 'U');
  form->Memo_Trtt->setPlainText(QString::fromStdString(text));
  form->Button_ManulTrttClick();
  ::ClosePort();
  EXPECT_FALSE(PortHandle);
  EXPECT_EQ(Drain(500), text);
}

}  // namespace
}  // namespace orvtest
