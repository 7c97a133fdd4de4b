// radiocfg's engine without its window: a model of the controls the engine
// reads and fills, the same serial link, and Timer1 every 500 ms.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "backup.h"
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

// Thrown through Fail by the phase checks and by Tick itself, and caught in Tick, which either
// stores it in failure_ and ends the loop or, for a refused write, keeps it in refusal_ until the
// read-back is done.
struct Failure {
  Outcome outcome;
  std::string what;
  // Keys as the config file spells them, such as "channels.3" or "air_rate"; empty when the
  // failure concerns no particular value.
  std::vector<std::string> fields;
};

// The parameter fields the read fills, with the reply each comes from.
struct ParamField {
  const char* control;
  const char* name;
};
// StartReadParams empties these controls and CheckReadParams then asks which were touched, so an
// entry belongs here only if a reply fills its control. Vox and squelch are reset as well but have
// no entry, so they are not reported as missing by name.
const ParamField kParamFields[] = {
    {ctl::kChannel, "channel"},  {ctl::kAddress, "address"}, {ctl::kRssi, "RSSI"},
    {ctl::kAirRate, "air rate"}, {ctl::kPower, "power"},     {ctl::kHoldTime, "VOX"},
    {ctl::kVersion, "version"},
};

// Runs one job on one port. Run opens the port, lays the job out as a list of phases and turns the
// event loop; Tick then walks the list, starting a phase, waiting for it and checking it, until
// the list ends or a check throws. Values travel through view_: the engine fills its controls on a
// read and takes them from there on a write.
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
    // An estimate that shapes the progress bar and nothing else; a phase ends when busy() turns
    // false, however many ticks that took.
    int ticks;                    // for the progress bar
    std::function<void()> start;  // a button, as the user presses it
    std::function<bool()> busy;   // still running
    std::function<void()> check;  // throws Failure
    bool write = false;
    bool readBack = false;  // a write's read-back: also after a refusal
  };

  void Tick();
  [[noreturn]] void Fail(Outcome outcome, const std::string& what,
                         std::vector<std::string> fields = {}) {
    throw Failure{outcome, what, std::move(fields)};
  }
  void StartReadParams();
  void CheckNoAnswer();
  [[noreturn]] void FailNoAnswer(const std::string& what);
  void CheckReadParams();
  void CheckReadChannels();
  void LoadParams(const UhfParams& p);
  void LoadChannels(const std::array<UhfChannel, 8>& ch);
  void CheckWrite(std::uint8_t op);
  std::array<UhfChannel, 8> ChannelsShown() const;
  RadioConfig ValuesShown() const;
  void SaveBackup();
  void CheckPort();

  const JobRequest& req_;
  JobSink& sink_;
  // The order of these members matters, since each is built from those above it: opener_ takes
  // directory_, link_ takes view_ and opener_, and engine_ takes view_ and link_. C++ constructs
  // members in the order declared, so moving one up would hand it an object that does not exist
  // yet.
  serialcomm::DirectoryPortOpener directory_;
  TracingOpener opener_;
  ModelView view_;
  radiocfg::SerialLink link_;
  radiocfg::Engine engine_;
  EventLoop loop_;

  std::vector<Phase> phases_;
  std::size_t current_ = 0;
  bool started_ = false;
  // Idle ticks seen since the phase started; Tick lets one pass before it checks.
  int settle_ = 0;
  int ticksDone_ = 0;
  int ticksTotal_ = 0;
  std::optional<Failure> failure_;
  std::optional<Failure> refusal_;  // a refused write, told after its read-back
  std::string backupPath_;
  bool done_ = false;
};

// Called ahead of the other checks, so that a line that has gone is told as lost and not as a
// radio that gave no answer.
void UhfRun::CheckPort() {
  if (link_.IsOpen()) return;
  Fail(Outcome::LineLost, "");
}

// Untouch has to come after the resets and before the button: CheckReadParams takes a touched
// control as proof that its reply came, so a mark left from the resets or from an earlier read
// would hide a missing one.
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

// Names the current phase, so it may be called only while current_ is a valid index, as it is
// inside a check. With a fixed baud rate and no RSSI reply the text reads "reply for RSSI (read
// parameters); leave out --baud and --parity to search".
void UhfRun::FailNoAnswer(const std::string& what) {
  // A line setting given on the command line may be the radio's wrong one.
  const std::string hint =
      req_.baud || req_.parity ? "; leave out --baud and --parity to search" : "";
  Fail(Outcome::NoAnswer, (what.empty() ? "answer from the radio" : what) + " (" +
                              phases_[current_].name + ")" + hint);
}

// The file's keys of the write steps the radio refused.
std::vector<std::string> RefusedKeys(std::uint8_t op, std::uint32_t steps) {
  // Indexed by step number, with a blank for the unused step 0. Step 5 carries three keys at once,
  // so its refusal names all three in one string.
  static const char* const kParamKeys[] = {"",
                                           "channel",
                                           "address",
                                           "air_rate",
                                           "power",
                                           "vox, squelch, hold_time",
                                           "serial_baud, serial_parity"};
  std::vector<std::string> keys;
  // Bit n of steps stands for step n, and the loop stops at 31 because a wider shift of a 32-bit
  // value is undefined. For a parameter write, steps 0x0A has bits 1 and 3 set and gives "channel"
  // and "air_rate"; a bit with no key for this operation is dropped.
  for (int step = 1; step < 32; ++step) {
    if (!(steps & (1u << step))) continue;
    std::string key;
    if (op == radiocfg::Engine::OpWriteChannels && step <= 8)
      key = "channels." + std::to_string(step);
    else if (op == radiocfg::Engine::OpWriteParams && step <= 6)
      key = kParamKeys[step];
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

// Goes from the broadest cause to the narrowest: port gone, no answer at all, a refusal, a value
// outside the lists, and last the single replies that never came. A later test would give a
// misleading text if an earlier cause were still open.
void UhfRun::CheckReadParams() {
  CheckPort();
  CheckNoAnswer();
  if (engine_.OpRefusals > 0) Fail(Outcome::Refused, "a read (" + phases_[current_].name + ")");
  if (auto outside = UhfOutsideLists(view_))
    Fail(Outcome::BadValue, outside->text, {outside->field});
  std::string missing;
  int got = 0;
  for (const auto& f : kParamFields) {
    if (view_.Touched(f.control)) {
      ++got;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(f.name);
    }
  }
  // With nothing received the plain message is used; listing every field as missing would say the
  // same at length.
  if (got == 0) FailNoAnswer("");
  if (!missing.empty()) FailNoAnswer("reply for " + missing);
}

void UhfRun::CheckReadChannels() {
  CheckPort();
  CheckNoAnswer();
  std::string missing;
  int got = 0;
  // Edits come in pairs, transmit at even numbers and receive at odd ones, so edits 6 and 7 belong
  // to channel 4. A channel is listed as missing on the strength of its transmit edit, which also
  // keeps it from being listed twice.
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

// Turns file values into list positions: air rate 2400 is entry 1 and any other value entry 0,
// squelch counts from 1 in the file and from 0 in the list, while power, VOX and parity are used
// as they are. The baud rate must be one of kUhfBauds, because a value not found there gives an
// index one past its end.
void UhfRun::LoadParams(const UhfParams& p) {
  view_.SetText(ctl::kChannel, std::to_string(p.channel));
  // Without an address in the file the control keeps what a read before this phase put there; Run
  // puts that read into the list for this case.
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
  // Channel k + 1 fills edits 2k and 2k + 1, so k = 3 writes edits 6 and 7, the same pairing that
  // ChannelsShown reads back.
  for (int k = 0; k < 8; ++k) {
    view_.SetText(radiocfg::FreqEditName(2 * k), TxText(ch[static_cast<std::size_t>(k)].txCode));
    view_.SetText(radiocfg::FreqEditName(2 * k + 1),
                  RxText(ch[static_cast<std::size_t>(k)].rxCode));
  }
}

// Tells three endings apart: the engine would not send the values, the radio refused some steps,
// or nothing was accepted and so nothing answered. The engine's own refusal is tested first
// because no frame has gone out then, and it ends the job as a usage error without a read-back.
void UhfRun::CheckWrite(std::uint8_t op) {
  CheckPort();
  CheckNoAnswer();
  // The engine stops a write whose values it cannot send as shown, before
  // its first frame.
  if (!engine_.WriteRefusal.empty()) Fail(Outcome::UsageError, engine_.WriteRefusal);
  if (engine_.OpRefusals > 0 || engine_.LastOutcome == radiocfg::Engine::Outcome::Refused) {
    auto keys = RefusedKeys(op, engine_.RefusedSteps);
    std::string list;
    for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
    Fail(Outcome::Refused, "the write" + (list.empty() ? "" : " of " + list), std::move(keys));
  }
  if (engine_.OpAcceptances == 0) FailNoAnswer("");
}

// Meaningful only after both reads have passed their checks, since it takes whatever the controls
// hold at the moment.
RadioConfig UhfRun::ValuesShown() const {
  RadioConfig values;
  values.radio = Radio::Uhf;
  values.uhfParams = ParamsShown(view_);
  values.uhfChannels = ChannelsShown();
  return values;
}

// The whole radio as read, saved before the first write request.
void UhfRun::SaveBackup() {
  // Runs inside the check of the last backup read, so a Failure thrown here ends the job while the
  // write phases are still ahead in the list and no write button has been pressed.
  const RadioConfig values = ValuesShown();
  if (auto problem = SavedFileProblem(values))
    Fail(Outcome::BadValue, "a value the backup cannot hold: " + problem->text, {problem->field});
  std::string why;
  if (!SaveJobBackup(req_, values, "version " + view_.Text(ctl::kVersion), backupPath_, why))
    Fail(Outcome::UsageError, "cannot save the backup, nothing was written: " + why);
  sink_.BackupSaved(backupPath_);
}

std::array<UhfChannel, 8> UhfRun::ChannelsShown() const {
  std::array<UhfChannel, 8> ch{};
  for (int k = 0; k < 8; ++k) {
    // Both start at 0, so an edit for which FrequencyCode stores nothing counts as code 0; its
    // return value is not looked at here. The flag is false for a transmit edit and true for a
    // receive edit.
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
    // The inner try turns a serial failure of the engine into a Failure, which the outer catch
    // then handles like one from a check.
    try {
      engine_.Timer1Timer();
    } catch (const radiocfg::SerialFailure& e) {
      Fail(Outcome::LineLost, std::string(": ") + e.what());
    }
    CheckPort();
    // Reached when the list is empty from the start, for instance a write with a fixed line
    // setting and a file that has neither section.
    if (current_ >= phases_.size()) {
      done_ = true;
      loop_.Quit();
      return;
    }
    Phase& p = phases_[current_];
    // Starting takes a tick of its own: busy() is first asked on the next one, after the engine's
    // timer has run again with the operation under way.
    if (!started_) {
      p.start();
      started_ = true;
      settle_ = 0;
      sink_.Progress(ticksDone_, ticksTotal_, p.name);
      return;
    }
    if (p.busy()) {
      // Held at one below the total, so a slow phase cannot show the job as complete: with a total
      // of 17 the bar stops at 16 until Run reports the end.
      sink_.Progress(++ticksDone_ < ticksTotal_ ? ticksDone_ : ticksTotal_ - 1, ticksTotal_,
                     p.name);
      return;
    }
    // The first idle tick raises settle_ from 0 to 1 and returns, the second one goes on to the
    // check. A late reply thus has 500 ms more to arrive before its field is called missing.
    if (settle_++ < 1) return;
    p.check();
    ++current_;
    started_ = false;
    int before = 0;
    // Sets the bar to the sum of the estimates of the finished phases, whatever they really took.
    // If the search, estimated at 16, ends after 5 ticks, the bar jumps to 16.
    for (std::size_t i = 0; i < current_; ++i) before += phases_[i].ticks;
    ticksDone_ = before;
    if (current_ >= phases_.size()) {
      done_ = true;
      loop_.Quit();
    }
  } catch (const Failure& f) {
    // A refused write still reads back what the radio now holds; the
    // refusal is what is told.
    if (!refusal_ && f.outcome == Outcome::Refused && current_ < phases_.size() &&
        !phases_[current_].readBack) {
      std::size_t next = current_ + 1;
      while (next < phases_.size() && !phases_[next].readBack) ++next;
      // Only a refused write gets this detour; a refused read ends the job. With the phases find,
      // write parameters, write channels, read parameters, read channels, a refusal at index 1
      // skips the channel write and goes on at index 3.
      if (next < phases_.size() && phases_[current_].write) {
        refusal_ = f;
        current_ = next;
        started_ = false;
        return;
      }
    }
    // If the read-back after a refusal fails too, the refusal is still what is reported, as the
    // first cause.
    failure_ = refusal_ ? *refusal_ : f;
    loop_.Quit();
  }
}

// Blocks until the job has ended. It opens the port, builds phases_, runs the loop, closes the
// link, and then makes the result from failure_, refusal_ and the values left in view_.
JobResult UhfRun::Run() {
  JobResult result;
  // The top bar, then the open button, as the user opens the port.
  view_.SetText(ctl::kPort, req_.portName);
  if (req_.baud) {
    const auto b = std::find(kUhfBauds.begin(), kUhfBauds.end(), *req_.baud);
    view_.SetItemIndex(ctl::kPortBaud, static_cast<int>(b - kUhfBauds.begin()));
  }
  if (req_.parity) view_.SetItemIndex(ctl::kPortParity, *req_.parity);
  // Received data is announced through the loop: the link posts the port number and the loop's
  // handler passes it to the engine. Both ends are joined before the port opens, so that no notice
  // finds them unset.
  link_.SetNotify([this](int port) { loop_.Post(port); });
  loop_.SetPostHandler([this](int port) { engine_.OnCommReceive(port); });
  link_.Button1Click();
  if (!link_.IsOpen()) {
    // The link names the port and the reason, as the window's tooltip does.
    std::string why = link_.lastOpenError();
    // The port name goes to End as an argument of its own, so a leading "COM3: " is cut here or it
    // would be told twice.
    if (why.rfind(req_.portName + ": ", 0) == 0) why.erase(0, req_.portName.size() + 2);
    result.End(Outcome::PortFailure, req_.portName, why.empty() ? "cannot open the port" : why);
    return result;
  }

  // One given setting is enough to turn the search off, except for the find command, which
  // searches in any case.
  const bool search = !req_.baud && !req_.parity;
  if (search || req_.command == Command::Find) {
    phases_.push_back({"find the radio", 16, [this] { engine_.Button7Click(); },
                       [this] { return engine_.FindActive; },
                       [this] {
                         if (!engine_.RadioFound) FailNoAnswer("");
                       }});
  }
  // The two read phases are kept as values and copied into the list, so one definition serves for
  // plain reads, for the backup and for the read-back, and a change to a copy leaves the others
  // alone.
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
  if (req_.command == Command::Read || req_.command == Command::Check) {
    phases_.push_back(readParams);
    phases_.push_back(readChannels);
  } else if (req_.command == Command::Write) {
    if (!req_.backupDir.empty()) {
      Phase params = readParams, channels = readChannels;
      params.name = "read parameters for the backup";
      channels.name = "read channels for the backup";
      // The backup needs the values of both reads, so it hangs on the check of the second, after
      // that check has passed.
      channels.check = [this] {
        CheckReadChannels();
        SaveBackup();
      };
      phases_.push_back(params);
      phases_.push_back(channels);
    } else if (file.uhfParams && !file.uhfParams->address) {
      // Without an address in the file each radio keeps its own: it is read
      // first, as the window shows it before a write.
      phases_.push_back(readParams);
    }
    if (file.uhfParams) {
      phases_.push_back({"write parameters", 8,
                         [this] {
                           LoadParams(*req_.config.uhfParams);
                           view_.ClearStatuses();
                           engine_.Button3Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite(radiocfg::Engine::OpWriteParams); }, true});
    }
    if (file.uhfChannels) {
      phases_.push_back({"write channels", 9,
                         [this] {
                           LoadChannels(*req_.config.uhfChannels);
                           view_.ClearStatuses();
                           engine_.Button4Click();
                         },
                         [this] { return engine_.CurrentOp != 0; },
                         [this] { CheckWrite(radiocfg::Engine::OpWriteChannels); }, true});
    }
    // Marked only now, after the copies for the backup and the address were pushed: those keep
    // readBack false, so a refusal cannot take them for the read-back. Each section is read back
    // only if the file has it.
    readParams.readBack = readChannels.readBack = true;
    if (file.uhfParams) phases_.push_back(readParams);
    if (file.uhfChannels) phases_.push_back(readChannels);
  }
  // Summed before the timer starts, since Tick measures against it. A search, both writes and both
  // read-backs make 16 + 8 + 9 + 8 + 9 = 50.
  for (const auto& p : phases_) ticksTotal_ += p.ticks;
  sink_.Progress(0, ticksTotal_, phases_.empty() ? "" : phases_.front().name);

  loop_.AddTimer(
      500, [this] { Tick(); }, true);
  loop_.Run();
  link_.Close(500);

  // Set ahead of the failure return, so that a job that failed after the backup still says where
  // it lies.
  result.backupPath = backupPath_;
  if (failure_) {
    result.End(failure_->outcome, req_.portName, failure_->what, failure_->fields);
    return result;
  }
  sink_.Progress(ticksTotal_, ticksTotal_, "");
  // The line settings the radio answers at, as the top bar shows them.
  result.baud = kUhfBauds[static_cast<std::size_t>(std::max(0, view_.ItemIndex(ctl::kPortBaud)))];
  // A list with nothing chosen has index -1, which counts as its first entry, here as for the baud
  // rate above.
  result.parity = std::max(0, view_.ItemIndex(ctl::kPortParity));
  const std::string line = LineText(result.baud, result.parity);
  if (req_.command == Command::Find) {
    result.End(Outcome::Done, req_.portName, "radio found at " + line);
    return result;
  }
  if (req_.command == Command::Read || req_.command == Command::Check) {
    const RadioConfig values = ValuesShown();
    // The same test as before a backup: values that could not be saved to a file are reported as
    // bad and not handed on in the result.
    if (auto problem = SavedFileProblem(values)) {
      result.End(Outcome::BadValue, req_.portName, "a value the file cannot hold: " + problem->text,
                 {problem->field});
      return result;
    }
    result.values = values;
    result.info = "version " + view_.Text(ctl::kVersion);
    result.rssi = view_.Text(ctl::kRssi);
    result.End(Outcome::Done, req_.portName, "read at " + line);
    return result;
  }
  // Write: the radio must now hold what the file says.
  RadioConfig back;
  back.radio = Radio::Uhf;
  if (file.uhfParams) back.uhfParams = ParamsShown(view_);
  if (file.uhfChannels) back.uhfChannels = ChannelsShown();
  result.readBack = back;
  // The refusal is told only after readBack is filled in, so the caller learns both what was
  // refused and what the radio now holds. No comparison follows, as a difference is to be
  // expected.
  if (refusal_) {
    result.End(refusal_->outcome, req_.portName, refusal_->what, refusal_->fields);
    return result;
  }
  std::vector<std::string> differ;
  if (file.uhfParams) {
    UhfParams want = *file.uhfParams;
    UhfParams have = *back.uhfParams;
    // A file without an address has nothing to compare, so the radio's own is dropped as well and
    // both sides count as 0 below.
    if (!want.address) have.address.reset();
    const auto cmp = [&](const char* name, long a, long b) {
      if (a != b) differ.push_back(name);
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
    const auto& have = *back.uhfChannels;
    // Compares the codes and not the texts shown, so the spelling of a frequency does not matter.
    // A wrong transmit code in the third channel is listed as "channels.3.tx".
    for (std::size_t k = 0; k < 8; ++k) {
      const std::string key = "channels." + std::to_string(k + 1);
      if ((*file.uhfChannels)[k].txCode != have[k].txCode) differ.push_back(key + ".tx");
      if ((*file.uhfChannels)[k].rxCode != have[k].rxCode) differ.push_back(key + ".rx");
    }
  }
  if (!differ.empty()) {
    std::string list;
    for (const auto& k : differ) list += (list.empty() ? "" : ", ") + k;
    result.End(Outcome::NotHeld, req_.portName, list, differ);
    return result;
  }
  result.End(Outcome::Done, req_.portName, "written and verified at " + line);
  return result;
}

}  // namespace

// The run keeps references to request and sink, so both must stay alive until this returns; the
// call lasts as long as the job.
JobResult RunUhfJob(const JobRequest& request, JobSink& sink) {
  UhfRun run(request, sink);
  return run.Run();
}

}  // namespace radioctl
