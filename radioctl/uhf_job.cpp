// radiocfg's engine without its window: a model of the controls the engine
// reads and fills, the same serial link, and Timer1 every 500 ms.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "engine.h"
#include "event_loop.h"
#include "field_mapping.h"
#include "job.h"
#include "open_error_text.h"
#include "port_directory.h"
#include "tracing.h"

namespace radioctl {

namespace {

const std::vector<std::string> kBaudItems = {"600", "1200", "2400", "4800", "9600"};
const std::vector<std::string> kParityItems = {"N (无)", "O (奇)", "E (偶)"};

// The controls of radiocfg's main window that the engine uses, with the
// window's items and start values.
class ModelView final : public radiocfg::FormView {
 public:
  struct Control {
    std::string text;
    std::vector<std::string> items;
    int index = -1;
    bool enabled = true;
  };

  ModelView() {
    Combo("ComboBox1", {}, -1);
    Combo("ComboBox2", kBaudItems, 4);
    Combo("ComboBox5", kParityItems, 0);
    Combo("ComboBox6", {"4", "5", "6", "7", "8"}, 4);
    Combo("ComboBox7", {"1", "1.5", "2"}, 0);
    Combo("ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8"}, -1);
    Combo("ComboBox4", kBaudItems, 0);
    Combo("ComboBox8", kParityItems, 0);
    Combo("ComboBox9", {"1200", "2400"}, 0);
    Combo("ComboBox12", {"默认", "高", "中", "低"}, -1);
    Combo("ComboBox10", {"无", "1档", "2档"}, 0);
    Combo("ComboBox11", {"1档", "2档"}, 0);
    controls_["Edit2"].text = "1";
    controls_["Edit5"].text = "0";
    controls_["Button1"].text = "打开";
  }

  // Every status text since the last ClearStatuses, in order.
  std::vector<std::string> statuses;
  std::vector<std::string> messages;  // message boxes
  std::set<std::string> touched;      // controls the engine filled since Untouch

  void ClearStatuses() { statuses.clear(); }
  void Untouch() { touched.clear(); }
  bool Touched(const std::string& c) const { return touched.count(c) > 0; }

  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void AppendLog(const std::string&) override {}
  void ClearLog() override {}
  int LogLineCount() const override { return 0; }
  void ScrollLogToEnd() override {}

  std::string Text(std::string_view c) const override {
    auto it = controls_.find(std::string(c));
    return it == controls_.end() ? std::string() : it->second.text;
  }
  void SetText(std::string_view c, const std::string& text) override {
    controls_[std::string(c)].text = text;
    touched.insert(std::string(c));
  }
  int ItemIndex(std::string_view c) const override {
    auto it = controls_.find(std::string(c));
    return it == controls_.end() ? -1 : it->second.index;
  }
  void SetItemIndex(std::string_view c, int index) override {
    Control& ctl = controls_[std::string(c)];
    // An index beyond the items leaves no selection, as in the window.
    ctl.index = index >= 0 && index < static_cast<int>(ctl.items.size()) ? index : -1;
    ctl.text = ctl.index >= 0 ? ctl.items[static_cast<std::size_t>(ctl.index)] : std::string();
    touched.insert(std::string(c));
  }
  int ItemCount(std::string_view c) const override {
    auto it = controls_.find(std::string(c));
    return it == controls_.end() ? 0 : static_cast<int>(it->second.items.size());
  }
  void SetEnabled(std::string_view c, bool enabled) override {
    controls_[std::string(c)].enabled = enabled;
  }
  bool IsEnabled(std::string_view c) const override {
    auto it = controls_.find(std::string(c));
    return it == controls_.end() || it->second.enabled;
  }
  int Position(std::string_view) const override { return 0; }
  void SetPosition(std::string_view, int) override {}
  void SetColor(std::string_view, const std::string&) override {}
  void Repaint(std::string_view) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  void Combo(const std::string& name, std::vector<std::string> items, int index) {
    Control& c = controls_[name];
    c.items = std::move(items);
    c.index = index;
    c.text = index >= 0 ? c.items[static_cast<std::size_t>(index)] : std::string();
  }
  std::map<std::string, Control> controls_;
};

// Texts of the engine that mean the radio said no.
bool IsRefusal(const std::string& s) {
  return s == "操作失败" || s == "写VOX失败" || s == "写功率失败" || s == "读功率失败";
}
// The engine's status for an operation that heard no reply at all.
bool IsNoAnswer(const std::string& s) {
  return s.rfind("未收到电台应答", 0) == 0;
}
bool IsAcceptance(const std::string& s) {
  return s == "操作成功" || s == "写VOX成功" || s == "写功率成功";
}

struct Failure {
  int code;
  std::string message;
};

// The parameter fields the read fills, with the reply each comes from.
struct ParamField {
  const char* control;
  const char* name;
};
const ParamField kParamFields[] = {
    {"ComboBox3", "channel"}, {"Edit2", "address"}, {"Edit1", "RSSI"},    {"ComboBox9", "air rate"},
    {"ComboBox12", "power"},  {"Edit5", "VOX"},     {"Edit3", "version"},
};

class UhfRun {
 public:
  UhfRun(const JobRequest& req, JobSink& sink)
      : req_(req),
        sink_(sink),
        directory_(serialcomm::PortDirectory()),
        opener_(directory_, req.portName, sink, req.start),
        link_(view_, opener_, true),
        engine_(view_, link_) {}

  JobResult Run();

 private:
  struct Phase {
    std::string name;
    int ticks;                    // for the progress bar
    std::function<void()> start;  // a button, as the user presses it
    std::function<bool()> busy;   // still running
    std::function<void()> check;  // throws Failure
  };

  void Tick();
  void Fail(int code, const std::string& message) { throw Failure{code, message}; }
  void StartReadParams();
  void CheckNoAnswer();
  void CheckReadParams();
  void CheckReadChannels();
  void LoadParams(const UhfParams& p);
  void LoadChannels(const std::array<UhfChannel, 8>& ch);
  void CheckWrite(const char* what, int replies);
  UhfParams ParamsShown() const;
  std::array<UhfChannel, 8> ChannelsShown() const;
  void CheckPort();

  const JobRequest& req_;
  JobSink& sink_;
  serialcomm::DirectoryPortOpener directory_;
  TracingOpener opener_;
  ModelView view_;
  radiocfg::SerialLink link_;
  radiocfg::Engine engine_;
  EventLoop loop_;

  std::vector<Phase> phases_;
  std::size_t current_ = 0;
  bool started_ = false;
  int settle_ = 0;
  int ticksDone_ = 0;
  int ticksTotal_ = 0;
  std::optional<Failure> failure_;
  bool done_ = false;
};

void UhfRun::CheckPort() {
  if (link_.IsOpen()) return;
  std::string last = view_.statuses.empty() ? "" : view_.statuses.back();
  Fail(kExitPort, req_.portName + ": " + (last.empty() ? radiocfg::Engine::kLineLost : last));
}

void UhfRun::StartReadParams() {
  // Fields are emptied first, so that a reply that never came shows as missing.
  for (const auto& f : kParamFields) view_.SetText(f.control, "");
  view_.SetItemIndex("ComboBox9", -1);
  view_.SetItemIndex("ComboBox12", -1);
  view_.SetItemIndex("ComboBox10", -1);
  view_.SetItemIndex("ComboBox11", -1);
  view_.Untouch();
  view_.ClearStatuses();
  engine_.Button2Click();
}

void UhfRun::CheckNoAnswer() {
  for (const auto& s : view_.statuses)
    if (IsNoAnswer(s))
      Fail(kExitNoAnswer, req_.portName + ": no answer from the radio (" + s + ")");
}

void UhfRun::CheckReadParams() {
  CheckPort();
  CheckNoAnswer();
  for (const auto& s : view_.statuses)
    if (IsRefusal(s)) Fail(kExitRefused, req_.portName + ": the radio refused a read: " + s);
  std::string missing;
  int got = 0;
  for (const auto& f : kParamFields) {
    if (view_.Touched(f.control)) {
      ++got;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(f.name);
    }
  }
  if (got == 0) Fail(kExitNoAnswer, req_.portName + ": no answer from the radio (读参数)");
  if (!missing.empty())
    Fail(kExitNoAnswer, req_.portName + ": no reply for " + missing + " (读参数)");
}

void UhfRun::CheckReadChannels() {
  CheckPort();
  CheckNoAnswer();
  std::string missing;
  int got = 0;
  for (int i = 0; i < 16; ++i) {
    if (!view_.Text(radiocfg::FreqEditName(i)).empty()) {
      ++got;
    } else if (i % 2 == 0) {
      missing += (missing.empty() ? "" : ", ") + std::to_string(i / 2 + 1);
    }
  }
  if (got == 0) Fail(kExitNoAnswer, req_.portName + ": no answer from the radio (读频率)");
  if (!missing.empty())
    Fail(kExitNoAnswer, req_.portName + ": no reply for channel " + missing + " (读频率)");
}

void UhfRun::LoadParams(const UhfParams& p) {
  view_.SetText("ComboBox3", std::to_string(p.channel));
  if (p.address) view_.SetText("Edit2", std::to_string(*p.address));
  view_.SetItemIndex("ComboBox9", p.airRate == 2400 ? 1 : 0);
  view_.SetItemIndex("ComboBox12", p.power);
  view_.SetItemIndex("ComboBox10", p.vox);
  view_.SetItemIndex("ComboBox11", p.squelch - 1);
  view_.SetText("Edit5", std::to_string(p.holdTime));
  const auto b = std::find(kUhfBauds.begin(), kUhfBauds.end(), p.serialBaud);
  view_.SetItemIndex("ComboBox4", static_cast<int>(b - kUhfBauds.begin()));
  view_.SetItemIndex("ComboBox8", p.serialParity);
}

void UhfRun::LoadChannels(const std::array<UhfChannel, 8>& ch) {
  for (int k = 0; k < 8; ++k) {
    view_.SetText(radiocfg::FreqEditName(2 * k), TxText(ch[static_cast<std::size_t>(k)].txCode));
    view_.SetText(radiocfg::FreqEditName(2 * k + 1),
                  RxText(ch[static_cast<std::size_t>(k)].rxCode));
  }
}

void UhfRun::CheckWrite(const char* what, int replies) {
  CheckPort();
  CheckNoAnswer();
  int accepted = 0;
  for (const auto& s : view_.statuses) {
    if (IsRefusal(s)) Fail(kExitRefused, req_.portName + ": the radio refused the write: " + s);
    if (IsAcceptance(s)) ++accepted;
    // The engine stops a write whose field holds no number.
    if (s.find("已停止") != std::string::npos) Fail(kExitUsage, req_.portName + ": " + s);
  }
  if (accepted == 0)
    Fail(kExitNoAnswer, req_.portName + ": no answer from the radio (" + what + ")");
  (void)replies;
}

UhfParams UhfRun::ParamsShown() const {
  UhfParams p;
  long v = 0;
  p.channel = radiocfg::ParseTextValue(view_.Text("ComboBox3"), v) ? static_cast<int>(v) : 0;
  if (radiocfg::ParseTextValue(view_.Text("Edit2"), v)) p.address = v;
  p.airRate = view_.ItemIndex("ComboBox9") == 1 ? 2400 : 1200;
  p.power = view_.ItemIndex("ComboBox12");
  p.vox = view_.ItemIndex("ComboBox10");
  p.squelch = view_.ItemIndex("ComboBox11") + 1;
  p.holdTime = radiocfg::ParseTextValue(view_.Text("Edit5"), v) ? static_cast<int>(v) : -1;
  const int b = view_.ItemIndex("ComboBox4");
  p.serialBaud = b >= 0 && b < 5 ? kUhfBauds[static_cast<std::size_t>(b)] : 0;
  p.serialParity = view_.ItemIndex("ComboBox8");
  return p;
}

std::array<UhfChannel, 8> UhfRun::ChannelsShown() const {
  std::array<UhfChannel, 8> ch{};
  for (int k = 0; k < 8; ++k) {
    long tx = 0, rx = 0;
    radiocfg::FrequencyCode(view_.Text(radiocfg::FreqEditName(2 * k)), false, tx);
    radiocfg::FrequencyCode(view_.Text(radiocfg::FreqEditName(2 * k + 1)), true, rx);
    ch[static_cast<std::size_t>(k)] = {static_cast<unsigned>(tx), static_cast<unsigned>(rx)};
  }
  return ch;
}

// One Timer1 tick: the engine first, as the window's timer runs it, then the
// next button when the previous operation has finished and its last reply
// has had one tick to arrive.
void UhfRun::Tick() {
  try {
    try {
      engine_.Timer1Timer();
    } catch (const radiocfg::SerialFailure& e) {
      Fail(kExitPort, req_.portName + ": " + e.what());
    }
    CheckPort();
    if (current_ >= phases_.size()) {
      done_ = true;
      loop_.Quit();
      return;
    }
    Phase& p = phases_[current_];
    if (!started_) {
      p.start();
      started_ = true;
      settle_ = 0;
      sink_.Progress(ticksDone_, ticksTotal_, p.name);
      return;
    }
    if (p.busy()) {
      sink_.Progress(++ticksDone_ < ticksTotal_ ? ticksDone_ : ticksTotal_ - 1, ticksTotal_,
                     p.name);
      return;
    }
    if (settle_++ < 1) return;
    p.check();
    ++current_;
    started_ = false;
    int before = 0;
    for (std::size_t i = 0; i < current_; ++i) before += phases_[i].ticks;
    ticksDone_ = before;
    if (current_ >= phases_.size()) {
      done_ = true;
      loop_.Quit();
    }
  } catch (const Failure& f) {
    failure_ = f;
    loop_.Quit();
  }
}

JobResult UhfRun::Run() {
  JobResult result;
  // The top bar, then "打开", as the user opens the port.
  view_.SetText("ComboBox1", req_.portName);
  if (req_.baud) {
    const auto b = std::find(kUhfBauds.begin(), kUhfBauds.end(), *req_.baud);
    view_.SetItemIndex("ComboBox2", static_cast<int>(b - kUhfBauds.begin()));
  }
  if (req_.parity) view_.SetItemIndex("ComboBox5", *req_.parity);
  link_.SetNotify([this](int port) { loop_.Post(port); });
  loop_.SetPostHandler([this](int port) { engine_.OnCommReceive(port); });
  link_.Button1Click();
  if (!link_.IsOpen()) {
    result.exitCode = kExitPort;
    const std::string status = view_.statuses.empty() ? "" : view_.statuses.back();
    result.message = req_.portName + ": " + status +
                     (link_.lastOpenError().empty() ? "" : " " + link_.lastOpenError());
    for (const auto& m : view_.messages) result.message += " " + m;
    return result;
  }

  const bool search = !req_.baud && !req_.parity;
  if (search || req_.command == Command::Find) {
    phases_.push_back(
        {"查找电台", 16, [this] { engine_.Button7Click(); }, [this] { return engine_.FindActive; },
         [this] {
           if (!engine_.RadioFound)
             Fail(kExitNoAnswer, req_.portName + ": no answer from the radio (" +
                                     (view_.statuses.empty() ? "" : view_.statuses.back()) + ")");
         }});
  }
  auto readParams = Phase{"读参数", 8, [this] { StartReadParams(); },
                          [this] { return engine_.CurrentOp != 0; }, [this] { CheckReadParams(); }};
  auto readChannels =
      Phase{"读频率", 9,
            [this] {
              view_.ClearStatuses();
              engine_.Button5Click();
            },
            [this] { return engine_.CurrentOp != 0; }, [this] { CheckReadChannels(); }};
  const RadioConfig& file = req_.config;
  if (req_.command == Command::Read) {
    phases_.push_back(readParams);
    phases_.push_back(readChannels);
  } else if (req_.command == Command::Write) {
    // Without an address in the file each radio keeps its own: it is read
    // first, as the window shows it before a write.
    if (file.uhfParams && !file.uhfParams->address) phases_.push_back(readParams);
    if (file.uhfParams) {
      phases_.push_back({"写参数", 8,
                         [this] {
                           LoadParams(*req_.config.uhfParams);
                           view_.ClearStatuses();
                           engine_.Button3Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite("写参数", 6); }});
    }
    if (file.uhfChannels) {
      phases_.push_back({"写频率", 9,
                         [this] {
                           LoadChannels(*req_.config.uhfChannels);
                           view_.ClearStatuses();
                           engine_.Button4Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite("写频率", 8); }});
    }
    if (file.uhfParams) phases_.push_back(readParams);
    if (file.uhfChannels) phases_.push_back(readChannels);
  }
  for (const auto& p : phases_) ticksTotal_ += p.ticks;
  sink_.Progress(0, ticksTotal_, phases_.empty() ? "" : phases_.front().name);

  loop_.AddTimer(
      500, [this] { Tick(); }, true);
  loop_.Run();
  link_.Close(500);

  if (failure_) {
    result.exitCode = failure_->code;
    result.message = failure_->message;
    return result;
  }
  sink_.Progress(ticksTotal_, ticksTotal_, "");
  // The line settings the radio answers at, as the top bar shows them.
  result.baud = kUhfBauds[static_cast<std::size_t>(std::max(0, view_.ItemIndex("ComboBox2")))];
  result.parity = std::max(0, view_.ItemIndex("ComboBox5"));
  const std::string line = LineText(result.baud, result.parity);
  if (req_.command == Command::Find) {
    result.message = req_.portName + ": radio found at " + line;
    return result;
  }
  if (req_.command == Command::Read) {
    RadioConfig values;
    values.radio = Radio::Uhf;
    values.uhfParams = ParamsShown();
    values.uhfChannels = ChannelsShown();
    result.values = values;
    result.info = "version " + view_.Text("Edit3");
    result.rssi = view_.Text("Edit1");
    result.message = req_.portName + ": read at " + line;
    return result;
  }
  // Write: the radio must now hold what the file says.
  std::string differ;
  if (file.uhfParams) {
    UhfParams want = *file.uhfParams;
    UhfParams have = ParamsShown();
    if (!want.address) have.address.reset();
    const auto cmp = [&](const char* name, long a, long b) {
      if (a != b) differ += std::string(differ.empty() ? "" : ", ") + name;
    };
    cmp("channel", want.channel, have.channel);
    cmp("address", want.address.value_or(0), have.address.value_or(0));
    cmp("air_rate", want.airRate, have.airRate);
    cmp("power", want.power, have.power);
    cmp("vox", want.vox, have.vox);
    cmp("squelch", want.squelch, have.squelch);
    cmp("hold_time", want.holdTime, have.holdTime);
    cmp("serial_baud", want.serialBaud, have.serialBaud);
    cmp("serial_parity", want.serialParity, have.serialParity);
  }
  if (file.uhfChannels) {
    const auto have = ChannelsShown();
    for (std::size_t k = 0; k < 8; ++k) {
      if ((*file.uhfChannels)[k].txCode != have[k].txCode)
        differ +=
            (differ.empty() ? "" : ", ") + std::string("channels.") + std::to_string(k + 1) + ".tx";
      if ((*file.uhfChannels)[k].rxCode != have[k].rxCode)
        differ +=
            (differ.empty() ? "" : ", ") + std::string("channels.") + std::to_string(k + 1) + ".rx";
    }
  }
  if (!differ.empty()) {
    result.exitCode = kExitRefused;
    result.message = req_.portName + ": verify failed, the radio holds other values for " + differ;
    return result;
  }
  result.message = req_.portName + ": written and verified at " + line;
  return result;
}

}  // namespace

JobResult RunUhfJob(const JobRequest& request, JobSink& sink) {
  UhfRun run(request, sink);
  return run.Run();
}

}  // namespace radioctl
