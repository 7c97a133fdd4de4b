// radiocfg's engine without its window: a model of the controls the engine
// reads and fills, the same serial link, and Timer1 every 500 ms.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "controls.h"
#include "engine.h"
#include "event_loop.h"
#include "field_mapping.h"
#include "job.h"
#include "open_error_text.h"
#include "port_directory.h"
#include "read_values.h"
#include "tracing.h"

namespace radioctl {

namespace {

namespace ctl = radiocfg::ctl;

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
    {ctl::kChannel, "channel"},  {ctl::kAddress, "address"}, {ctl::kRssi, "RSSI"},
    {ctl::kAirRate, "air rate"}, {ctl::kPower, "power"},     {ctl::kHoldTime, "VOX"},
    {ctl::kVersion, "version"},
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
  [[noreturn]] void Fail(int code, const std::string& message) { throw Failure{code, message}; }
  void StartReadParams();
  void CheckNoAnswer();
  [[noreturn]] void FailNoAnswer(const std::string& what);
  void CheckReadParams();
  void CheckReadChannels();
  void LoadParams(const UhfParams& p);
  void LoadChannels(const std::array<UhfChannel, 8>& ch);
  void CheckWrite(std::uint8_t op);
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
  Fail(kExitPort, req_.portName + ": the port went away");
}

void UhfRun::StartReadParams() {
  // Fields are emptied first, so that a reply that never came shows as missing.
  for (const auto& f : kParamFields) view_.SetText(f.control, "");
  view_.SetItemIndex(ctl::kAirRate, -1);
  view_.SetItemIndex(ctl::kPower, -1);
  view_.SetItemIndex(ctl::kVox, -1);
  view_.SetItemIndex(ctl::kSquelch, -1);
  view_.Untouch();
  view_.ClearStatuses();
  engine_.Button2Click();
}

void UhfRun::CheckNoAnswer() {
  if (engine_.LastOutcome == radiocfg::Engine::Outcome::NoAnswer) FailNoAnswer("");
}

void UhfRun::FailNoAnswer(const std::string& what) {
  // A line setting given on the command line may be the radio's wrong one.
  const std::string hint =
      req_.baud || req_.parity ? "; leave out --baud and --parity to search" : "";
  Fail(kExitNoAnswer, req_.portName + ": no " + (what.empty() ? "answer from the radio" : what) +
                          " (" + phases_[current_].name + ")" + hint);
}

// The file's keys of the write steps the radio refused.
std::string RefusedKeys(std::uint8_t op, std::uint32_t steps) {
  static const char* const kParamKeys[] = {"",
                                           "channel",
                                           "address",
                                           "air_rate",
                                           "power",
                                           "vox, squelch, hold_time",
                                           "serial_baud, serial_parity"};
  std::string keys;
  for (int step = 1; step < 32; ++step) {
    if (!(steps & (1u << step))) continue;
    std::string key;
    if (op == radiocfg::Engine::OpWriteChannels && step <= 8)
      key = "channels." + std::to_string(step);
    else if (op == radiocfg::Engine::OpWriteParams && step <= 6)
      key = kParamKeys[step];
    if (!key.empty()) keys += (keys.empty() ? "" : ", ") + key;
  }
  return keys;
}

void UhfRun::CheckReadParams() {
  CheckPort();
  CheckNoAnswer();
  if (engine_.OpRefusals > 0)
    Fail(kExitRefused,
         req_.portName + ": the radio refused a read (" + phases_[current_].name + ")");
  if (auto outside = UhfOutsideLists(view_))
    Fail(kExitRefused, req_.portName + ": the radio sent " + outside->text);
  std::string missing;
  int got = 0;
  for (const auto& f : kParamFields) {
    if (view_.Touched(f.control)) {
      ++got;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(f.name);
    }
  }
  if (got == 0) FailNoAnswer("");
  if (!missing.empty()) FailNoAnswer("reply for " + missing);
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
  if (got == 0) FailNoAnswer("");
  if (!missing.empty()) FailNoAnswer("reply for channel " + missing);
}

void UhfRun::LoadParams(const UhfParams& p) {
  view_.SetText(ctl::kChannel, std::to_string(p.channel));
  if (p.address) view_.SetText(ctl::kAddress, std::to_string(*p.address));
  view_.SetItemIndex(ctl::kAirRate, p.airRate == 2400 ? 1 : 0);
  view_.SetItemIndex(ctl::kPower, p.power);
  view_.SetItemIndex(ctl::kVox, p.vox);
  view_.SetItemIndex(ctl::kSquelch, p.squelch - 1);
  view_.SetText(ctl::kHoldTime, std::to_string(p.holdTime));
  const auto b = std::find(kUhfBauds.begin(), kUhfBauds.end(), p.serialBaud);
  view_.SetItemIndex(ctl::kRadioBaud, static_cast<int>(b - kUhfBauds.begin()));
  view_.SetItemIndex(ctl::kRadioParity, p.serialParity);
}

void UhfRun::LoadChannels(const std::array<UhfChannel, 8>& ch) {
  for (int k = 0; k < 8; ++k) {
    view_.SetText(radiocfg::FreqEditName(2 * k), TxText(ch[static_cast<std::size_t>(k)].txCode));
    view_.SetText(radiocfg::FreqEditName(2 * k + 1),
                  RxText(ch[static_cast<std::size_t>(k)].rxCode));
  }
}

void UhfRun::CheckWrite(std::uint8_t op) {
  CheckPort();
  CheckNoAnswer();
  // The engine stops a write whose values it cannot send as shown, before
  // its first frame.
  if (!engine_.WriteRefusal.empty()) Fail(kExitUsage, req_.portName + ": " + engine_.WriteRefusal);
  if (engine_.OpRefusals > 0 || engine_.LastOutcome == radiocfg::Engine::Outcome::Refused) {
    const std::string keys = RefusedKeys(op, engine_.RefusedSteps);
    Fail(kExitRefused,
         req_.portName + ": the radio refused the write" + (keys.empty() ? "" : " of " + keys));
  }
  if (engine_.OpAcceptances == 0) FailNoAnswer("");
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
  // The top bar, then the open button, as the user opens the port.
  view_.SetText(ctl::kPort, req_.portName);
  if (req_.baud) {
    const auto b = std::find(kUhfBauds.begin(), kUhfBauds.end(), *req_.baud);
    view_.SetItemIndex(ctl::kPortBaud, static_cast<int>(b - kUhfBauds.begin()));
  }
  if (req_.parity) view_.SetItemIndex(ctl::kPortParity, *req_.parity);
  link_.SetNotify([this](int port) { loop_.Post(port); });
  loop_.SetPostHandler([this](int port) { engine_.OnCommReceive(port); });
  link_.Button1Click();
  if (!link_.IsOpen()) {
    result.exitCode = kExitPort;
    // The link names the port and the reason, as the window's tooltip does.
    result.message = link_.lastOpenError().empty() ? req_.portName + ": cannot open the port"
                                                   : link_.lastOpenError();
    return result;
  }

  const bool search = !req_.baud && !req_.parity;
  if (search || req_.command == Command::Find) {
    phases_.push_back({"find the radio", 16, [this] { engine_.Button7Click(); },
                       [this] { return engine_.FindActive; },
                       [this] {
                         if (!engine_.RadioFound) FailNoAnswer("");
                       }});
  }
  auto readParams = Phase{"read parameters", 8, [this] { StartReadParams(); },
                          [this] { return engine_.CurrentOp != 0; }, [this] { CheckReadParams(); }};
  auto readChannels =
      Phase{"read channels", 9,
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
      phases_.push_back({"write parameters", 8,
                         [this] {
                           LoadParams(*req_.config.uhfParams);
                           view_.ClearStatuses();
                           engine_.Button3Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite(radiocfg::Engine::OpWriteParams); }});
    }
    if (file.uhfChannels) {
      phases_.push_back({"write channels", 9,
                         [this] {
                           LoadChannels(*req_.config.uhfChannels);
                           view_.ClearStatuses();
                           engine_.Button4Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite(radiocfg::Engine::OpWriteChannels); }});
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
  result.baud = kUhfBauds[static_cast<std::size_t>(std::max(0, view_.ItemIndex(ctl::kPortBaud)))];
  result.parity = std::max(0, view_.ItemIndex(ctl::kPortParity));
  const std::string line = LineText(result.baud, result.parity);
  if (req_.command == Command::Find) {
    result.message = req_.portName + ": radio found at " + line;
    return result;
  }
  if (req_.command == Command::Read) {
    RadioConfig values;
    values.radio = Radio::Uhf;
    values.uhfParams = ParamsShown(view_);
    values.uhfChannels = ChannelsShown();
    if (auto problem = SavedFileProblem(values)) {
      result.exitCode = kExitRefused;
      result.message =
          req_.portName + ": the radio sent a value the file cannot hold: " + problem->text;
      return result;
    }
    result.values = values;
    result.info = "version " + view_.Text(ctl::kVersion);
    result.rssi = view_.Text(ctl::kRssi);
    result.message = req_.portName + ": read at " + line;
    return result;
  }
  // Write: the radio must now hold what the file says.
  std::string differ;
  if (file.uhfParams) {
    UhfParams want = *file.uhfParams;
    UhfParams have = ParamsShown(view_);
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
