// The data terminal when the device goes away under automatic sending: the
// far end of the pty closes while the send timer runs. The receive tick must
// notice the hang-up and close the port as Speed_C does; automatic sending
// then ends by itself and counts nothing more.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "Language.h"
#include "Qmcmd.h"
#include "Terminal.h"
#include "posix_serial_port.h"
#include "radio_frame.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace {

class TerminalFaults : public orvtest::TerminalWindow {};

TEST_F(TerminalFaults, AutomaticSendingEndsWhenTheDeviceGoes) {
  OpenPort();
  form->Memo_Trtt->setPlainText("ping");
  form->Edit_TrttPerio->setText("100");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  ASSERT_TRUE(form->Timer_TrttData->isActive());
  TrttTicks(30);
  RecTicks(2);
  EXPECT_NE(Drain(), "");
  const QString sent = form->PanelText(4);

  pty.CloseMaster();
  RecTicks(2);
  TrttTicks(30);
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(form->PanelText(3).toStdString(), "已断开");
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  EXPECT_FALSE(form->Timer_TrttData->isActive());
  EXPECT_FALSE(form->Timer_RecData->isActive());
  EXPECT_EQ(form->PanelText(4), sent);
}

// ---- a line that takes nothing in for a while ----------------------------------

// The far end of the pty reads nothing until told: what the line took waits
// in the pty, the rest in the terminal's send queue.
class StalledLine : public orvtest::TerminalWindow {
 protected:
  // Reads what the far end was sent until `n` bytes came; the window's send
  // queue is worked as its timer would.
  std::string FarEndReads(std::size_t n, int timeoutMs) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
      got += Drain(20);
      if (IsPortOpen()) form->PumpSend();
    }
    return got;
  }
  static qint64 MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
  }
};

// Manual sends into a full line: none holds up the window, TX counts what
// the line took and, once the far end reads, TX is exactly what arrived. A
// send that finds no room is refused with a message; it used to wait up to
// ten seconds in the write and then count its full length all the same.
TEST_F(StalledLine, ManualSendsNeverBlockAndTxIsWhatArrived) {
  LanguageFlag = 1;
  OpenPort();
  std::string block;
  for (int i = 0; i < 16 * 1024; ++i) block += static_cast<char>('a' + i % 26);
  form->Memo_Trtt->setPlainText(QString::fromLatin1(block));
  int accepted = 0;
  for (int i = 0; i < 16; ++i) {
    const auto t = std::chrono::steady_clock::now();
    const std::size_t boxes = view.shown.size();
    form->Button_ManulTrttClick();
    EXPECT_LT(MsSince(t), 1000) << "send " << i;
    if (view.shown.size() == boxes) ++accepted;
  }
  // The pty holds some, the queue 64 KiB at most; the rest was refused.
  EXPECT_GT(form->Term.OutWaiting(), 0u);
  EXPECT_LE(form->Term.OutWaiting(), TerminalState::kSendQueueMax);
  ASSERT_LT(accepted, 16);
  ASSERT_EQ(view.shown.size(), static_cast<std::size_t>(16 - accepted));
  EXPECT_EQ(view.shown[0].text.rfind("The port cannot take 16384 more bytes now", 0), 0u)
      << view.shown[0].text;
  const int txWhileStalled = form->PanelText(4).mid(5).toInt();
  EXPECT_LT(txWhileStalled, accepted * static_cast<int>(block.size()));
  EXPECT_TRUE(form->SendPumpActive());

  const std::string got = FarEndReads(accepted * block.size(), 20000);
  EXPECT_EQ(got.size(), accepted * block.size());
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(got.size()));
  std::string expected;
  for (int i = 0; i < accepted; ++i) expected += block;
  EXPECT_TRUE(got == expected) << "bytes out of order or lost";
  form->PumpSend();
  EXPECT_FALSE(form->SendPumpActive());
}

// Automatic sending every tick into a line that takes nothing in: a due
// send waits while an earlier one still waits, so the queue never holds
// more than one send, and TX is what arrived once the far end reads.
TEST_F(StalledLine, AutomaticSendingKeepsMemoryBoundAndCountsWhatArrived) {
  OpenPort();
  const std::string block(4000, 'z');
  form->Memo_Trtt->setPlainText(QString::fromLatin1(block));
  form->Edit_TrttPerio->setText("0");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  std::size_t most = 0;
  for (int i = 0; i < 3000; ++i) {
    TrttTicks(1);
    most = std::max(most, form->Term.OutWaiting());
  }
  EXPECT_LE(most, block.size());
  EXPECT_GT(most, 0u) << "the line never filled";
  EXPECT_TRUE(form->Check_AutoTrtt->isChecked());
  EXPECT_TRUE(view.shown.empty());
  form->Check_AutoTrtt->setChecked(false);
  form->Check_AutoTrttClick();
  const int tx = form->PanelText(4).mid(5).toInt();
  const std::string got =
      FarEndReads(static_cast<std::size_t>(tx) + form->Term.OutWaiting(), 20000);
  EXPECT_EQ(got.size() % block.size(), 0u);
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(got.size()));
}

// Closing with bytes still queued: the window is closed at once (status,
// timers, controls as after any close) and the queued bytes still reach the
// far end in order, from the drain's own thread, once it reads again within
// the drain's time. Opening the port again meanwhile says why it cannot.
TEST_F(StalledLine, CloseWithOutputQueuedReturnsAtOnceAndAllOfItArrives) {
  LanguageFlag = 1;
  OpenPort();
  ASSERT_TRUE(PortHandle->SetLineState(
      {9600, serialcomm::Parity::None, 8, serialcomm::StopBits::One}, nullptr));
  std::string block;
  for (int i = 0; i < 8 * 1024; ++i) block += static_cast<char>('A' + i % 26);
  form->Memo_Trtt->setPlainText(QString::fromLatin1(block));
  std::size_t sent = 0;
  while (form->Term.OutWaiting() < 2 * block.size()) {
    const std::size_t boxes = view.shown.size();
    form->Button_ManulTrttClick();
    ASSERT_EQ(view.shown.size(), boxes);
    sent += block.size();
  }
  const auto t = std::chrono::steady_clock::now();
  orvcom::ClosePort();
  EXPECT_LT(MsSince(t), 1000);
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(form->PanelText(3), "Disconnect");
  EXPECT_FALSE(form->Receiving());
  EXPECT_FALSE(form->SendPumpActive());
  EXPECT_EQ(form->Term.OutWaiting(), 0u);
  EXPECT_TRUE(PortDrainRunning());

  // The same port again while it drains: a clear refusal, and no port.
  struct PtyOpener final : serialcomm::PortOpener {
    std::string path;
    std::unique_ptr<serialcomm::SerialLine> Open(int, serialcomm::SerialError* err) override {
      auto p = std::make_unique<serialcomm::PosixSerialPort>();
      if (!p->Open(path, err)) return nullptr;
      return p;
    }
  } opener;
  opener.path = pty.slavePath();
  ComPortOpener = &opener;
  EXPECT_FALSE(DialogOpenPort(0, 1, 0));
  ComPortOpener = nullptr;
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(
      view.shown[0].text.rfind("COM1 is still sending the data queued before it was closed", 0), 0u)
      << view.shown[0].text;
  EXPECT_FALSE(IsPortOpen());

  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the far end still reads nothing
  const std::string got = FarEndReads(sent, 20000);
  EXPECT_EQ(got.size(), sent);
  WaitForPortDrains();
  QApplication::processEvents();
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(got.size()));
  EXPECT_FALSE(PortDrainRunning());
}

// Lines a memo shows, wrapped lines included, counted the slow and sure way:
// every block laid out.
int LinesOf(QPlainTextEdit* memo) {
  QTextDocument* doc = memo->document();
  int lines = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    doc->documentLayout()->blockBoundingRect(b);
    lines += qMax(1, b.layout()->lineCount());
  }
  return lines - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

struct BurstCase {
  const char* name;
  bool hex;
  bool autoClr;
};

class RandomBursts : public orvtest::TerminalWindow,
                     public ::testing::WithParamInterface<BurstCase> {};

// Bursts of random size and line length, some piling up over two arrivals
// before a tick: every byte is shown and counted, and the receive area is
// emptied exactly when the text it would show passes its line limit.
TEST_P(RandomBursts, AreShownWholeAndEmptyTheAreaOnlyPastItsLimit) {
  OpenPort();
  form->Check_RecHex->setChecked(GetParam().hex);
  form->Check_AutoClr->setChecked(GetParam().autoClr);
  const int limit = GetParam().autoClr ? 100 : 1000;
  // The same memo, for the count of what the area would have shown.
  QPlainTextEdit twin(form->Memo_Rec->parentWidget());
  twin.setVerticalScrollBarPolicy(form->Memo_Rec->verticalScrollBarPolicy());
  twin.setFont(form->Memo_Rec->font());
  twin.setGeometry(form->Memo_Rec->geometry());
  twin.show();
  std::mt19937 rng(GetParam().hex ? 8 : 9);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::size_t shown = 0;
  int cleared = 0;
  for (int tick = 0; tick < 60; ++tick) {
    std::string waiting;
    for (int k = pick(1, 2); k > 0; --k) {
      std::string burst;
      const int size = pick(1, 1900);
      const int lineLength = pick(0, 3) == 0 ? 400 : pick(1, 80);
      for (int i = 0; i < size; ++i)
        burst += (i + 1) % lineLength == 0 ? '\n' : static_cast<char>('a' + (tick + i) % 26);
      Arrive(burst);
      waiting += burst;
    }
    const QString before = form->Memo_Rec->toPlainText();
    const QString added =
        GetParam().hex ? QString::fromStdString(radioframe::BytesToHex(
                             reinterpret_cast<const std::uint8_t*>(waiting.data()), waiting.size()))
                       : QString::fromStdString(waiting);
    twin.setPlainText(before + added);
    const bool passes = LinesOf(&twin) > limit;
    RecTicks(1);
    shown += waiting.size();
    const QString after = form->Memo_Rec->toPlainText();
    if (passes) {
      ++cleared;
      ASSERT_EQ(after, "") << "tick " << tick;
    } else {
      ASSERT_EQ(after, before + added) << "tick " << tick;
      ASSERT_EQ(LinesOf(form->Memo_Rec), LinesOf(&twin)) << "tick " << tick;
    }
    ASSERT_EQ(form->PanelText(5).toStdString(), "RX : " + std::to_string(shown)) << tick;
    ASSERT_EQ(PortHandle->Status().waiting, 0u);
  }
  EXPECT_GT(cleared, 3);
  EXPECT_GT(shown, 50000u);
}

INSTANTIATE_TEST_SUITE_P(Views, RandomBursts,
                         ::testing::Values(BurstCase{"Text", false, true},
                                           BurstCase{"TextNoAutoClear", false, false},
                                           BurstCase{"Hex", true, true},
                                           BurstCase{"HexNoAutoClear", true, false}),
                         [](const auto& info) { return info.param.name; });

// Numbered lines and words of printable ASCII at several widths: a line of
// the same shape as one counted before takes its count without a layout, and
// the area's count (what auto clear decides on) stays the one the slow way
// gives, long words, runs of spaces and digits at the ends of lines included.
TEST_F(TerminalFaults, LinesOfOneShapeAreCountedAsLaidOutAtEveryWidth) {
  OpenPort();
  form->Check_AutoClr->setChecked(false);
  QPlainTextEdit twin(form->Memo_Rec->parentWidget());
  twin.setVerticalScrollBarPolicy(form->Memo_Rec->verticalScrollBarPolicy());
  twin.setFont(form->Memo_Rec->font());
  twin.show();
  std::mt19937 rng(14);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string digits = "0123456789";
  auto word = [&](int length) {
    std::string w;
    for (int i = 0; i < length; ++i)
      w += pick(0, 2) == 0 ? digits[pick(0, 9)] : static_cast<char>(pick(0x21, 0x7E));
    return w;
  };
  auto digitRun = [&](int length) {
    std::string d;
    for (int i = 0; i < length; ++i) d += digits[pick(0, 9)];
    return d;
  };
  // Few shapes with varying digits (counts are taken over), and words of one
  // length but unlike widths (they must not be).
  auto line = [&] {
    switch (pick(0, 4)) {
      case 0: {
        char numbered[80];
        std::snprintf(numbered, sizeof numbered,
                      "%06d The quick brown fox jumps over the lazy dog.\r\n", pick(0, 999999));
        return std::string(numbered);
      }
      case 1:
        return digitRun(pick(1, 3) * 37) + "\n";
      case 2:
        return "RSSI " + digitRun(pick(5, 6)) + " at " + digitRun(2) + ":" + digitRun(2) +
               "  level " + digitRun(pick(1, 3)) + " ok\n";
      case 3: {
        const char* alike[] = {"ill", "mmm", "wow", "iii", "lit", "mum"};
        std::string l;
        for (int k = 0; k < 14; ++k) l += std::string(alike[pick(0, 5)]) + " ";
        return l + "\n";
      }
      default: {
        std::string l;
        for (int k = pick(1, 12); k > 0; --k) l += word(pick(1, 14)) + std::string(pick(1, 2), ' ');
        return l + (pick(0, 1) ? word(pick(1, 3)) : "") + "\n";
      }
    }
  };
  int compared = 0;
  for (const int width : {96, 150, 283, 301, 460}) {
    form->Memo_Rec->clear();
    form->Memo_Rec->resize(width, 180);
    twin.setGeometry(form->Memo_Rec->geometry());
    for (int tick = 0; tick < 12; ++tick) {
      // Wider and back between two ticks: every block is laid out anew, at
      // the width it had.
      if (tick == 6) {
        form->Memo_Rec->resize(width + 40, 180);
        form->Memo_Rec->resize(width, 180);
      }
      std::string burst;
      for (int n = pick(1, 30); n > 0; --n) burst += line();
      Arrive(burst);
      RecTicks(1);
      const QString shown = form->Memo_Rec->toPlainText();
      if (shown.isEmpty()) continue;  // past the limit
      QTextDocument* doc = form->Memo_Rec->document();
      const int counted = doc->lineCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
      twin.setPlainText(shown);
      ASSERT_EQ(counted, LinesOf(&twin)) << "width " << width << " tick " << tick;
      // The scroll bar as over the text laid out whole, at the end.
      QScrollBar* bar = form->Memo_Rec->verticalScrollBar();
      ASSERT_EQ(bar->maximum(), twin.verticalScrollBar()->maximum()) << width << " " << tick;
      ASSERT_EQ(bar->value(), bar->maximum());
      ++compared;
    }
  }
  EXPECT_GT(compared, 40);
}

}  // namespace
