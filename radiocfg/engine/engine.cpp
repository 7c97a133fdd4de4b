#include "engine.h"

#include <exception>
#include <string>

#include "controls.h"
#include "radio_frame.h"

namespace radiocfg {

void CalibrationHooks::ApplyLevelStored(Engine&, int) {}
void CalibrationHooks::ApplyLevel(Engine&, int) {}
void CalibrationHooks::ApplyAdjustment(Engine&, int, int) {}
void CalibrationHooks::HandleTestModeAck(Engine&) {}
void CalibrationHooks::SendAdjustment(Engine& engine) {
  engine.SendAdjustmentRequest();
}

const char* OperationButton(std::uint8_t op) {
  switch (op) {
    case Engine::OpReadParams:
      return ctl::kReadParams;
    case Engine::OpWriteParams:
      return ctl::kWriteParams;
    case Engine::OpReadChannels:
      return ctl::kReadChannels;
    case Engine::OpWriteChannels:
      return ctl::kWriteChannels;
    case Engine::OpTestEntryWait:
      return ctl::kTestEnter;
    default:
      return "";
  }
}

Engine::Engine(FormView& view, SerialLink& link) : view_(view), link_(link) {}

void Engine::SetCalibrationHooks(CalibrationHooks* hooks) {
  hooks_ = hooks ? hooks : &defaultHooks_;
}

void Engine::StartOperation(std::uint8_t op) {
  // A replaced operation never completes, so its button would stay disabled.
  const char* replaced = OperationButton(CurrentOp);
  if (CurrentOp != op && *replaced) view_.SetEnabled(replaced, true);
  CurrentOp = op;
  StepCount = 0;
  OpReplies = 0;
  LastWriteStep = 0;
  RefusedSteps = 0;
  OpRefusals = 0;
  OpAcceptances = 0;
  RefusalStatus.clear();
  LastOutcome = Outcome::Running;
}

void Engine::CancelOperation() {
  const char* button = OperationButton(CurrentOp);
  if (*button) view_.SetEnabled(button, true);
  if (CurrentOp != OpNone) LastOutcome = Outcome::Stopped;
  CurrentOp = OpNone;
}

// ---- buttons ----

void Engine::Button7Click() {
  if (!link_.IsOpen()) {
    view_.SetStatus("请打开串口!");
    return;
  }
  FindActive = true;
  RadioFound = false;
  FindStep = 0;
  view_.SetStatus("查找电台...");
}

void Engine::Button2Click() {
  StartOperation(OpReadParams);
  view_.SetEnabled(ctl::kReadParams, false);
  view_.SetItemIndex(ctl::kRadioBaud, view_.ItemIndex(ctl::kPortBaud));
  view_.SetItemIndex(ctl::kRadioParity, view_.ItemIndex(ctl::kPortParity));
}

void Engine::Button3Click() {
  StartOperation(OpWriteParams);
  view_.SetEnabled(ctl::kWriteParams, false);
  WriteRefusal.clear();
  ReadParamWrite(view_, WriteValues, WriteRefusal);
}

void Engine::Button5Click() {
  if (!link_.IsOpen()) {
    view_.SetStatus("请打开串口!");
    return;
  }
  view_.SetEnabled(ctl::kReadChannels, false);
  StartOperation(OpReadChannels);
  for (int i = 0; i < 16; ++i) view_.SetText(FreqEditName(i), "");
  view_.SetStatus("读频率....");
}

void Engine::Button4Click() {
  if (!link_.IsOpen()) {
    view_.SetStatus("请打开串口!");
    return;
  }
  view_.SetEnabled(ctl::kWriteChannels, false);
  StartOperation(OpWriteChannels);
  view_.SetStatus("写频率....");
  // All sixteen edits are checked now, so a bad channel never leaves the
  // radio half written.
  WriteRefusal.clear();
  for (int k = 1; k <= 8 && WriteRefusal.empty(); ++k)
    CheckChannelFields(k, &ChannelCodes[static_cast<std::size_t>(2 * (k - 1))], WriteRefusal);
}

// ---- timer ----

void Engine::Timer1Timer() {
  if (DropLostLine()) return;
  std::exception_ptr searchError;
  if (FindActive && !RadioFound && FindStep < 16) {
    try {
      SearchAttempt();
    } catch (const SerialFailure&) {
      // Counts as made; reported once, after the rest of the tick.
      if (FindStep >= 16) FindActive = false;
      searchError = std::current_exception();
    }
  }

  if (SliderHold && StepCount < 3) {
    const auto before = StepCount++;
    if (before == 2) {
      SliderHold = false;
      StepCount = 0;
    }
  }

  if (CurrentOp != OpNone) OperationStep();

  if (searchError) std::rethrow_exception(searchError);
}

void Engine::SearchAttempt() {
  const int a = FindStep;
  FindStep = static_cast<std::int16_t>(a + 1);
  if (a <= 14) {
    view_.SetItemIndex(ctl::kPortBaud, a / 3);
    view_.SetItemIndex(ctl::kPortParity, a % 3);
    view_.Repaint(ctl::kPortBaud);
    view_.Repaint(ctl::kPortParity);
    link_.ApplyPortSettings();
  }
  std::uint8_t buf[kMaxRequest];
  SendFrame(buf, request::ReadVersion(buf));
  if (FindStep == 16) {
    view_.SetStatus("查找失败");
    FindActive = false;
  }
}

void Engine::FinishOperation(const char* button, const char* status, const char* noAnswer,
                             const char* refused) {
  const std::uint8_t op = CurrentOp;
  CurrentOp = OpNone;
  view_.SetEnabled(button, true);
  // Requests do not wait for their replies, so only the end can tell that the
  // radio never answered (wrong baud rate, radio off) or said no.
  if (OpReplies == 0) {
    LastOutcome = Outcome::NoAnswer;
    view_.SetStatus(noAnswer);
    return;
  }
  if (refused && RefusedSteps != 0) {
    std::string fields;
    for (int step = 1; step < 32; ++step) {
      if (!(RefusedSteps & (1u << step))) continue;
      if (!fields.empty()) fields += "、";
      fields += WriteStepCaption(op, step);
    }
    LastOutcome = Outcome::Refused;
    view_.SetStatus("电台拒绝：" + fields + "，" + refused);
    return;
  }
  LastOutcome = Outcome::Completed;
  view_.SetStatus(status);
}

void Engine::NoteRefusal(int step) {
  if (step >= 1 && step < 32) RefusedSteps |= 1u << step;
}

void Engine::NoteAnswer(bool accepted, const char* status) {
  if (accepted) {
    ++OpAcceptances;
  } else if (OpRefusals++ == 0) {
    RefusalStatus = status;
  }
  view_.SetStatus(status);
}

std::string WriteStepCaption(std::uint8_t op, int step) {
  if (op == Engine::OpWriteChannels)
    return step >= 1 && step <= 8 ? "信道" + std::to_string(step) : "";
  if (op != Engine::OpWriteParams) return "";
  switch (step) {
    case 1:
      return "信道";
    case 2:
      return "地址";
    case 3:
      return "空中波特率";
    case 4:
      return "功率档位";
    case 5:
      return "Vox 档位、静噪档位、保持时间";
    case 6:
      return "串口波特率、校验位";
    default:
      return "";
  }
}

void Engine::AbortOperation(const std::string& status) {
  CancelOperation();
  view_.SetStatus(status);
}

void Engine::OperationStep() {
  try {
    switch (CurrentOp) {
      case OpReadParams:
        if (StepCount < 8) {
          ReadParamsStep(StepCount + 1);
          ++StepCount;
          if (StepCount == 7)
            FinishOperation(ctl::kReadParams, "读参数完成", "未收到电台应答，读参数失败");
        }
        break;
      case OpWriteParams:
        if (StepCount < 7) {
          if (!WriteParamsStep(StepCount + 1)) return;
          ++StepCount;
          if (StepCount == 7)
            FinishOperation(ctl::kWriteParams, "写参数完成", "未收到电台应答，写参数失败",
                            "写参数失败");
        }
        break;
      case OpReadChannels:
        if (StepCount < 8) {
          const int k = StepCount + 1;
          std::uint8_t buf[kMaxRequest];
          SendFrame(buf, request::ReadFrequencies(buf, static_cast<std::uint8_t>(k)));
          view_.SetStatus("读信道:  " + std::to_string(k));
          ++StepCount;
          if (k == 8)
            FinishOperation(ctl::kReadChannels, "读频率完成", "未收到电台应答，读频率失败");
        }
        break;
      case OpWriteChannels:
        if (StepCount < 9) {
          const int k = StepCount + 1;
          if (k <= 8) {
            if (!WriteChannelStep(k)) return;
            view_.SetStatus("写信道: " + std::to_string(k));
            ++StepCount;
            break;
          }
          // One more tick, as the parameter write has: the eighth channel's
          // answer decides the end status too.
          ++StepCount;
          FinishOperation(ctl::kWriteChannels, "写频率完成", "未收到电台应答，写频率失败",
                          "写频率失败");
        }
        break;
      case OpTestEntryWait:
        if (StepCount < 5) {
          const auto before = StepCount++;
          if (before == 3) {
            view_.SetEnabled(ctl::kTestEnter, true);
            CurrentOp = OpNone;
          }
        }
        break;
      case OpSendAdjustment:
        hooks_->SendAdjustment(*this);
        CurrentOp = OpNone;
        break;
      case OpSendTestPoint:
        view_.Sleep(100);
        SendTx(8);
        CurrentOp = OpNone;
        break;
      default:
        break;
    }
  } catch (const SerialFailure&) {
    // The same step runs again at the next tick.
  }
}

bool Engine::ReadParamsStep(int step) {
  switch (step) {
    case 1:
      SendTx(request::ReadChannel(TxFrame.data()));
      LastParamCmd = 0;
      view_.SetStatus("读信道....");
      break;
    case 2:
      SendTx(request::ReadAddress(TxFrame.data()));
      LastParamCmd = 1;
      view_.SetStatus("读地址....");
      break;
    case 3:
      SendTx(request::ReadRssi(TxFrame.data()));
      LastParamCmd = 3;
      view_.SetStatus("读RSSI....");
      break;
    case 4:
      SendTx(request::ReadAirRate(TxFrame.data()));
      LastParamCmd = 4;
      view_.SetStatus("读空中速率....");
      break;
    case 5:
      SendTx(request::ReadPower(TxFrame.data()));
      LastParamCmd = 6;
      view_.SetStatus("读功率....");
      break;
    case 6:
      SendTx(request::ReadVox(TxFrame.data()));
      LastParamCmd = 5;
      view_.SetStatus("读VOX....");
      break;
    case 7:
      SendTx(request::ReadVersion(TxFrame.data()));
      break;
    default:
      break;
  }
  return true;
}

namespace {
std::uint8_t Low8(long v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}
}  // namespace

bool ReadParamWrite(const FormView& view, ParamWrite& out, std::string& refusal) {
  auto refuse = [&refusal](const char* why) {
    refusal = std::string(why) + "，写参数已停止";
    return false;
  };
  long value = 0;
  if (!ParseTextValue(view.Text(ctl::kChannel), value)) return refuse("信道不是数字");
  if (value < 0 || value > 0xFF) return refuse("信道超出范围(0~255)");
  out.channel = Low8(value);
  if (!ParseTextValue(view.Text(ctl::kAddress), value)) return refuse("地址不是数字");
  if (value < 0 || value > 0xFFFFFF) return refuse("地址超出范围(0~16777215)");
  out.address = static_cast<std::uint32_t>(value);
  // A typed text that names no item: position -1 would go out as a code the
  // radio takes for a real setting (air rate 0, VOX 0xF_, baud code 0).
  const int air = view.ItemIndex(ctl::kAirRate);
  if (air < 0) return refuse("空中波特率不在列表中");
  out.airRate = Low8(air + 1);
  // No power item: 0xFF, which the radio refuses and so keeps its power.
  out.power = Low8(view.ItemIndex(ctl::kPower));
  const int vox = view.ItemIndex(ctl::kVox);
  if (vox < 0) return refuse("Vox档位不在列表中");
  const int squelch = view.ItemIndex(ctl::kSquelch);
  if (squelch < 0) return refuse("静噪档位不在列表中");
  out.voxSquelch = Low8(vox * 16 + squelch);
  if (!ParseTextValue(view.Text(ctl::kHoldTime), value)) return refuse("保持时间不是数字");
  if (value < 0 || value > 0xFF) return refuse("保持时间超出范围(0~255)");
  out.hold = Low8(value);
  const int baud = view.ItemIndex(ctl::kRadioBaud);
  if (baud < 0) return refuse("串口波特率不在列表中");
  const int parity = view.ItemIndex(ctl::kRadioParity);
  if (parity < 0) return refuse("校验位不在列表中");
  out.serial = Low8(parity * 16 + baud + 1);
  return true;
}

bool Engine::WriteParamsStep(int step) {
  if (step == 7) return true;  // nothing is sent
  // Nothing goes out unless the whole set, as the button found it, can be
  // written as shown.
  if (!WriteRefusal.empty()) {
    AbortOperation(WriteRefusal);
    return false;
  }
  const ParamWrite& w = WriteValues;
  switch (step) {
    case 1:
      SendTx(request::WriteChannel(TxFrame.data(), w.channel));
      LastParamCmd = 0;
      view_.SetStatus("写信道....");
      break;
    case 2:
      SendTx(request::WriteAddress(TxFrame.data(), w.address));
      view_.SetStatus("写地址....");
      break;
    case 3:
      SendTx(request::WriteAirRate(TxFrame.data(), w.airRate));
      view_.SetStatus("写空中速率....");
      break;
    case 4:
      SendTx(request::WritePower(TxFrame.data(), w.power));
      break;
    case 5:
      SendTx(request::WriteVox(TxFrame.data(), w.voxSquelch, w.hold));
      view_.SetStatus("写Vox....");
      break;
    case 6:
      SendTx(request::WriteSerial(TxFrame.data(), w.serial));
      LastParamCmd = 4;
      view_.SetStatus("写波特率....");
      break;
    default:
      break;
  }
  // Power and VOX have answers of their own that name them; only the other
  // steps are answered by the bare accept/refuse frame.
  if (step != 4 && step != 5) LastWriteStep = step;
  return true;
}

bool Engine::CheckChannelFields(int k, std::uint16_t codes[2], std::string& refusal) {
  for (int side = 0; side < 2; ++side) {
    const std::string what = "信道" + std::to_string(k) + (side == 0 ? "发射频率" : "接收频率");
    const std::string text = view_.Text(FreqEditName(2 * (k - 1) + side));
    const FrequencyCheck check = CheckFrequency(text, side == 1);
    switch (check.fit) {
      case FrequencyFit::Holds:
        codes[side] = check.code;
        continue;
      case FrequencyFit::NotANumber:
        refusal = what + "不是数字，写频率已停止";
        return false;
      case FrequencyFit::OutOfRange:
        refusal = what + "超出范围，写频率已停止";
        return false;
      case FrequencyFit::OffRaster: {
        // The radio would be tuned to a neighbouring step while the edit
        // still showed the value typed.
        std::string nearest;
        for (const std::uint16_t c : check.nearest)
          nearest += (nearest.empty() ? "" : "或") + FrequencyText(c, side == 1);
        refusal = what + text + "不在12.5kHz步进上" + (nearest.empty() ? "" : "，可用" + nearest) +
                  "，写频率已停止";
        return false;
      }
    }
  }
  return true;
}

bool Engine::WriteChannelStep(int k) {
  if (!WriteRefusal.empty()) {
    AbortOperation(WriteRefusal);
    return false;
  }
  const std::size_t i = static_cast<std::size_t>(2 * (k - 1));
  SendTx(request::WriteFrequencies(TxFrame.data(), static_cast<std::uint8_t>(k), ChannelCodes[i],
                                   ChannelCodes[i + 1]));
  LastWriteStep = k;
  return true;
}

void Engine::SendAdjustmentRequest() {
  std::uint8_t buf[kMaxRequest];
  const int slider = SliderNo;
  const std::uint8_t code =
      slider >= 1 && slider <= 7 ? kSliderCodes[static_cast<std::size_t>(slider - 1)] : 0;
  SendFrame(buf, request::SetAdjustment(buf, code, TestPoint, Low8(SliderPos)));
}

// ---- sending and receiving ----

void Engine::SendFrame(const std::uint8_t* data, std::size_t n) {
  link_.Write(data, n);
  view_.AppendLog("<- " + radioframe::BytesToHex(data, n));
}

void Engine::OnCommReceive(int port) {
  if (port != link_.PortNumber()) return;
  try {
    while (link_.BufferedSize() > 0) {
      const int room = kRxMax - RxCount;
      if (room <= 0) {
        // The block is full: what is left belongs to no frame that could
        // still pass the sum test, so it is dropped rather than kept to
        // spoil the next reply.
        std::uint8_t discard[256];
        while (link_.Take(discard, sizeof discard) > 0) {
        }
        break;
      }
      const std::size_t got = link_.Take(RxBlock.data() + RxCount, static_cast<std::size_t>(room));
      if (got == 0) break;
      RxCount += static_cast<std::int32_t>(got);
    }
    if (RxCount > 0) {
      if (view_.LogLineCount() > 200) view_.ClearLog();
      view_.AppendLog("-> " + radioframe::BytesToHex(RxBlock.data(), RxCount));
      view_.ScrollLogToEnd();
    }
    if (RxCount > 2 && radioframe::IsValidBlock(RxBlock.data(), RxCount)) {
      const Reply reply = ClassifyReply(RxBlock.data(), RxCount);
      if (reply.kind != ReplyKind::None) ApplyReply(reply);
    } else if (RxCount > 0 && CalEntryPending && RxBlock[0] == 0x06) {
      hooks_->HandleTestModeAck(*this);
    }
  } catch (...) {
    // Whatever went wrong, the next notification starts a new block.
  }
  RxCount = 0;
  DropLostLine();
}

// The device has gone (adapter unplugged, the far end of a pty closed): no
// request can be answered any more, so a write step would be retried for
// ever and the search would report a failed write at every tick. The running
// activity ends and the port is closed as the user would close it.
bool Engine::DropLostLine() {
  if (!link_.IsOpen() || !link_.comm().LineFailed()) return false;
  CancelOperation();
  FindActive = false;
  link_.CloseFromBar();
  view_.SetStatus(kLineLost);
  return true;
}

void Engine::ApplyReply(const Reply& reply) {
  const auto& v = reply.values;
  if (reply.kind != ReplyKind::None) ++OpReplies;
  switch (reply.kind) {
    case ReplyKind::Version:
      view_.SetText(ctl::kVersion, std::to_string(v[0]));
      view_.SetStatus("读版本成功");
      FindActive = false;
      RadioFound = true;
      view_.SetItemIndex(ctl::kRadioBaud, view_.ItemIndex(ctl::kPortBaud));
      view_.SetItemIndex(ctl::kRadioParity, view_.ItemIndex(ctl::kPortParity));
      break;
    case ReplyKind::WriteAccepted:
      if (LastParamCmd == 4) {
        view_.SetItemIndex(ctl::kPortBaud, view_.ItemIndex(ctl::kRadioBaud));
        view_.SetItemIndex(ctl::kPortParity, view_.ItemIndex(ctl::kRadioParity));
        link_.ApplyPortSettings();
        // Follow once: a later acceptance (say of a channel write) must not
        // move the port to whatever the boxes show by then.
        LastParamCmd = 0;
      }
      NoteAnswer(true, "操作成功");
      break;
    case ReplyKind::WriteRefused:
      // The refusal frame names no command, so it goes to the last request
      // sent that this frame answers; power and VOX, answered by frames of
      // their own, cannot take a late refusal of the step before them.
      if (CurrentOp == OpWriteParams || CurrentOp == OpWriteChannels) NoteRefusal(LastWriteStep);
      NoteAnswer(false, "操作失败");
      break;
    case ReplyKind::Channel:
      view_.SetText(ctl::kChannel, std::to_string(v[0]));
      view_.SetStatus("读信道成功");
      break;
    case ReplyKind::Address:
      view_.SetText(ctl::kAddress, std::to_string(v[0]));
      view_.SetStatus("读地址成功");
      break;
    case ReplyKind::AirRate:
      view_.SetItemIndex(ctl::kAirRate, v[0] == 2 ? 1 : 0);
      view_.SetStatus("读空中速率成功");
      break;
    case ReplyKind::VoxWriteResult:
      if (v[0] != 0 && CurrentOp == OpWriteParams) NoteRefusal(5);
      NoteAnswer(v[0] == 0, v[0] == 0 ? "写VOX成功" : "写VOX失败");
      break;
    case ReplyKind::Vox:
      view_.SetItemIndex(ctl::kVox, v[0]);
      view_.SetItemIndex(ctl::kSquelch, v[1]);
      view_.SetText(ctl::kHoldTime, std::to_string(v[2]));
      view_.SetStatus("读VOX成功");
      break;
    case ReplyKind::PowerWriteResult:
      if (v[0] != 0 && CurrentOp == OpWriteParams) NoteRefusal(4);
      NoteAnswer(v[0] == 0, v[0] == 0 ? "写功率成功" : "写功率失败");
      break;
    case ReplyKind::Power:
      if (v[0] == 0xFF) {
        NoteAnswer(false, "读功率失败");
      } else {
        view_.SetItemIndex(ctl::kPower, v[0]);
        view_.SetStatus("读功率成功");
      }
      break;
    case ReplyKind::Rssi:
      view_.SetText(ctl::kRssi, std::to_string(v[0]) + " " + std::to_string(v[1]));
      view_.SetStatus("读RSSI");
      break;
    case ReplyKind::Frequencies: {
      const int k = v[0];
      if (k < 1 || k > 8) break;  // no pair of edits for it
      view_.SetText(FreqEditName(2 * (k - 1)),
                    FrequencyText(static_cast<std::uint16_t>(v[1]), false));
      view_.SetText(FreqEditName(2 * (k - 1) + 1),
                    FrequencyText(static_cast<std::uint16_t>(v[2]), true));
      break;
    }
    case ReplyKind::LevelStored:
      hooks_->ApplyLevelStored(*this, v[0]);
      break;
    case ReplyKind::Level:
      hooks_->ApplyLevel(*this, v[0]);
      break;
    case ReplyKind::Adjustment:
      hooks_->ApplyAdjustment(*this, v[0], v[1]);
      break;
    case ReplyKind::None:
      break;
  }
}

}  // namespace radiocfg
