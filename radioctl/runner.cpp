/*
 * Runs each job in a forked worker and gathers the results over pipes. A worker sends text lines
 * marked by their first letter: P for progress, T for trace, B for a saved backup and R for the
 * result as JSON. RunJobs opens the trace and record files, forks, polls the pipes against the
 * deadlines, reaps the workers and only then prints the results in the order of the jobs. A worker
 * that is stopped or dies without a result gets one made by the parent, so the printing step finds
 * a result for every child.
 */
#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backup.h"
#include "file_access.h"
#include "net_serial_port.h"
#include "record.h"

namespace radioctl {

using nlohmann::json;

// A parity outside 0 to 2 reads as no parity; LineText(9600, 2) gives "9600 baud, even parity".
std::string LineText(int baud, int parity) {
  static const char* kPhrase[] = {"no parity", "odd parity", "even parity"};
  return std::to_string(baud) + " baud, " + kPhrase[parity >= 0 && parity <= 2 ? parity : 0];
}

namespace {

const char* ResultName(int code) {
  switch (code) {
    case kExitOk:
      return "ok";
    case kExitRefused:
      return "refused";
    case kExitNoAnswer:
      return "no-answer";
    case kExitPort:
      return "port-error";
    case kExitUsage:
      return "usage";
    default:
      return "internal-error";
  }
}

// Gives a number, so that the JSON holds 450.125 and not a string; text that does not start with a
// number gives 0.
double Mhz(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

// The one JSON form of a configuration, used for results, the record and the comparison in check.
// Power, parities and ORVCOM baud indexes must already be within their name tables, since they are
// used as subscripts directly. A new key here also belongs in the list in Differences, or it is
// reported after the known ones.
json ValuesObject(const RadioConfig& v) {
  json j;
  j["radio"] = RadioName(v.radio);
  if (v.uhfParams) {
    const UhfParams& p = *v.uhfParams;
    json& o = j["parameters"];
    o["channel"] = p.channel;
    // An address that is not set leaves no key at all, so a file without one does not have it
    // compared.
    if (p.address) o["address"] = *p.address;
    o["air_rate"] = p.airRate;
    o["power"] = kPowerNames[static_cast<std::size_t>(p.power)];
    // Zero becomes the word "none" and other levels stay numbers; the comparison sees a string
    // against a number as different.
    o["vox"] = p.vox == 0 ? json("none") : json(p.vox);
    o["squelch"] = p.squelch;
    o["hold_time"] = p.holdTime;
    o["serial_baud"] = p.serialBaud;
    o["serial_parity"] = kParityNames[static_cast<std::size_t>(p.serialParity)];
  }
  if (v.uhfChannels) {
    json& o = j["channels"];
    for (std::size_t k = 0; k < 8; ++k) {
      // Keys count from 1 and the array from 0: element 2 becomes "3".
      o[std::to_string(k + 1)] = {{"tx", Mhz(TxText((*v.uhfChannels)[k].txCode))},
                                  {"rx", Mhz(RxText((*v.uhfChannels)[k].rxCode))}};
    }
  }
  if (v.orvParams) {
    const OrvParams& p = *v.orvParams;
    json& o = j["parameters"];
    o["channel"] = p.channel;
    o["air_rate"] = kOrvBauds[static_cast<std::size_t>(p.airRateIndex)];
    o["serial_baud"] = kOrvBauds[static_cast<std::size_t>(p.serialBaudIndex)];
    o["serial_parity"] = kParityNames[static_cast<std::size_t>(p.serialParity)];
    o["radio_id"] = p.radioId;
  }
  return j;
}

// The file's keys with their values: "parameters.power" -> "high".
void Flatten(const json& j, const std::string& prefix, std::map<std::string, json>& out) {
  // Nested objects are walked with their keys joined by dots, so tx in "3" in "channels" ends up
  // as "channels.3.tx".
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it->is_object()) {
      Flatten(*it, key, out);
    } else if (key != "radio") {
      // The top-level "radio" name is left out, so it is not reported as a difference.
      out[key] = *it;
    }
  }
}

// Every value of the file the radio holds otherwise, in the file's order.
json Differences(const RadioConfig& file, const RadioConfig& radio) {
  // Only the keys of want are walked, so what the radio holds beyond the file goes unreported.
  std::map<std::string, json> want, have;
  Flatten(ValuesObject(file), "", want);
  Flatten(ValuesObject(radio), "", have);
  json out = json::array();
  auto add = [&](const std::string& key) {
    const auto w = want.find(key);
    if (w == want.end()) return;
    const auto h = have.find(key);
    // A value the radio's side lacks becomes null, which ValueText prints as "(none)".
    const json radioValue = h == have.end() ? json() : h->second;
    if (radioValue != w->second)
      out.push_back({{"key", key}, {"file", w->second}, {"radio", radioValue}});
    // Erased once handled, equal or not, so that the last loop finds only keys not named in the
    // lists below.
    want.erase(w);
  };
  // The parameters in the file's order, then the channels in number order.
  for (const char* k : {"channel", "address", "air_rate", "power", "vox", "squelch", "hold_time",
                        "serial_baud", "serial_parity", "radio_id"})
    add(std::string("parameters.") + k);
  for (int n = 1; n <= 8; ++n)
    for (const char* k : {".tx", ".rx"}) add("channels." + std::to_string(n) + k);
  // Walks a copy, because add erases from want and would invalidate the iterator. Keys left over
  // come in alphabetical order.
  for (const auto& [key, value] : std::map<std::string, json>(want)) add(key);
  return out;
}

const char* CommandName(Command c) {
  switch (c) {
    case Command::Find:
      return "find";
    case Command::Read:
      return "read";
    case Command::Write:
      return "write";
    case Command::Check:
      return "check";
  }
  return "";
}

// As the file writes it: 462 and 450.125 MHz, not 462.0.
std::string ValueText(const json& v) {
  if (v.is_null()) return "(none)";
  if (v.is_string()) return v.get<std::string>();
  // Whole numbers and booleans need no trimming and print as JSON has them.
  if (!v.is_number_float()) return v.dump();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v.get<double>());
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  // The point stops the trimming above: 460.0000 becomes "460." and here "460", not "46".
  if (text.back() == '.') text.pop_back();
  return text;
}

// ---- worker side ----

// Writes whole lines to the pipe; the watcher thread traces too.
class PipeSink final : public JobSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) {}
  void Progress(int done, int total, const std::string& what) override {
    // The text comes last because it may hold spaces: "P 3 16 search". It must not hold a newline,
    // which would end the message early for the reader.
    Send("P " + std::to_string(done) + " " + std::to_string(total) + " " + what);
  }
  void Trace(const std::string& line) override { Send("T " + line); }
  // As JSON: a path may hold any byte but NUL.
  void BackupSaved(const std::string& path) override {
    // The JSON escapes keep a newline in the path from splitting the message, and bytes that are
    // not UTF-8 are replaced where dump would otherwise throw.
    Send("B " + json(path).dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void Send(const std::string& line) {
    // Held until the whole line is out: a long line may take several writes, and another thread's
    // bytes must not land between them.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all = line + "\n";
    const char* p = all.data();
    std::size_t left = all.size();
    while (left > 0) {
      const ssize_t w = write(fd_, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // the parent is gone
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// Seconds since start with six decimals and a trailing space, such as "1.250000 ". Workers and
// parent read the same system-wide steady clock, so their stamps for one job can be compared.
std::string Stamp(std::chrono::steady_clock::time_point start) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f ", t);
  return stamp;
}

// The child's whole life: runs one job, sends one R line and ends with _exit, so it never returns
// into the parent's loop. An exception derived from std::exception also ends as an R line, with
// the outcome Internal.
[[noreturn]] void Worker(const JobRequest& job, int fd) {
  // The trace callback below keeps a reference to this object, which holds because the function
  // never returns.
  PipeSink sink(fd);
  // What the serial layer says about the line (network settings, dropped
  // bytes) goes into the trace with the bytes.
  serialcomm::SetNetTrace([&sink, start = job.start](const std::string& line) {
    sink.Trace(Stamp(start) + line);
    if (const char* env = std::getenv("SERIALCOMM_TRACE"); env && *env)
      std::fprintf(stderr, "serialcomm: %s\n", line.c_str());
  });
  json r;
  try {
    JobResult result = job.radio == Radio::Uhf ? RunUhfJob(job, sink) : RunOrvJob(job, sink);
    // Compared only when the job brought values; a check that failed before that keeps its own
    // outcome.
    if (job.command == Command::Check && result.values) {
      const json differences = Differences(job.config, *result.values);
      if (!differences.empty()) {
        std::vector<std::string> keys;
        std::string list;
        for (const auto& d : differences) {
          keys.push_back(d["key"].get<std::string>());
          list += (list.empty() ? "" : ", ") + keys.back();
        }
        // The keys go in twice, as one text such as "parameters.power, parameters.vox" and as a
        // list.
        result.End(Outcome::Differs, job.portName, list, keys);
      } else {
        result.message += ", holds the file's values";
      }
      // Also set when nothing differs, as an empty array, which tells a matching check from one
      // that got no values.
      r["differences"] = differences;
    }
    r["outcome"] = OutcomeName(result.outcome);
    r["exit_code"] = result.exitCode();
    r["message"] = result.message;
    if (!result.fields.empty()) r["fields"] = result.fields;
    if (!result.backupPath.empty()) r["backup"] = result.backupPath;
    if (result.readBack) r["read_back"] = ValuesObject(*result.readBack);
    // Line settings are reported only for a success that is a find or brought values.
    if (result.exitCode() == kExitOk && (job.command == Command::Find || result.values)) {
      r["baud"] = result.baud;
      r["parity"] = kParityNames[static_cast<std::size_t>(result.parity)];
    }
    if (!result.info.empty()) r["info"] = result.info;
    if (!result.rssi.empty()) r["rssi"] = result.rssi;
    if (result.values) r["values"] = ValuesObject(*result.values);
    if (result.values && job.command == Command::Read) {
      // The parent gets JSON and no RadioConfig, so the YAML text is made here and travels as a
      // string.
      std::string head = "radioctl " + std::string(RadioName(job.radio)) + " read";
      if (!result.info.empty()) head += "; radio " + result.info;
      r["yaml"] = EmitConfig(*result.values, head);
    }
  } catch (const std::exception& e) {
    // Starts afresh, since the exception may have left r half filled.
    r = json::object();
    r["outcome"] = OutcomeName(Outcome::Internal);
    r["exit_code"] = ExitCodeOf(Outcome::Internal);
    r["message"] = OutcomeMessage(Outcome::Internal, job.portName, e.what());
  }
  // Without indentation and with newlines escaped, the dump is one line, which the parent's
  // splitting needs.
  sink.Send("R " + r.dump(-1, ' ', false, json::error_handler_t::replace));
  close(fd);
  // _exit does not flush stdio, so it is done by hand.
  std::fflush(nullptr);
  _exit(0);
}

// ---- parent side ----

struct Child {
  // Points into the vector given to RunJobs.
  const JobRequest* job;
  pid_t pid = -1;
  // The read end of the worker's pipe; -1 once it is closed, at end of file or past the deadline.
  int fd = -1;
  std::chrono::steady_clock::time_point deadline;
  std::string pending;  // a partial line
  // total starts at 1, so that the share is 0 before the first progress line and the division is
  // defined.
  int done = 0, total = 1;
  std::string phase;
  // Kept apart from the result, so that a worker stopped or killed after its backup still has the
  // path reported.
  std::string backup;
  // Empty until an R line comes or the parent makes a result. It holds a discarded value when the
  // line was not valid JSON.
  std::optional<json> result;
};

// On a terminal one bar for all radios is redrawn in place; otherwise standard error gets plain
// lines, fit for a log.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool quietTerminal) {
    tty_ = !quietTerminal && isatty(STDERR_FILENO);
    if (tty_) {
      winsize ws{};
      // A failed query or a width of 20 columns or less leaves the default of 80.
      if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) width_ = ws.ws_col;
    }
  }

  void Update(const std::vector<Child>& children, std::size_t changed) {
    if (!tty_) {
      // One line whenever a radio starts a new phase.
      const Child& c = children[changed];
      if (c.phase != lastPhase_[changed] && !c.phase.empty()) {
        std::fprintf(stderr, "%s: %s\n", c.job->portName.c_str(), c.phase.c_str());
        lastPhase_[changed] = c.phase;
      }
      return;
    }
    double sum = 0;
    std::string phases;
    for (const auto& c : children) {
      // Each radio weighs the same, however many steps it has. One at 8 of 16 and one finished
      // give (0.5 + 1) / 2, so 75%, with 23 of the 30 places filled.
      sum += c.total > 0 ? static_cast<double>(c.done) / c.total : 0.0;
      if (!c.result && !c.phase.empty()) phases += " " + c.job->portName + " " + c.phase;
    }
    const double frac = children.empty() ? 1.0 : sum / static_cast<double>(children.size());
    const int barWidth = 30;
    // Relies on done staying within 0 to total, so that neither the count of # nor that of dots
    // falls below zero.
    const int filled = static_cast<int>(frac * barWidth + 0.5);
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(frac * 100 + 0.5));
    line += pct + phases;
    // Chinese phase names take two columns each; keep well inside the width.
    if (line.size() > static_cast<std::size_t>(width_)) {
      // Cuts by bytes, and a Chinese character has three bytes for its two columns, so the cut
      // comes early rather than late.
      std::size_t cut = static_cast<std::size_t>(width_);
      // Never in the middle of a UTF-8 character.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
    }
    // The escape clears to the end of the line, so nothing of a longer earlier text stays behind
    // the new one.
    std::fprintf(stderr, "%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
  }

  void Clear() {
    if (tty_ && shown_) std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }

 private:
  bool tty_ = false;
  bool shown_ = false;
  int width_ = 80;
  std::map<std::size_t, std::string> lastPhase_;
};

// One radio's line of --record.
std::string RecordLine(const JobRequest& job, const json& r, const RunOptions& options) {
  // Built from the job and the result, which may be one the parent made with few keys. What is
  // missing gets a default, null or an empty array, so that the lines keep the same main keys.
  json line;
  line["time"] = IsoTime(std::time(nullptr));
  line["port"] = job.portName;
  const DeviceIdentity device = DeviceOf(job.portNumber);
  line["device"] = {{"path", device.path}};
  if (!device.byId.empty()) line["device"]["by_id"] = device.byId;
  line["radioctl"] = RADIOTOOLS_VERSION;
  line["radio"] = RadioName(job.radio);
  line["command"] = CommandName(job.command);
  line["file"] = {{"name", options.configFile}, {"sha256", options.configSha256}};
  // The values asked for, put in whether or not the write succeeded; read_back tells what was read
  // from the radio.
  if (job.command == Command::Write) line["written"] = ValuesObject(job.config);
  // What a check read from the radio stands under "values" in its result.
  const char* back = job.command == Command::Check ? "values" : "read_back";
  line["read_back"] = r.contains(back) ? r[back] : json();
  if (r.contains("differences")) line["differences"] = r["differences"];
  line["outcome"] = r.value("outcome", std::string(OutcomeName(Outcome::Internal)));
  line["exit_code"] = r.value("exit_code", static_cast<int>(kExitInternal));
  line["message"] = r.value("message", std::string());
  line["fields"] = r.contains("fields") ? r["fields"] : json::array();
  line["backup"] = r.contains("backup") ? r["backup"] : json();
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Expand(const std::string& pattern, const std::string& port) {
  std::string out = pattern;
  // The search goes on behind the inserted name, so a port name that itself holds %p cannot make
  // it loop. "radio-%p.yaml" with COM3 gives "radio-COM3.yaml".
  for (std::size_t at = out.find("%p"); at != std::string::npos;
       at = out.find("%p", at + port.size()))
    out.replace(at, 2, port);
  return out;
}

}  // namespace

std::string ValuesJson(const RadioConfig& values) {
  return ValuesObject(values).dump();
}

std::chrono::seconds JobDeadline(const JobRequest& job) {
  using std::chrono::seconds;
  // uhf: the search is 16 ticks of 500 ms, a write with its read-backs about
  // 60; orv: a connect scan is 19 tries of up to 0.9 s, and a write connects
  // twice. A network port adds up to 5 s to connect.
  if (job.radio == Radio::Uhf) {
    switch (job.command) {
      case Command::Find:
        return seconds(30);
      case Command::Read:
      case Command::Check:
        return seconds(60);
      case Command::Write:
        return seconds(job.backupDir.empty() ? 120 : 150);
    }
  }
  // ORVCOM jobs arrive here; the switch returns for the Uhf commands it lists.
  if (job.command == Command::Write) return seconds(job.backupDir.empty() ? 120 : 150);
  return seconds(60);
}

int RunJobs(const std::vector<JobRequest>& jobs, const RunOptions& options) {
  FILE* trace = nullptr;
  // Trace and record are opened before the first fork, so a path that cannot be used ends the run
  // before any radio is touched.
  if (!options.traceFile.empty()) {
    std::string why;
    const int fd = OpenTraceFile(options.traceFile, why);
    trace = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!trace) {
      // fdopen takes over the descriptor only on success; after a failure it still has to be
      // closed here.
      if (fd >= 0) close(fd);
      std::fprintf(stderr, "radioctl: --trace %s\n", EscapeControls(why).c_str());
      return kExitUsage;
    }
  }
  int record = -1;
  if (!options.recordFile.empty()) {
    std::string why;
    record = OpenRecordFile(options.recordFile, why);
    if (record < 0) {
      if (trace) std::fclose(trace);
      std::fprintf(stderr, "radioctl: --record %s\n", EscapeControls(why).c_str());
      return kExitUsage;
    }
  }
  // A radio's line goes out as soon as its work has ended.
  auto recordResult = [&](const Child& c) {
    // A result that did not parse is passed over: the reaping loop replaces it and records the
    // replacement.
    if (record < 0 || !c.result || c.result->is_discarded()) return;
    std::string why;
    // A failed append is only reported; it neither stops the other radios nor changes the exit
    // code.
    if (!AppendRecord(record, RecordLine(*c.job, *c.result, options), why))
      std::fprintf(stderr, "radioctl: --record %s: %s\n", options.recordFile.c_str(),
                   EscapeControls(why).c_str());
  };
  // Empties the stdio buffers before forking. Otherwise each worker would inherit the unwritten
  // text and print it again with its own fflush.
  std::fflush(nullptr);

  std::vector<Child> children(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    children[i].job = &jobs[i];
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      std::perror("radioctl: pipe");
      return kExitInternal;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("radioctl: fork");
      return kExitInternal;
    }
    if (pid == 0) {
      close(fds[0]);
      // If a worker held the read ends of earlier pipes, those workers would not notice that the
      // parent is gone.
      for (std::size_t k = 0; k < i; ++k) close(children[k].fd);
      // Only the parent writes the trace and the record; workers reach them through their pipe.
      if (trace) close(fileno(trace));
      if (record >= 0) close(record);
      Worker(jobs[i], fds[1]);
    }
    // Must happen before the next fork. If the parent or a later worker kept this end open, the
    // pipe would not reach end of file when its worker ends.
    close(fds[1]);
    children[i].pid = pid;
    children[i].fd = fds[0];
    // Counted from this worker's own fork; a deadline in the options replaces the per-job one for
    // every radio.
    children[i].deadline =
        std::chrono::steady_clock::now() + (options.deadline.count() > 0
                                                ? options.deadline
                                                : std::chrono::milliseconds(JobDeadline(jobs[i])));
  }

  ProgressDisplay progress(false);
  // The number of children whose fd is still open. Each place that sets fd to -1 must also lower
  // it, or the loop would not end.
  std::size_t open = children.size();
  while (open > 0) {
    std::vector<pollfd> pfds;
    // Maps a position in pfds to its child, as closed ones are left out: with children 0 and 2
    // open it holds 0 and 2.
    std::vector<std::size_t> which;
    auto first = std::chrono::steady_clock::time_point::max();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].fd < 0) continue;
      pfds.push_back({children[i].fd, POLLIN, 0});
      which.push_back(i);
      first = std::min(first, children[i].deadline);
    }
    // Rounded up, so that poll does not wake a fraction of a millisecond early and spin until the
    // deadline; one already past gives a wait of 0 below.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now())
            .count();
    const int ready = poll(pfds.data(), pfds.size(), static_cast<int>(std::max<long>(left, 0)));
    if (ready < 0 && errno != EINTR) break;
    // A worker past its deadline is stopped, whatever holds it.
    const auto now = std::chrono::steady_clock::now();
    // Checked after each successful or interrupted poll, also when data has come, so steady
    // progress lines do not put the deadline off.
    for (std::size_t i : which) {
      Child& c = children[i];
      if (c.fd < 0 || now < c.deadline) continue;
      kill(c.pid, SIGKILL);
      close(c.fd);
      c.fd = -1;
      --open;
      // The worker had sent its result and only failed to close the pipe in time; that result
      // stands.
      if (c.result) continue;
      const auto limit =
          std::chrono::duration_cast<std::chrono::seconds>(
              options.deadline.count() > 0 ? options.deadline
                                           : std::chrono::milliseconds(JobDeadline(*c.job)))
              .count();
      // A write stopped anywhere may have left some of its frames taken and
      // not the rest: the radio no longer holds what it held, nor the file.
      const bool write = c.job->command == Command::Write;
      const Outcome outcome = write ? Outcome::Interrupted : Outcome::NoAnswer;
      json r;
      r["outcome"] = OutcomeName(outcome);
      r["exit_code"] = ExitCodeOf(outcome);
      r["message"] = OutcomeMessage(outcome, c.job->portName,
                                    write ? std::to_string(limit) + " s"
                                          : "result within " + std::to_string(limit) +
                                                " s; the work on this port was stopped");
      if (!c.backup.empty()) r["backup"] = c.backup;
      c.result = r;
      recordResult(c);
      // Lets the bar count a stopped radio as finished.
      c.done = c.total;
      if (trace)
        std::fprintf(trace, "%s%s stopped: no result within %lld s%s\n",
                     Stamp(c.job->start).c_str(), c.job->portName.c_str(),
                     static_cast<long long>(limit), write ? ", write interrupted" : "");
    }
    // After a time-out or an interrupted poll there are no events to look at.
    if (ready <= 0) continue;
    for (std::size_t n = 0; n < pfds.size(); ++n) {
      // POLLHUP must lead to a read too: it is the read returning 0 that closes the pipe and
      // lowers open.
      if (!(pfds[n].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Child& c = children[which[n]];
      if (c.fd < 0) continue;  // stopped above
      char buf[8192];
      // One read per child and round, so that a busy worker does not hold up the others; what is
      // left shows up in the next poll.
      const ssize_t r = read(c.fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        close(c.fd);
        c.fd = -1;
        --open;
        continue;
      }
      // A read may end within a line or bring several. "T ab" followed by "c\nP" yields the line
      // "T abc" and leaves "P" waiting.
      c.pending.append(buf, static_cast<std::size_t>(r));
      for (std::size_t nl; (nl = c.pending.find('\n')) != std::string::npos;) {
        const std::string line = c.pending.substr(0, nl);
        c.pending.erase(0, nl + 1);
        if (line.rfind("T ", 0) == 0) {
          if (trace) std::fprintf(trace, "%s\n", line.c_str() + 2);
        } else if (line.rfind("P ", 0) == 0) {
          int done = 0, total = 0, used = 0;
          // %n stores the characters scanned and is not counted in the return value. For "P 3 16
          // search" used is 5, so the phase starts at position 7, "search".
          if (std::sscanf(line.c_str() + 2, "%d %d %n", &done, &total, &used) >= 2) {
            c.done = done;
            c.total = total > 0 ? total : 1;
            c.phase = line.substr(2 + static_cast<std::size_t>(used));
            progress.Update(children, which[n]);
          }
        } else if (line.rfind("R ", 0) == 0) {
          // Parsing without exceptions: broken JSON gives a discarded value, which the reaping
          // loop turns into an Internal result.
          c.result = json::parse(line.substr(2), nullptr, false);
          c.done = c.total;
          recordResult(c);
        } else if (line.rfind("B ", 0) == 0) {
          const json path = json::parse(line.substr(2), nullptr, false);
          if (!path.is_string()) continue;
          c.backup = path.get<std::string>();
          progress.Clear();  // the bar is drawn again at the next progress
          std::fprintf(stderr, "%s: backup saved to %s\n", c.job->portName.c_str(),
                       EscapeControls(c.backup).c_str());
        }
      }
    }
  }
  for (auto& c : children) {
    int status = 0;
    // Reaps each child, those killed above included, and gets the status that tells a signal from
    // a normal end, as in "(signal 11)".
    waitpid(c.pid, &status, 0);
    if (!c.result || c.result->is_discarded()) {
      json r;
      r["outcome"] = OutcomeName(Outcome::Internal);
      r["exit_code"] = ExitCodeOf(Outcome::Internal);
      r["message"] = OutcomeMessage(
          Outcome::Internal, c.job->portName,
          "the worker ended without a result" +
              (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")"
                                   : std::string()));
      if (!c.backup.empty()) r["backup"] = c.backup;
      c.result = r;
      recordResult(c);
    }
  }
  progress.Clear();
  if (trace) std::fclose(trace);
  if (record >= 0) close(record);

  // A read's files; without -o the values go to standard output (the result
  // lines then go to standard error).
  const bool read = !jobs.empty() && jobs.front().command == Command::Read;
  const bool yamlToStdout = read && options.output.empty() && !options.json;
  FILE* results = yamlToStdout ? stderr : stdout;
  int exitCode = kExitOk;
  bool firstDoc = true;
  for (auto& c : children) {
    json& r = *c.result;
    // The exit code is worked out again from the outcome's name; a name that is not known counts
    // as Internal.
    Outcome outcome = OutcomeNamed(r.value("outcome", std::string())).value_or(Outcome::Internal);
    int code = ExitCodeOf(outcome);
    std::string message = r.value("message", std::string());
    if (code == kExitOk && r.contains("yaml")) {
      const std::string text = r["yaml"].get<std::string>();
      if (!options.output.empty()) {
        std::string why;
        const std::string path = Expand(options.output, c.job->portName);
        if (ReplaceFile(path, text, why)) {
          message += ", saved to " + path;
        } else {
          // A read that could not be saved no longer counts as a success, though its values still
          // appear in the --json line.
          outcome = Outcome::UsageError;
          code = ExitCodeOf(outcome);
          message = OutcomeMessage(outcome, c.job->portName, "cannot save the file: " + why);
        }
      } else if (yamlToStdout) {
        // Several radios become several YAML documents, each headed by its port; a single one goes
        // out without a header.
        if (jobs.size() > 1)
          std::printf("%s--- # %s\n", firstDoc ? "" : "\n", c.job->portName.c_str());
        std::fputs(text.c_str(), stdout);
        firstDoc = false;
      }
    }
    r["outcome"] = OutcomeName(outcome);
    r["exit_code"] = code;
    r["message"] = message;
    if (code > exitCode) exitCode = code;
    if (options.json) {
      json out;
      out["port"] = c.job->portName;
      out["radio"] = RadioName(c.job->radio);
      out["command"] = CommandName(c.job->command);
      out["result"] = ResultName(code);
      out["outcome"] = OutcomeName(outcome);
      out["exit_code"] = code;
      out["message"] = message;
      // Keys the result lacks are left out here, unlike in the record. The YAML text is not passed
      // on.
      for (const char* k : {"fields", "baud", "parity", "info", "rssi", "values", "differences",
                            "read_back", "backup"})
        if (r.contains(k)) out[k] = r[k];
      std::fprintf(stdout, "%s\n", out.dump().c_str());
    } else {
      // check: the values that differ, one line each, before the result.
      if (r.contains("differences"))
        for (const auto& d : r["differences"])
          std::fprintf(results, "%s: %s: file %s, radio %s\n", c.job->portName.c_str(),
                       d["key"].get<std::string>().c_str(), ValueText(d["file"]).c_str(),
                       ValueText(d["radio"]).c_str());
      std::fprintf(results, "%s\n", message.c_str());
    }
  }
  std::fflush(nullptr);
  return exitCode;
}

}  // namespace radioctl
