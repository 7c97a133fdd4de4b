// ORVCOM's reply checks on whatever the line delivers: the identify check,
// the four read-reply parsers and the write acknowledgement must read nothing
// outside the reply and keep the parameter record in range for the screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Qmcmd.h"

namespace {

// Enough of the windows for the parsers: panel texts and control texts.
class NullView final : public QmcmdView {
 public:
  int ItemIndex(QmCtl) override { return 0; }
  void SetItemIndex(QmCtl, int) override {}
  std::string Text(QmCtl) override { return {}; }
  void SetText(QmCtl, const std::string&) override {}
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer, bool) override {}
  std::string PanelText(int) override { return panel0; }
  void SetPanelText(int panel, const std::string& text) override {
    if (panel == 0) panel0 = text;
  }
  void ShowInfo(const std::string&) override {}
  void ShowPlainBox(const std::string&, const std::string&) override {}
  bool AskRetryCancel(const std::string&, const std::string&) override { return false; }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override {}
  void ProgressClose() override {}
  std::string panel0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullView view;
  SetQmcmdView(&view);
  // Exactly `size` bytes, so that ASan sees any read past the reply.
  const std::vector<std::uint8_t> reply(data, data + size);
  (void)CheckIdentifyReply(reply.data(), reply.size());
  (void)IsWriteAck(reply.data(), reply.size());
  // The receiver hands a reply to its parser only once the step's minimum
  // length is waiting.
  for (int step = 0; step < kReadSteps; ++step) {
    if (reply.size() >= static_cast<std::size_t>(ReadReplyMinimum[step]))
      (void)ParseReadReply(step, reply.data(), reply.size());
  }
  (void)ModelVersionText(RadioParams.Version);
  const std::string id = RadioIdToText(RadioParams.RadioId);
  // A nibble above 9 shows as two digits ("1" "10"), as the radio sends it.
  if (id.size() < 6 || id.size() > 12) __builtin_trap();
  for (char c : id)
    if (c < '0' || c > '9') __builtin_trap();
  return 0;
}
