// What a read saves: bursts and replies whose values may lie outside the
// windows' lists go through radiocfg's reply classifier and field mapping or
// ORVCOM's read parsers into the controls, and from there into a file. A
// value the lists have no place for must be reported, never saved; what is
// saved must read back as it was read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qmcmd.h"
#include "commands.h"
#include "config_file.h"
#include "engine.h"
#include "field_mapping.h"
#include "fuzz_input.h"
#include "radio_frame.h"
#include "read_values.h"
#include "serial_link.h"

using namespace orvcom;

namespace {

// Open hands back a null line for any port number, so the link in Uhf never gets a line and the
// replies reach the engine by direct calls.
class NoPort final : public serialcomm::PortOpener {
 public:
  std::unique_ptr<serialcomm::SerialLine> Open(int, serialcomm::SerialError*) override {
    return nullptr;
  }
};

// A frame 55 AA L cmd data... with its sum; values from the fuzzer.
std::vector<std::uint8_t> Reply(FuzzInput& in, std::uint8_t length, std::uint8_t command,
                                std::size_t dataBytes) {
  // The length byte is written as the caller gives it and is not worked out from dataBytes, so the
  // two must be chosen together.
  std::vector<std::uint8_t> f = {0x55, 0xAA, length, command};
  for (std::size_t i = 0; i < dataBytes; ++i) f.push_back(in.Byte());
  unsigned sum = 0;
  // The sum starts at index 2, leaving out 55 AA, and goes out high byte first. Length 3, command
  // 0x24 and one data byte 5 give 3 + 36 + 5 = 44, sent as 00 2C.
  for (std::size_t i = 2; i < f.size(); ++i) sum += f[i];
  f.push_back(static_cast<std::uint8_t>(sum >> 8));
  f.push_back(static_cast<std::uint8_t>(sum));
  return f;
}

// Applies replies in whatever order and number the input gives, so a field may be answered several
// times or not at all. The checks after the loop therefore look at the state the view ends in, not
// at single replies.
void Uhf(FuzzInput& in) {
  radioctl::ModelView view;
  NoPort noPort;
  radiocfg::SerialLink link(view, noPort, false);
  radiocfg::Engine engine(view, link);
  // Comes after the link and engine are built, so that the Touched checks below count what the
  // replies set and not what construction may have written.
  view.Untouch();
  struct Kind {
    std::uint8_t length, command;
    std::size_t data;
  };
  // Each row gives the length byte, the command and the number of data bytes that Reply draws from
  // the input.
  static const Kind kKinds[] = {{4, 0x30, 2}, {3, 0x28, 1}, {5, 0x26, 3}, {3, 0x24, 1},
                                {3, 0x5D, 2}, {3, 0x5F, 1}, {4, 0x12, 2}, {7, 0x22, 5}};
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    std::vector<std::uint8_t> block;
    if (op % 4 == 0) {  // a raw burst
      block.resize(in.Byte() % 32 + 1);
      for (auto& b : block) b = in.Byte();
    } else {
      // The low two bits of op choose between raw and framed, the next three choose the row. For
      // op 22, 22 % 4 is 2, so it is framed, and 22 >> 2 is 5, which takes the row with command
      // 0x5F.
      const Kind& k = kKinds[(op >> 2) % 8];
      block = Reply(in, k.length, k.command, k.data);
    }
    // ClassifyReply gets a block only after this check; a burst that fails it is dropped and the
    // loop goes on.
    if (block.size() > 2 && radioframe::IsValidBlock(block.data(), block.size()))
      engine.ApplyReply(radiocfg::ClassifyReply(block.data(), block.size()));
  }
  // A value that one of these four lists refused must also be found by UhfOutsideLists, or the
  // read would go on to save a field the window could not show.
  const auto outside = radioctl::UhfOutsideLists(view);
  for (const char* c : {"ComboBox9", "ComboBox10", "ComboBox11", "ComboBox12"})
    if (view.refused.count(c) && !outside) __builtin_trap();
  if (outside) return;  // the read ends here, nothing saved
  radioctl::RadioConfig values;
  values.radio = radioctl::Radio::Uhf;
  values.uhfParams = radioctl::ParamsShown(view);
  // Stays true only if replies set all five controls. A partial read may leave fields without a
  // value, so a problem reported for it is no failure.
  bool all = true;
  for (const char* c : {"ComboBox3", "Edit2", "ComboBox9", "ComboBox12", "Edit5"})
    all = all && view.Touched(c);
  // Every field answered and none outside the lists: the file holds them.
  if (all && radioctl::SavedFileProblem(values)) __builtin_trap();
  std::array<radioctl::UhfChannel, 8> ch{};
  for (int k = 0; k < 8; ++k) {
    // Both codes start at 0 because the result of FrequencyCode is not looked at. Channel k takes
    // its transmit text from edit 2k and its receive text from edit 2k + 1, so k = 3 reads edits 6
    // and 7.
    long tx = 0, rx = 0;
    radiocfg::FrequencyCode(view.Text(radiocfg::FreqEditName(2 * k)), false, tx);
    radiocfg::FrequencyCode(view.Text(radiocfg::FreqEditName(2 * k + 1)), true, rx);
    ch[static_cast<std::size_t>(k)] = {static_cast<unsigned>(tx), static_cast<unsigned>(rx)};
  }
  // Set after the parameter check above, so that check judges the parameters without the
  // frequencies.
  values.uhfChannels = ch;
  (void)radioctl::SavedFileProblem(values);  // frequencies may be refused, never crash
}

class OrvView final : public QmcmdView {
 public:
  int ItemIndex(QmCtl c) override { return index_[static_cast<int>(c)]; }
  void SetItemIndex(QmCtl c, int index) override {
    // Mimics a list's limits: an index outside it is stored as -1. ComboChnn keeps 31 but turns 32
    // into -1. Controls without a list here get a limit too high to matter.
    const int count = c == QmCtl::ComboChnn           ? 32
                      : c == QmCtl::ComboAirBaud      ? 5
                      : c == QmCtl::ComboRadioSerBaud ? 6
                      : c == QmCtl::ComboRadioParity  ? 3
                                                      : 1 << 20;
    index_[static_cast<int>(c)] = index >= 0 && index < count ? index : -1;
  }
  std::string Text(QmCtl c) override { return text_[static_cast<int>(c)]; }
  void SetText(QmCtl c, const std::string& text) override { text_[static_cast<int>(c)] = text; }
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer, bool) override {}
  std::string PanelText(int) override { return panel0_; }
  void SetPanelText(int panel, const std::string& text) override {
    // One text is kept, for panel 0; PanelText returns it whatever panel is asked for.
    if (panel == 0) panel0_ = text;
  }
  void ShowInfo(const std::string&) override {}
  void ShowPlainBox(const std::string&, const std::string&) override {}
  bool AskRetryCancel(const std::string&, const std::string&) override { return false; }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override {}
  void ProgressClose() override {}

 private:
  std::map<int, int> index_;
  std::map<int, std::string> text_;
  std::string panel0_;
};

// Runs the read steps in order against ORVCOM's global state, which is reset before and after so
// that no input sees what an earlier one left.
void Orv(FuzzInput& in) {
  OrvView view;
  ResetQmcmdState();
  SetQmcmdView(&view);
  BaudIndex = in.Byte() % 6;
  ParityIndex = in.Byte() % 3;
  // These three tables are indexed by the read step and hold four entries each, so kReadSteps must
  // not grow past four without new rows.
  static const std::uint8_t kLength[] = {4, 3, 3, 5};
  static const std::uint8_t kCode[] = {0x27, 0x23, 0x24, 0x26};
  static const std::size_t kData[] = {2, 1, 1, 3};
  bool ok = true;
  for (int step = 0; step < kReadSteps; ++step) {
    std::vector<std::uint8_t> reply;
    if (in.Byte() % 8 == 0) {  // a raw burst
      reply.resize(in.Byte() % 16 + 1);
      for (auto& b : reply) b = in.Byte();
    } else {
      reply = Reply(in, kLength[step], kCode[step], kData[step]);
    }
    // The size is compared first, so ParseReadReply is not called on a reply below the step's
    // minimum. A failed step does not end the loop; later steps still run, but nothing is shown or
    // saved.
    if (reply.size() < static_cast<std::size_t>(ReadReplyMinimum[step]) ||
        !ParseReadReply(step, reply.data(), reply.size()))
      ok = false;
  }
  if (ok) {
    ShowRadioParams();
    if (!radioctl::OrvOutsideLists(RadioParamsSent)) {
      radioctl::OrvParams p;
      // The list counts from 0 and the file from 1, so index 0 is saved as channel 1.
      p.channel = view.ItemIndex(QmCtl::ComboChnn) + 1;
      p.airRateIndex = view.ItemIndex(QmCtl::ComboAirBaud);
      p.serialBaudIndex = view.ItemIndex(QmCtl::ComboRadioSerBaud);
      p.serialParity = view.ItemIndex(QmCtl::ComboRadioParity);
      p.radioId = view.Text(QmCtl::EditID);
      radioctl::RadioConfig values;
      values.radio = radioctl::Radio::Orv;
      values.orvParams = p;
      // Inside the lists, the window shows what the radio sent and the
      // file holds it.
      if (radioctl::SavedFileProblem(values)) __builtin_trap();
    }
  }
  // The view lives on this function's stack, so the global pointer to it must be cleared before
  // returning.
  SetQmcmdView(nullptr);
  ResetQmcmdState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  // The first byte's parity picks the radio family; the rest of the input feeds that path.
  if (in.Byte() % 2 == 0) {
    Uhf(in);
  } else {
    Orv(in);
  }
  return 0;
}
