// ORVCOM's read and write on the command line: the command layer on OrvView
// (orv_view.h) and radioctl's loop.
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "LanguageFlag.h"
#include "Qmcmd.h"
#include "backup.h"
#include "event_loop.h"
#include "job.h"
#include "open_error_text.h"
#include "orv_view.h"
#include "port_directory.h"
#include "read_values.h"
#include "tracing.h"

namespace radioctl {

using namespace orvcom;

namespace {

bool IsPortOutcome(QmOutcome o) {
  return o == QmOutcome::NoIdlePort || o == QmOutcome::PortOpenFailed ||
         o == QmOutcome::PortSettingsFailed || o == QmOutcome::PortStillSending;
}

std::string PortProblem(std::optional<QmOutcome> o) {
  if (!o) return "the port went away";
  switch (*o) {
    case QmOutcome::NoIdlePort:
      return "no port to open";
    case QmOutcome::PortSettingsFailed:
      return "the port does not take the line settings";
    case QmOutcome::PortStillSending:
      return "the port still sends the data queued before it was closed; try again shortly";
    default:
      return "the port did not open";
  }
}

// English unless the user's locale asks for Chinese, as the language dialog
// would be answered.
unsigned char LanguageFromLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::strncmp(v, "zh", 2) == 0 ? 0 : 1;
  }
  return 1;
}

}  // namespace

JobResult RunOrvJob(const JobRequest& req, JobSink& sink) {
  JobResult result;
  EventLoop loop;
  // Sender first: with both due at once it runs first, as in the window.
  const int sendTimer = loop.AddTimer(10, [] { OnSendTick(); });
  const int recvTimer = loop.AddTimer(10, [] { OnRecvTick(); });
  const unsigned char language = LanguageFromLocale();
  OrvView view(loop, sendTimer, recvTimer, sink, language == 1);
  serialcomm::DirectoryPortOpener directory{serialcomm::PortDirectory()};
  TracingOpener opener(directory, req.portName, sink, req.start);

  ResetQmcmdState();
  LanguageFlag = language;
  SetQmcmdView(&view);
  // The port is watched and the request after a reply timed on this loop.
  SetQmcmdScheduler(&loop);
  ComPortOpener = &opener;
  struct Restore {
    ~Restore() {
      ResetQmcmdState();
      SetQmcmdScheduler(nullptr);
      SetQmcmdView(nullptr);
      ComPortOpener = nullptr;
    }
  } restore;

  auto finish = [&](Outcome o, const std::string& what, std::vector<std::string> fields = {}) {
    result.End(o, req.portName, what, std::move(fields));
    return result;
  };

  // The port dialog's OK with the port chosen and 9600 baud, no parity.
  view.SetItemIndex(QmCtl::Comb_ComNo, req.portNumber - 1);
  if (!DialogOpenPort(req.portNumber - 1, 1, 0)) {
    const serialcomm::SerialError& e = opener.lastError();
    return finish(Outcome::PortFailure,
                  e.code != 0 ? serialcomm::OpenErrorText(e) : PortProblem(view.outcome));
  }

  // One exchange (the connect scan, then the read or write sequence).
  auto exchange = [&](bool write) {
    view.outcome.reset();
    BeginExchange(write);
    if (!view.outcome) loop.Run();
    // A port that closed under the exchange is the outcome, whatever the
    // exchange made of it.
    view.portWentAway = !IsPortOpen() && !(view.outcome && IsPortOutcome(*view.outcome));
    return view.outcome;
  };
  auto failed = [&](std::optional<QmOutcome> o) -> std::optional<JobResult> {
    if (view.portWentAway || !o) return finish(Outcome::LineLost, "");
    switch (*o) {
      case QmOutcome::ReadDone:
      case QmOutcome::WriteDone:
        return std::nullopt;
      case QmOutcome::NoRadio:
        return finish(Outcome::NoAnswer, "answer from the radio at any line setting");
      case QmOutcome::ReadFailed:
        return finish(Outcome::NoAnswer, "answer from the radio to the read");
      case QmOutcome::WriteFailed:
        // Bytes came back but were no acknowledgement: the radio said no.
        if (opener.bytesSinceWrite() > 0) return finish(Outcome::Refused, "the write");
        return finish(Outcome::NoAnswer, "answer from the radio to the write");
      case QmOutcome::NoIdlePort:
      case QmOutcome::PortOpenFailed:
      case QmOutcome::PortSettingsFailed:
      case QmOutcome::PortStillSending:
        return finish(Outcome::PortFailure, PortProblem(*o));
    }
    return finish(Outcome::LineLost, "");
  };
  auto shown = [&] {
    OrvParams p;
    p.channel = view.ItemIndex(QmCtl::ComboChnn) + 1;
    p.airRateIndex = view.ItemIndex(QmCtl::ComboAirBaud);
    p.serialBaudIndex = view.ItemIndex(QmCtl::ComboRadioSerBaud);
    p.serialParity = view.ItemIndex(QmCtl::ComboRadioParity);
    p.radioId = view.Text(QmCtl::EditID);
    return p;
  };
  auto lineText = [&] {
    return LineText(kOrvBauds[BaudIndex <= 5 ? BaudIndex : 1], ParityIndex <= 2 ? ParityIndex : 0);
  };

  auto info = [&] {
    return "model " + std::to_string(RadioParams.Model) + ", " + view.Text(QmCtl::EditModelVer);
  };
  // A value the window shows as no selection, or as other digits, cannot go
  // into a file.
  auto readValues = [&](RadioConfig& values) -> std::optional<JobResult> {
    if (auto outside = OrvOutsideLists(RadioParamsSent))
      return finish(Outcome::BadValue, outside->text, {outside->field});
    values.radio = Radio::Orv;
    values.orvParams = shown();
    if (auto problem = SavedFileProblem(values))
      return finish(Outcome::BadValue, "a value the file cannot hold: " + problem->text,
                    {problem->field});
    return std::nullopt;
  };

  if (req.command == Command::Write) {
    if (!req.backupDir.empty()) {
      // The whole radio before the first write request.
      if (auto r = failed(exchange(false))) return *r;
      RadioConfig before;
      std::optional<JobResult> r = readValues(before);
      std::string why;
      if (!r && !SaveJobBackup(req, before, info(), result.backupPath, why))
        r = finish(Outcome::UsageError, "cannot save the backup, nothing was written: " + why);
      if (!r) sink.BackupSaved(result.backupPath);
      if (r) {
        ReleasePort();
        return *r;
      }
    }
    const OrvParams& p = *req.config.orvParams;
    view.SetItemIndex(QmCtl::ComboChnn, p.channel - 1);
    view.SetItemIndex(QmCtl::ComboAirBaud, p.airRateIndex);
    view.SetItemIndex(QmCtl::ComboRadioSerBaud, p.serialBaudIndex);
    view.SetItemIndex(QmCtl::ComboRadioParity, p.serialParity);
    view.SetText(QmCtl::EditID, p.radioId);
    if (auto r = failed(exchange(true))) {
      // What a refusing radio holds now, for the record; the refusal is told.
      if (r->outcome == Outcome::Refused && !failed(exchange(false))) {
        RadioConfig back;
        back.radio = Radio::Orv;
        back.orvParams = shown();
        r->readBack = back;
        ReleasePort();
      }
      return *r;
    }
  }
  // A read, or the read-back of a write.
  if (auto r = failed(exchange(false))) return *r;
  const OrvParams have = shown();
  result.info = info();
  if (req.command == Command::Write) {
    RadioConfig back;
    back.radio = Radio::Orv;
    back.orvParams = have;
    result.readBack = back;
    const OrvParams& want = *req.config.orvParams;
    std::vector<std::string> differ;
    const auto cmp = [&](const char* name, bool same) {
      if (!same) differ.push_back(name);
    };
    cmp("channel", want.channel == have.channel);
    cmp("air_rate", want.airRateIndex == have.airRateIndex);
    cmp("serial_baud", want.serialBaudIndex == have.serialBaudIndex);
    cmp("serial_parity", want.serialParity == have.serialParity);
    cmp("radio_id", want.radioId == have.radioId);
    ReleasePort();
    if (!differ.empty()) {
      std::string list;
      for (const auto& k : differ) list += (list.empty() ? "" : ", ") + k;
      return finish(Outcome::NotHeld, list, differ);
    }
    return finish(Outcome::Done, "written and verified at " + lineText());
  }
  RadioConfig values;
  if (auto r = readValues(values)) {
    ReleasePort();
    return *r;
  }
  result.values = values;
  result.baud = kOrvBauds[BaudIndex <= 5 ? BaudIndex : 1];
  result.parity = ParityIndex <= 2 ? ParityIndex : 0;
  const std::string line = lineText();
  ReleasePort();
  return finish(Outcome::Done, "read at " + line);
}

}  // namespace radioctl
