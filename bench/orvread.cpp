// ORVCOM's connect and read ("读参数") with real 10 ms QTimers against
// `radiosim orv` at 9600 baud on a pty, through the command layer with a
// plain view in place of the windows. Prints, per run, the wall time from
// the start of the exchange to its outcome and the bytes on the line.
//   bench_orvread --radiosim PATH [--runs N] [--delay MS] [--sim-log FILE]
//                 [--via pty|rfc2217|rfc2217+tls]
// With --via rfc2217 the radio's pty is served by ser2net on 127.0.0.1 and
// the read goes through it (COM1 names the server, the pty is COM2).
// MS is the radio's reply delay (radiosim --delay), which stands in for the
// line time that a pty does not have. Without it a reply can come back before
// the program has dropped what was waiting when it sent the request.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "LanguageFlag.h"
#include "QmControls.h"
#include "Qmcmd.h"
#include "port_directory.h"
#include "qt_scheduler.h"
#include "sim_radio.h"

using namespace orvcom;

namespace {

// A line that counts what passes it.
class CountingLine final : public serialcomm::SerialLine {
 public:
  CountingLine(std::unique_ptr<serialcomm::SerialLine> line, long& bytes, int& writes)
      : line_(std::move(line)), bytes_(bytes), writes_(writes) {}
  bool IsOpen() const override { return line_->IsOpen(); }
  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError* err) override {
    return line_->GetLineState(out, err);
  }
  bool SetLineState(const serialcomm::LineState& s, serialcomm::SerialError* err) override {
    return line_->SetLineState(s, err);
  }
  serialcomm::PortStatus Status() override { return line_->Status(); }
  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    const std::size_t n = line_->Read(buf, k);
    bytes_ += static_cast<long>(n);
    return n;
  }
  bool Write(const std::uint8_t* data, std::size_t n, serialcomm::SerialError* err) override {
    bytes_ += static_cast<long>(n);
    ++writes_;
    return line_->Write(data, n, err);
  }
  void Purge(serialcomm::Purge what) override { line_->Purge(what); }
  int WaitReadable(int timeoutMs) override { return line_->WaitReadable(timeoutMs); }
  void Close() override { line_->Close(); }
  int PollFd() const override { return line_->PollFd(); }

 private:
  std::unique_ptr<serialcomm::SerialLine> line_;
  long& bytes_;
  int& writes_;
};

class CountingOpener final : public serialcomm::PortOpener {
 public:
  std::unique_ptr<serialcomm::SerialLine> Open(int n, serialcomm::SerialError* err) override {
    auto line = real_.Open(n, err);
    if (!line) return nullptr;
    return std::make_unique<CountingLine>(std::move(line), bytes, writes);
  }
  long bytes = 0;
  int writes = 0;

 private:
  serialcomm::DirectoryPortOpener real_{serialcomm::PortDirectory()};
};

struct Combo {
  std::vector<std::string> items;
  int index = -1;
  std::string text;
};

// The controls the exchanges touch, with the main window's start values (in
// English, from ORVCOM's control table); the
// exchange timers are real QTimers.
class BenchView final : public QmcmdView {
 public:
  BenchView() {
    for (QmCtl c :
         {QmCtl::ComboChnn, QmCtl::ComboAirBaud, QmCtl::ComboRadioSerBaud, QmCtl::ComboRadioParity,
          QmCtl::Comb_ComNo, QmCtl::ComboBaudRate, QmCtl::ComboParity}) {
      const QmComboDesign& d = QmCombo(c);
      combos_[c] = Combo{d.Items(true), d.index, d.text};
    }
    for (int panel = 0; panel < kQmPanels; ++panel)
      panels_.push_back(QmStartPanelText(panel, true));
    send_.setInterval(10);
    recv_.setInterval(10);
    QObject::connect(&send_, &QTimer::timeout, [] { OnSendTick(); });
    QObject::connect(&recv_, &QTimer::timeout, [] { OnRecvTick(); });
  }

  int ItemIndex(QmCtl c) override { return combos_.at(c).index; }
  void SetItemIndex(QmCtl c, int index) override {
    Combo& box = combos_.at(c);
    box.index = index >= 0 && index < static_cast<int>(box.items.size()) ? index : -1;
  }
  std::string Text(QmCtl c) override {
    auto it = combos_.find(c);
    if (it != combos_.end())
      return it->second.index >= 0 ? it->second.items[it->second.index] : it->second.text;
    return texts_[c];
  }
  void SetText(QmCtl c, const std::string& text) override { texts_[c] = text; }
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer t, bool on) override {
    QTimer* timer = t == QmTimer::Timer_SdCmd    ? &send_
                    : t == QmTimer::Timer_RecCmd ? &recv_
                                                 : nullptr;
    if (!timer) return;
    if (on && !timer->isActive()) timer->start();
    if (!on) timer->stop();
  }
  std::string PanelText(int panel) override { return panels_.at(panel); }
  void SetPanelText(int panel, const std::string& text) override { panels_.at(panel) = text; }
  void ShowInfo(const std::string& text) override { Outcome(text); }
  void ShowPlainBox(const std::string& text, const std::string&) override { Outcome(text); }
  bool AskRetryCancel(const std::string& text, const std::string&) override {
    Outcome(text);
    return false;
  }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override {}
  void ProgressClose() override {}
  void RestartExchangeTimers() override {
    send_.start();
    recv_.start();
  }

  std::string outcome;

 private:
  void Outcome(const std::string& text) {
    outcome = text;
    QCoreApplication::exit(0);
  }
  std::map<QmCtl, Combo> combos_;
  std::map<QmCtl, std::string> texts_;
  std::vector<std::string> panels_;
  QTimer send_, recv_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string delay = "16";
  std::string simLog = "/dev/null";
  const benchnet::ReadArgs args =
      benchnet::ParseReadArgs(argc, argv, [&](const char* option, const char* value) {
        if (!std::strcmp(option, "--delay")) delay = value;
        if (!std::strcmp(option, "--sim-log")) simLog = value;
      });
  const std::string& via = args.via;
  if (args.radiosim.empty()) {
    std::fprintf(stderr,
                 "usage: bench_orvread --radiosim PATH [--runs N] [--delay MS] [--sim-log FILE]\n");
    return 2;
  }
  benchnet::SimulatedRadio radio(args.radiosim,
                                 {"orv", "--baud", "9600", "--delay", delay, "--log"}, via, simLog,
                                 "bench_orvread");

  QCoreApplication app(argc, argv);
  LanguageFlag = 1;
  BenchView view;
  CountingOpener opener;
  SetQmcmdView(&view);
  SetQmcmdScheduler(&qtglue::EventLoopScheduler());
  ComPortOpener = &opener;
  int status = 0;
  for (int run = 0; run < args.runs; ++run) {
    opener.bytes = 0;
    opener.writes = 0;
    view.outcome.clear();
    QElapsedTimer clock;
    QTimer::singleShot(0, [&] {
      clock.start();
      BeginExchange(false);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    QCoreApplication::exec();
    guard.stop();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("outcome=\"%s\" wall_ms=%.1f bytes=%ld writes=%d delay_ms=%s via=%s\n",
                view.outcome.c_str(), ms, opener.bytes, opener.writes, delay.c_str(), via.c_str());
    std::fflush(stdout);
    if (view.outcome != "Read correct!") status = 1;
    ReleasePort();
    usleep(100000);
  }
  SetQmcmdScheduler(nullptr);
  SetQmcmdView(nullptr);
  ComPortOpener = nullptr;
  return status;
}
