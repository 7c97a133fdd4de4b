// radiocfg's and ORVCOM's windows in one program: both main windows are
// called TForm1, and each must still be built from its own code.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <cstring>

#include "Qm_srdo.h"
#include "Unit1.h"
#include "window_helpers.h"

namespace {

TEST(BothPrograms, EachMainWindowIsItsOwnClass) {
  windowtest::NoPortOpener opener;
  TForm1 radiocfgForm({windowtest::Port(1, "/dev/ttyUSB0")}, opener, false);
  orvcom::TForm1 orvcomForm(nullptr, orvcom::TForm1::LaterControls{});
  orvcomForm.MakeControls();

  EXPECT_STREQ(radiocfgForm.metaObject()->className(), "TForm1");
  EXPECT_STREQ(orvcomForm.metaObject()->className(), "orvcom::TForm1");
  // Each built its own controls: ORVCOM's terminal and read button, radiocfg
  // none of them.
  EXPECT_TRUE(orvcomForm.ControlsMade());
  EXPECT_NE(orvcomForm.Memo_Rec, nullptr);
  EXPECT_NE(orvcomForm.Speed_R, nullptr);
  EXPECT_EQ(radiocfgForm.findChild<QObject*>(QStringLiteral("Memo_Rec")), nullptr);
  EXPECT_NE(orvcomForm.findChild<QObject*>(QStringLiteral("Memo_Rec")), nullptr);
}

}  // namespace
