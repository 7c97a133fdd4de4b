// The main window's controls as the engine, the window, radioctl and the
// test doubles know them: each name once, and what each combo box, edit and
// caption holds when the window opens. Names are the windows' objectNames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace radiocfg::ctl {

// ---- top bar: the PC's port and line ----
inline constexpr char kPort[] = "ComboBox1";
inline constexpr char kPortBaud[] = "ComboBox2";
inline constexpr char kPortParity[] = "ComboBox5";
inline constexpr char kPortDataBits[] = "ComboBox6";
inline constexpr char kPortStopBits[] = "ComboBox7";
inline constexpr char kPortLamp[] = "U_Status";
inline constexpr char kOpenButton[] = "Button1";
inline constexpr char kFindButton[] = "Button7";

// ---- parameter page ----
inline constexpr char kPages[] = "PageControl1";
inline constexpr char kChannel[] = "ComboBox3";
inline constexpr char kVersion[] = "Edit3";
inline constexpr char kAddress[] = "Edit2";
inline constexpr char kRssi[] = "Edit1";
inline constexpr char kRadioBaud[] = "ComboBox4";
inline constexpr char kRadioParity[] = "ComboBox8";
inline constexpr char kAirRate[] = "ComboBox9";
inline constexpr char kPower[] = "ComboBox12";
inline constexpr char kVox[] = "ComboBox10";
inline constexpr char kSquelch[] = "ComboBox11";
inline constexpr char kHoldTime[] = "Edit5";
inline constexpr char kReadParams[] = "Button2";
inline constexpr char kWriteParams[] = "Button3";
inline constexpr char kReadChannels[] = "Button5";
inline constexpr char kWriteChannels[] = "Button4";
// Channel k (1 to 8): transmit and receive frequency.
std::string TxFrequency(int k);
std::string RxFrequency(int k);

// ---- status line and log ----
inline constexpr char kStatus[] = "StatusBar1";
inline constexpr char kLog[] = "Memo1";

// ---- production page ----
inline constexpr char kTestEnter[] = "Button6";
inline constexpr char kTestLeave[] = "Button20";
inline constexpr char kTestLamp[] = "Shape1";
inline constexpr char kTxStop[] = "Button11";
inline constexpr int kSliders = 7;
inline constexpr int kTestPoints = 5;
inline constexpr int kLevelRows = 4;
// Slider n (1 to 7), its caption and the label that shows its value.
std::string Slider(int n);
std::string SliderCaption(int n);
std::string SliderValue(int n);
// The highest position of slider n.
int SliderMax(int n);
// Test point n (1 to 5).
std::string TestPoint(int n);
// Transmit test button n (1 to 4; the fourth ends the test).
std::string TxTest(int n);
// Level row r (1 to 4): its edit, read and write buttons.
std::string LevelEdit(int r);
std::string LevelRead(int r);
std::string LevelWrite(int r);

// ---- captions ----
// The open button's caption while the port is closed (the window's start
// text) and while it is open.
inline constexpr char kOpenCaption[] = "打开";
inline constexpr char kCloseCaption[] = "关闭";

// ---- start values ----
struct ComboDesign {
  const char* name;
  std::vector<std::string> items;
  int index;         // selected at start, -1 for none
  std::string text;  // what a box without selection shows
  bool enabled = true;
};
// Every combo box of the window, in the order the window makes them.
const std::vector<ComboDesign>& Combos();
// The combo box of that name; throws for a name that is none.
const ComboDesign& ComboOf(std::string_view name);

// Edits and captions the engine reads or fills, with their text at start.
struct TextDesign {
  std::string name;
  std::string text;
  bool enabled = true;
};
const std::vector<TextDesign>& Texts();
// The edit or caption of that name; throws for a name that is none.
const TextDesign& TextOf(std::string_view name);
// Controls other than the above that start disabled.
const std::vector<std::string>& StartDisabled();

}  // namespace radiocfg::ctl
