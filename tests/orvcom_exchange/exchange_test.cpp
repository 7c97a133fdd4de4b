// Connect, read and write exchanges in virtual time against the in-process
// transceiver: 10 ms ticks of Timer_SdCmd and Timer_RecCmd.
#include <gtest/gtest.h>

#include "hostile_server.h"
#include "net_serial_port.h"
#include "orv_rig.h"

using namespace orvcom;

namespace {

using serialcomm::Parity;

// Fixture for whole exchanges. BeginExchange(false) starts a read and BeginExchange(true) a write,
// and both begin with the connect scan. RunWhile and RunToEnd then move virtual time on, while the
// tests look at the shared exchange state (Connecting, TriesLeft, StepIndex) and at what the fake
// window recorded.
class Exchange : public OrvRig {
 protected:
  // The defaults match the settings the scan tries first, 9600 without parity, so the first probe
  // finds this radio. The fixed values come back in the window: version 0x12 as "1.2", channel 7
  // as list index 6, radioId as "654321".
  radiosim::OrvSettings Radio(int baudIndex = 1, int parityIndex = 0, std::uint8_t model = 1) {
    radiosim::OrvSettings s;
    s.baudIndex = baudIndex;
    s.parityIndex = parityIndex;
    s.model = model;
    s.version = 0x12;
    s.channel = 7;
    s.airRate = 2;
    s.radioId = {0x65, 0x43, 0x21};
    return s;
  }
  // The identify requests the PC sent, with the settings they went out with.
  std::vector<serialcomm::LineState> IdentifyLines(radiosim::OrvWire& w) {
    std::vector<serialcomm::LineState> out;
    // The command is byte 3 of a frame, so shorter writes are skipped before it is looked at. Step
    // 0 of a read sends 0x27 as well, so a count taken after a read includes that request and not
    // just the probes.
    for (const auto& wr : w.Writes())
      if (wr.bytes.size() > 3 && wr.bytes[3] == 0x27) out.push_back(wr.pcLine);
    return out;
  }
};

TEST_F(Exchange, RadioAt300EvenIsFoundOnTry15) {
  auto& w = Wire(1, Radio(5, 2));
  BeginExchange(false);
  ASSERT_TRUE(Connecting);
  EXPECT_EQ(view.progressCaption, "Connect");
  EXPECT_EQ(view.progressMax, 19);
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  // Only failed tries are taken off: 14 probes got no answer, and the fifteenth, which was
  // answered, costs nothing.
  EXPECT_EQ(TriesLeft, 19 - 14);
  const auto lines = IdentifyLines(w);
  ASSERT_EQ(lines.size(), 15u);
  // The scan tries three parities at each rate before it moves to the next one. The last probe has
  // i = 14: 14 / 3 = 4 gives 300 baud and 14 % 3 = 2 gives even parity.
  const int rates[] = {9600, 4800, 2400, 1200, 300};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(lines[i].baud, rates[i / 3]) << i;
    EXPECT_EQ(lines[i].parity, static_cast<Parity>(i % 3)) << i;
  }
  // Only the last probe reached the radio.
  EXPECT_EQ(w.radio().framesHeard().size(), 1u);
  // A try at TimeoutBase 6 lasts 82 ticks, at 4800 (TimeoutBase 10) 86.
  const auto writes = w.Writes();
  // Writes 0 to 2 went out at 9600 and write 3 is the first at 4800, so the two differences
  // measure one wait at each rate. Both come to TimeoutBase + 76 ticks: 6 + 76 = 82 and 10 + 76 =
  // 86.
  EXPECT_EQ(writes[1].atMs - writes[0].atMs, 820);
  EXPECT_EQ(writes[4].atMs - writes[3].atMs, 860);

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Read correct!");
  EXPECT_EQ(view.messages.back().outcome, QmOutcome::ReadDone);
  EXPECT_EQ(view.combos[QmCtl::ComboRadioSerBaud].index, 5);
  EXPECT_EQ(view.combos[QmCtl::ComboRadioParity].index, 2);
  EXPECT_EQ(view.panels[2], "300-E-1");
}

// One language's expected closing message of a successful read. The window shows it through a
// different kind of box for each language, and the English one has no caption.
struct ReadLang {
  int lang;
  const char* text;
  const char* caption;
  const char* kind;
};

// GoogleTest finds this by argument-dependent lookup and prints the text, not the raw bytes of the
// struct, when a case fails.
void PrintTo(const ReadLang& c, std::ostream* os) {
  *os << c.text;
}

class ReadOutcome : public Exchange, public ::testing::WithParamInterface<ReadLang> {};

TEST_P(ReadOutcome, ReadFillsTheWindowAndEnablesWriting) {
  LanguageFlag = static_cast<unsigned char>(GetParam().lang);
  auto& w = Wire(1, Radio(2, 1));  // 4800 odd
  // The terminal's state is set up so that the changes show: the receive timer runs beforehand,
  // and the ticked box makes the end of the exchange start Timer_TrttData too.
  view.checked[QmCtl::Check_AutoTrtt] = true;
  view.timers[QmTimer::Timer_RecData] = true;
  // A stale selection, so that the -1 expected later proves that the start of the read cleared the
  // field.
  view.combos[QmCtl::ComboAirBaud].index = 3;
  BeginExchange(false);
  EXPECT_FALSE(view.Timer(QmTimer::Timer_RecData));  // terminal stopped while it runs
  EXPECT_FALSE(view.Timer(QmTimer::Timer_TrttData));
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  // Read started: fields emptied, progress in the read phase.
  EXPECT_EQ(view.combos[QmCtl::ComboAirBaud].index, -1);
  // One unit for each of the four read requests: 0x27, 0x23, 0x24 and 0x26.
  EXPECT_EQ(view.progressMax, 4);
  EXPECT_EQ(view.progressPos, 0);
  ASSERT_TRUE(RunToEnd());

  // The first 0x27 is the probe that matched and the second is read step 0. The four probes sent
  // before 4800 odd was reached are not in the list, because the radio could not hear them.
  EXPECT_EQ(Commands(w), (std::vector<std::uint8_t>{0x27, 0x27, 0x23, 0x24, 0x26}));
  EXPECT_EQ(view.combos[QmCtl::ComboChnn].index, 6);
  EXPECT_EQ(view.combos[QmCtl::ComboAirBaud].index, 2);
  EXPECT_EQ(view.combos[QmCtl::ComboRadioSerBaud].index, 2);
  EXPECT_EQ(view.combos[QmCtl::ComboRadioParity].index, 1);
  EXPECT_EQ(view.texts[QmCtl::EditModelVer], "ORVCOM1.2");
  EXPECT_EQ(view.texts[QmCtl::EditID], "654321");
  EXPECT_TRUE(view.enabled[QmCtl::ComboAirBaud]);
  EXPECT_TRUE(view.enabled[QmCtl::Speed_W]);
  EXPECT_TRUE(view.enabled[QmCtl::FileWrite]);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].kind, GetParam().kind);
  EXPECT_EQ(view.messages[0].text, GetParam().text);
  EXPECT_EQ(view.messages[0].caption, GetParam().caption);
  EXPECT_FALSE(view.progressVisible);
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
  EXPECT_TRUE(view.Timer(QmTimer::Timer_TrttData));  // Check_AutoTrtt is ticked
  // The last position reported is 3 of 4; the final reply ends the read without reporting another.
  EXPECT_EQ(view.positions.back(), 3);
  const std::vector<std::string> phases = {GetParam().lang == 1 ? "Connect" : "连接电台",
                                           GetParam().lang == 1 ? "Read" : "读参数"};
  EXPECT_EQ(view.phases, phases);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadOutcome,
                         ::testing::Values(ReadLang{1, "Read correct!", "", "info"},
                                           ReadLang{0, "参数读取成功", "读参数", "plain"}),
                         [](const auto& info) {
                           // GoogleTest allows only ASCII letters and digits in a parameter name,
                           // so the Chinese text itself could not serve here.
                           return std::string(info.param.lang == 1 ? "English" : "Chinese");
                         });

TEST_F(Exchange, WriteIsAcknowledgedStepByStepAndThePortFollows) {
  auto& w = Wire(1, Radio(1, 0));
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(view.LastText(), "Read correct!");
  // Frames the read already caused. The write adds five: its own probe at index before, then steps
  // 0 to 3 at before + 1 to before + 4.
  const std::size_t before = w.radio().framesHeard().size();

  view.combos[QmCtl::ComboChnn].index = 12;         // NO.13
  view.combos[QmCtl::ComboRadioSerBaud].index = 3;  // 2400
  view.combos[QmCtl::ComboRadioParity].index = 2;   // even
  view.combos[QmCtl::ComboAirBaud].index = 4;
  view.texts[QmCtl::EditID] = "000777";
  BeginExchange(true);
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  // Drops the positions reported while connecting, so that the list checked at the end holds the
  // write phase alone.
  view.positions.clear();
  EXPECT_EQ(view.progressCaption, "Write");
  EXPECT_EQ(view.progressMax, 5);
  // Each acknowledgement moves one step on; the next request waits for it.
  std::vector<int> stepAtWrite;
  // The probe is already counted here, so the first change seen in the loop is the request of
  // write step 0.
  int lastWrites = static_cast<int>(w.Writes().size());
  ASSERT_TRUE(RunWhile([&] {
    if (static_cast<int>(w.Writes().size()) != lastWrites) {
      lastWrites = static_cast<int>(w.Writes().size());
      stepAtWrite.push_back(StepIndex);
    }
    return Running();
  }));
  // One request for each step, in order. A repeated request would show up as a repeated number,
  // and one sent before its acknowledgement as a step that lags behind.
  EXPECT_EQ(stepAtWrite, (std::vector<int>{0, 1, 2, 3}));
  const auto& heard = w.radio().framesHeard();
  ASSERT_EQ(heard.size(), before + 5);
  EXPECT_EQ(heard[before + 1], MakeWriteFrame(0, {4}));
  // The ID travels as two decimal digits to a byte: "000777" becomes 00 07 77.
  EXPECT_EQ(heard[before + 2], MakeWriteFrame(1, {0x00, 0x07, 0x77}));
  // The channel list counts from 0 and the radio from 1, so index 12 is sent as 13.
  EXPECT_EQ(heard[before + 3], MakeWriteFrame(2, {13}));
  // The serial settings go last, so the requests before them still travel under the settings that
  // the probe found.
  EXPECT_EQ(heard[before + 4], MakeWriteFrame(3, {0x33}));
  EXPECT_EQ(w.radio().settings().channel, 13);
  EXPECT_EQ(w.radio().settings().baudIndex, 3);
  EXPECT_EQ(w.radio().settings().parityIndex, 2);

  EXPECT_EQ(view.LastText(), "Write correct!");
  EXPECT_EQ(view.positions, (std::vector<int>{1, 2, 3}));
  // The port follows the radio, and the port dialog shows it.
  EXPECT_EQ(BaudIndex, 3);
  EXPECT_EQ(ParityIndex, 2);
  EXPECT_EQ(w.PcLine().baud, 2400);
  EXPECT_EQ(w.PcLine().parity, Parity::Even);
  EXPECT_EQ(view.combos[QmCtl::ComboBaudRate].index, 3);
  EXPECT_EQ(view.combos[QmCtl::ComboParity].index, 2);
  EXPECT_EQ(view.panels[2], "2400-E-1");
  EXPECT_EQ(TimeoutBase, 11);

  // The next read finds the radio on its first probe.
  const std::size_t probes = IdentifyLines(w).size();
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Read correct!");
  EXPECT_EQ(IdentifyLines(w).size(), probes + 2);  // the probe and read step 0
  EXPECT_EQ(view.combos[QmCtl::ComboChnn].index, 12);
}

TEST_F(Exchange, Model12PassesTheProbeButFailsTheRead) {
  Wire(1, Radio(1, 0, 12));
  BeginExchange(false);
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  // No try was used up, so the very first probe was accepted, and its reply already filled the
  // version panel.
  EXPECT_EQ(TriesLeft, 19);
  EXPECT_EQ(view.panels[0], "ORVCOM1.2");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Read error!");
  EXPECT_EQ(view.messages.back().kind, "info");
  // A failed read leaves writing disabled; only the successful read in the tests above enables it.
  EXPECT_FALSE(view.enabled[QmCtl::Speed_W]);
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
}

TEST_F(Exchange, Model17FailsTheProbeAndEachAnswerCostsTwoTries) {
  auto& w = Wire(1, Radio(1, 0, 17));
  BeginExchange(false);
  ASSERT_TRUE(RunWhile([] { return TriesLeft == 19; }));
  // An invalid reply takes one try at once but leaves the line settings alone, which is why the
  // parity is still 0 here. Only when the wait runs out is a second try taken and the next parity
  // chosen.
  EXPECT_EQ(TriesLeft, 18);  // the invalid reply
  EXPECT_EQ(ParityIndex, 0);
  ASSERT_TRUE(RunWhile([] { return TriesLeft == 18; }));
  EXPECT_EQ(TriesLeft, 17);  // the wait that follows it
  EXPECT_EQ(ParityIndex, 1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Connect error!");
  EXPECT_FALSE(Connecting);
  EXPECT_FALSE(view.progressVisible);
  EXPECT_TRUE(IsPortOpen());  // stays open with the last settings tried
  // 19 tries in 18 probes: the answered one cost two.
  EXPECT_EQ(IdentifyLines(w).size(), 18u);
  // The progress of the connect phase counts tries and not probes, so it reaches the full 19
  // although only 18 probes went out.
  EXPECT_EQ(view.positions.back(), 19);
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
}

TEST_F(Exchange, ConnectFailedInChineseHasItsCaption) {
  LanguageFlag = 0;
  Wire(1, Radio(1, 0, 17));
  // A write this time: a failed connect ends before the write phase, so its caption names neither
  // reading nor writing. It is also a plain box, without the offer to retry that a failed read or
  // write makes in Chinese.
  BeginExchange(true);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "检测电台失败");
  EXPECT_EQ(view.messages[0].caption, "参数");
  EXPECT_EQ(view.messages[0].kind, "plain");
}

TEST_F(Exchange, ReplyInPiecesWithExtraBytesIsReadWhenComplete) {
  radiosim::OrvReplyOptions o;
  // Three pieces with 60 ms between them add 120 ms to each reply, well inside the 760 ms that a
  // read step waits at 9600.
  o.pieces = 3;
  o.pieceGapMs = 60;
  o.extra = {0x00, 0x55};
  Wire(1, Radio(1, 0), o);
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Read correct!");
  EXPECT_EQ(view.texts[QmCtl::EditID], "654321");
  EXPECT_EQ(view.combos[QmCtl::ComboChnn].index, 6);
}

TEST_F(Exchange, TimeOutEndsTheSequenceWithTheFailureMessage) {
  radiosim::OrvReplyOptions o;
  o.dropEvery = 4;  // identify, identify, air rate answered; channel lost
  auto& w = Wire(1, Radio(1, 0), o);
  BeginExchange(false);
  // Stops as soon as the air-rate reply has moved the sequence to step 2, before the channel
  // request is sent. The count below therefore includes the tick that sends it: 6 + 70 + 1 = 77 at
  // 9600.
  ASSERT_TRUE(RunWhile([] { return StepIndex < 2; }));
  const long sentAt = ticks;
  ASSERT_TRUE(RunToEnd());
  // Sent on the next tick; failed on the tick where TickCount passed TimeoutBase + 70.
  EXPECT_EQ(ticks - sentAt, TimeoutBase + 70 + 1);
  EXPECT_EQ(view.LastText(), "Read error!");
  // The unanswered channel request is still the last one, so a time-out does not send it again.
  EXPECT_EQ(Commands(w).back(), 0x24);
  EXPECT_FALSE(view.enabled[QmCtl::Speed_W]);
}

TEST_F(Exchange, RetryRestartsTheReadWithoutANewConnect) {
  LanguageFlag = 0;
  radiosim::OrvReplyOptions o;
  o.dropEvery = 4;
  auto& w = Wire(1, Radio(1, 0), o);
  view.retryAnswers = {true};
  // Replies stop being dropped once the first failure is shown. Otherwise the eighth reply, the
  // one to 0x26 in the second round, would be lost too and the retry would fail.
  view.onMessage = [&] { w.radio().options().dropEvery = 0; };
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[0].kind, "retry");
  EXPECT_EQ(view.messages[0].text, "参数读取失败");
  EXPECT_EQ(view.messages[0].caption, "读参数");
  EXPECT_EQ(view.messages[1].text, "参数读取成功");
  EXPECT_EQ(view.phases, (std::vector<std::string>{"连接电台", "读参数", "读参数"}));
  // The probe and the first read give 0x27 twice. The retry adds a single 0x27, its step 0, so
  // there was no second probe.
  EXPECT_EQ(Commands(w),
            (std::vector<std::uint8_t>{0x27, 0x27, 0x23, 0x24, 0x27, 0x23, 0x24, 0x26}));
}

TEST_F(Exchange, FailedWriteOffersRetryInChineseAndCancelResumesTheTerminal) {
  LanguageFlag = 0;
  radiosim::OrvReplyOptions o;
  o.corruptEvery = 3;  // probe, air-rate ack, then the ID ack is spoilt
  auto& w = Wire(1, Radio(1, 0), o);
  // No read has filled the window in this test, so the values to be written are put in by hand.
  view.combos[QmCtl::ComboChnn].index = 0;
  view.combos[QmCtl::ComboRadioSerBaud].index = 1;
  view.combos[QmCtl::ComboRadioParity].index = 0;
  view.texts[QmCtl::EditID] = "111111";
  // One answer for each failure. The third reply spoils the ID step and the retry begins; the
  // sixth, to command 0x07, spoils the second round, and Cancel then ends the exchange.
  view.retryAnswers = {true, false};
  BeginExchange(true);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[0].text, "参数设置失败");
  EXPECT_EQ(view.messages[0].caption, "写参数");
  EXPECT_EQ(view.messages[1].kind, "retry");
  EXPECT_EQ(view.phases, (std::vector<std::string>{"连接电台", "写参数", "写参数"}));
  // After Retry the write starts again at step 0 (air rate), no new probe.
  EXPECT_EQ(Commands(w), (std::vector<std::uint8_t>{0x27, 0x20, 0x32, 0x20, 0x32, 0x07}));
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
}

TEST_F(Exchange, FailedWriteInEnglishResumesTheTerminal) {
  radiosim::OrvReplyOptions o;
  // The probe's reply is good and the next one, the air-rate acknowledgement, is spoilt, so the
  // write fails at its first step.
  o.corruptEvery = 2;
  Wire(1, Radio(1, 0), o);
  view.combos[QmCtl::ComboRadioSerBaud].index = 1;
  view.combos[QmCtl::ComboRadioParity].index = 0;
  BeginExchange(true);
  ASSERT_TRUE(RunToEnd());
  // A single message: in English a failed write is only reported, with no question about a retry.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "Write error!");
  EXPECT_EQ(view.messages[0].outcome, QmOutcome::WriteFailed);
  EXPECT_EQ(view.messages[0].kind, "info");
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
}

TEST_F(Exchange, ReplyWithParityErrorDoesNotEndTheScan) {
  auto& w = Wire(1, Radio(1, 2));  // 9600 even
  w.SetAnswerWrongParity(true);
  // The scan starts from the port's current settings, so the first probe goes out at 9600 odd, one
  // parity before the radio's own.
  ASSERT_TRUE(DialogOpenPort(0, 1, 1));  // the PC at 9600 odd
  BeginExchange(false);
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  // Answered under odd with the parity error raised: two tries, then even.
  EXPECT_EQ(TriesLeft, 17);
  EXPECT_EQ(ParityIndex, 2);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "Read correct!");
  EXPECT_EQ(view.combos[QmCtl::ComboRadioParity].index, 2);
}

TEST_F(Exchange, ClosingThePortLeavesTheExchangeWaiting) {
  Wire(1, Radio(5, 0));
  BeginExchange(false);
  for (int i = 0; i < 30; ++i) Tick();
  ClosePort();
  const int tries = TriesLeft;
  // 500 ticks would cover six waits of 82 ticks, so an unchanged TriesLeft shows that the tries
  // stand still while the port is closed.
  for (int i = 0; i < 500; ++i) Tick();
  EXPECT_TRUE(Running());
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(TriesLeft, tries);
  EXPECT_TRUE(view.messages.empty());
  // A new read searches again and starts over.
  Wire(2, Radio(1, 0));
  // With COM1 gone, the search has to settle on COM2.
  opener.Detach(1);
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(PortNumber, 2);
  EXPECT_EQ(view.LastText(), "Read correct!");
}

// Every COM port is the given network address.
class NetOpener final : public serialcomm::PortOpener {
 public:
  explicit NetOpener(std::string url) : url_(std::move(url)) {}
  // The port number is ignored. If the connection fails, the caller gets null and finds the reason
  // in err.
  std::unique_ptr<serialcomm::SerialLine> Open(int, serialcomm::SerialError* err) override {
    auto port = std::make_unique<serialcomm::NetSerialPort>();
    if (!port->Open(url_, err)) return nullptr;
    return port;
  }

 private:
  std::string url_;
};

// A server that floods faster than any tick: every tick finds more than 100
// bytes and clears them, and each try of the scan still ends by its time-out,
// so the connect fails as against a silent radio instead of never ending.
TEST_F(Exchange, AFloodWithoutPauseStillEndsTheConnectByItsTimeOuts) {
  testsupport::HostileServer server(testsupport::HostileServer::Mode::Flood);
  ASSERT_NE(server.port(), 0);
  NetOpener net(server.Url("tcp"));
  ComPortOpener = &net;
  BeginExchange(false);
  ASSERT_TRUE(IsPortOpen());
  // A try lasts at most 13 + 76 ticks (300 baud).
  ASSERT_TRUE(RunToEnd(kConnectTries * 90)) << "the scan never ended";
  // The budget is 19 * 90 = 1710 ticks, and 19 tries of at most 89 ticks need 1691, so a scan that
  // works as it should ends within it.
  EXPECT_EQ(view.LastText(), "Connect error!");
  // Closes the connection while the opener and the server, both local to this test, still exist.
  ReleasePort();
}

}  // namespace
