// ORVCOM's control table: start values each box can show, in both languages.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "QmControls.h"

using namespace orvcom;

namespace {

// The list is kept by hand; a control that is not added here is not checked by the loop below.
constexpr QmCtl kAll[] = {QmCtl::ComboChnn,        QmCtl::ComboAirBaud,  QmCtl::ComboRadioSerBaud,
                          QmCtl::ComboRadioParity, QmCtl::EditModelVer,  QmCtl::EditID,
                          QmCtl::Speed_W,          QmCtl::FileWrite,     QmCtl::Check_AutoTrtt,
                          QmCtl::Comb_ComNo,       QmCtl::ComboBaudRate, QmCtl::ComboParity};

TEST(QmControlTable, BoxesHoldTheirStartValuesInBothLanguages) {
  std::set<std::string> names;
  for (QmCtl c : kAll) {
    if (!IsQmCombo(c)) {
      // Asking for the combo design of a control that is no combo is an error and must throw.
      EXPECT_THROW(QmCombo(c), std::logic_error);
      continue;
    }
    const QmComboDesign& d = QmCombo(c);
    EXPECT_TRUE(names.insert(d.name).second) << d.name;
    // English texts are either absent or one per item.
    EXPECT_TRUE(d.english.empty() || d.english.size() == d.items.size()) << d.name;
    EXPECT_GE(d.index, -1) << d.name;
    // The cast keeps the comparison signed; against an unsigned size, -1 would turn into a huge
    // number and fail.
    EXPECT_LT(d.index, static_cast<int>(d.items.size())) << d.name;
    // A design text is for a box that starts without a selection, so one with a start item must
    // have none.
    if (d.index >= 0) {
      EXPECT_EQ(d.text, "") << d.name;
    }
  }
  EXPECT_EQ(QmCombo(QmCtl::ComboParity).Items(true).front(), "N");
  EXPECT_EQ(QmCombo(QmCtl::ComboParity).Items(false).front(), "无");
}

TEST(QmControlTable, WritingWaitsForARead) {
  EXPECT_FALSE(QmStartsEnabled(QmCtl::Speed_W));
  EXPECT_FALSE(QmStartsEnabled(QmCtl::FileWrite));
  // The air rate box stays off until a read reply from a suitable model enables it.
  EXPECT_FALSE(QmStartsEnabled(QmCtl::ComboAirBaud));
  EXPECT_TRUE(QmStartsEnabled(QmCtl::ComboChnn));
  EXPECT_TRUE(QmStartsEnabled(QmCtl::EditID));
}

}  // namespace
