// radiocfg's control table: every control named once, and start values that
// each box can show.
#include "controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace {

namespace ctl = radiocfg::ctl;

TEST(ControlTable, NamesNoControlTwice) {
  std::set<std::string> names;
  auto add = [&names](const std::string& name) {
    EXPECT_TRUE(names.insert(name).second) << name << " named twice";
  };
  for (const auto& c : ctl::Combos()) add(c.name);
  for (const auto& t : ctl::Texts()) add(t.name);
  for (const char* c : {ctl::kPortLamp, ctl::kFindButton, ctl::kPages, ctl::kReadParams,
                        ctl::kWriteParams, ctl::kReadChannels, ctl::kWriteChannels, ctl::kStatus,
                        ctl::kLog, ctl::kTestEnter, ctl::kTestLeave, ctl::kTestLamp})
    add(c);
  for (int n = 1; n <= ctl::kSliders; ++n) {
    add(ctl::Slider(n));
    add(ctl::SliderCaption(n));
    add(ctl::SliderValue(n));
  }
  for (int n = 1; n <= ctl::kTestPoints; ++n) add(ctl::TestPoint(n));
  for (int n = 1; n <= 4; ++n) add(ctl::TxTest(n));
  for (int r = 1; r <= ctl::kLevelRows; ++r) {
    add(ctl::LevelEdit(r));
    add(ctl::LevelRead(r));
    add(ctl::LevelWrite(r));
  }
  // The last transmit test is the one that ends a test.
  EXPECT_EQ(ctl::kTxStop, ctl::TxTest(4));
}

TEST(ControlTable, StartValuesAreOnesTheBoxCanShow) {
  for (const auto& c : ctl::Combos()) {
    const int count = static_cast<int>(c.items.size());
    EXPECT_GE(c.index, -1) << c.name;
    EXPECT_LT(c.index, count) << c.name;
    // A selected box shows its item; one without selection a word of its list, or nothing.
    if (c.index >= 0 || c.items.empty()) {
      EXPECT_EQ(c.text, "") << c.name;
    } else {
      EXPECT_NE(std::find(c.items.begin(), c.items.end(), c.text), c.items.end()) << c.name;
    }
  }
  EXPECT_EQ(ctl::TextOf(ctl::kOpenButton).text, ctl::kOpenCaption);
}

TEST(ControlTable, LookupRefusesAControlOfAnotherKind) {
  EXPECT_EQ(ctl::ComboOf(ctl::kPower).items.size(), 4u);
  EXPECT_THROW(ctl::ComboOf(ctl::kHoldTime), std::logic_error);
  EXPECT_THROW(ctl::TextOf(ctl::kRadioBaud), std::logic_error);
}

}  // namespace
