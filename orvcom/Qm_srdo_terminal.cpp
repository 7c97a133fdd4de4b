// Form1 handlers of the data terminal: Timer_RecDataTimer, Timer_TrttDataTimer,
// Button_ManulTrttClick, Check_AutoTrttClick, PanelTrttTestClick,
// Button1Click, Button3Click, Button_ClrRecMemoClick, Button_ClrTrttMemoClick.
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <climits>

#include "BandedScrollBar.h"
#include "Language.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "serial_port.h"

namespace orvcom {

namespace {

constexpr int kAutoClearLines = 100;
constexpr int kMaxLines = 1000;
constexpr int kRecTickMs = 50;

void AppendAtEnd(QPlainTextEdit* memo, const QString& text) {
  QTextCursor c(memo->document());
  c.movePosition(QTextCursor::End);
  c.insertText(text);
}

// Sets a check box as the program and runs its click handler on a change,
// as a click on the box would.
void SetAutoTrtt(TForm1* f, bool on) {
  if (f->Check_AutoTrtt->isChecked() == on) return;
  f->Check_AutoTrtt->setChecked(on);
  f->Check_AutoTrttClick();
}

bool TestRunning(const TPanel* p) {
  return p->frameShadow() == QFrame::Sunken;
}

// A terminal message in the box its caption asks for.
void ShowTerminalMessage(const TermMsgText& t) {
  if (t.caption.empty())
    Qmview().ShowInfo(t.text);
  else
    Qmview().ShowPlainBox(t.text, t.caption);
}

void ShowTerminalMessage(TermMsg m) {
  ShowTerminalMessage(TerminalMessage(m));
}

}  // namespace

namespace {

// The receive area's layout: a block keeps its shaped text once laid out, so
// that painting does not shape again what arrived (QTextLayout frees it
// otherwise, and each paint of a tick would shape every visible line anew).
class KeepShapesLayout final : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

  void documentChanged(int from, int removed, int added) override {
    QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(from + added);
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
      b.layout()->setCacheEnabled(true);
      if (b == last) break;
    }
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
  }
};

}  // namespace

void TForm1::SetUpReceiveArea() {
  auto* doc = new QTextDocument(Memo_Rec);
  doc->setDocumentLayout(new KeepShapesLayout(doc));
  Memo_Rec->setDocument(doc);
  Memo_Rec->setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
  // Latin text without kerning and ligatures is laid out without HarfBuzz,
  // several times faster; scripts that need shaping still get it.
  QFont font = Memo_Rec->font();
  font.setStyleStrategy(QFont::PreferNoShaping);
  Memo_Rec->setFont(font);
}

// Lines the receive area shows, wrapped lines included: hexadecimal data has
// no line breaks, so counting only text lines would let it grow without
// bound. A tick costs what it adds and not the length of the area: only
// blocks that changed are counted, text that passes the limit anyway is never
// laid out at all, and a block of printable ASCII whose line count is known
// from an earlier block of the same shape (the same text, digits aside, when
// the font gives all digits one advance and one right bearing) takes that
// count without being laid out. Qt lays such a block out when it comes into
// view, to the same lines.
class RecAreaLines : public QObject {
 public:
  explicit RecAreaLines(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {
    connect(memo->document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int) { dirtyFrom_ = std::min(dirtyFrom_, from); });
  }

  // The exact count; counts what changed since the last count.
  int Count() {
    QTextDocument* doc = memo_->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (layout == nullptr) return doc->lineCount();
    // The first and the last block are always laid out here. Qt lays every
    // block out anew for a new width, font or cursor, resetting each count to
    // one; an unlaid first or last block that did not change shows it, as
    // Qt lays out again only what it paints.
    const QTextBlock first = doc->firstBlock();
    const QTextBlock last = doc->lastBlock();
    auto relaidOut = [&](const QTextBlock& b) {
      return b.isVisible() && b.layout()->lineCount() == 0 &&
             dirtyFrom_ >= b.position() + b.length();
    };
    if (relaidOut(first) || relaidOut(last)) dirtyFrom_ = 0;
    layout->ensureBlockLayout(last);
    const Shape now{last.layout()->lineCount() > 0 ? last.layout()->lineAt(0).width() : -1,
                    doc->documentMargin(), doc->defaultFont(), doc->defaultTextOption()};
    if (!(now == shape_)) {
      shape_ = now;
      dirtyFrom_ = 0;
      known_.clear();
      minAdvance_ = -1;
      digitsAlike_ = DigitsAlike(now.font);
      // Without wrapping each block is one line, but its width sets the
      // horizontal scroll bar: every block is laid out.
      reuse_ = now.option.wrapMode() != QTextOption::NoWrap &&
               memo_->lineWrapMode() != QPlainTextEdit::NoWrap;
    }
    if (dirtyFrom_ != INT_MAX) {
      bool taken = false;
      for (QTextBlock b = doc->findBlock(dirtyFrom_); b.isValid(); b = b.next()) {
        if (!b.isVisible()) continue;
        // The last block is still growing (the hexadecimal view is one
        // block): neither it nor a very long line is kept.
        const bool keyed = reuse_ && b != last && b.length() <= kMaxKeyChars;
        const QString key = keyed ? KeyOf(b.text()) : QString();
        if (b.layout()->lineCount() == 0 && !key.isNull() && b != first) {
          const auto it = known_.constFind(key);
          if (it != known_.constEnd()) {
            if (b.lineCount() != *it) {
              b.setLineCount(*it);
              taken = true;
            }
            continue;
          }
        }
        layout->ensureBlockLayout(b);
        if (!key.isNull()) {
          if (known_.size() >= kMaxKnown) known_.clear();
          known_.insert(key, b.layout()->lineCount());
        }
      }
      dirtyFrom_ = INT_MAX;
      // Counts set without a layout: the scroll bar's range follows once.
      if (taken) emit layout->documentSizeChanged(layout->documentSize());
    }
    // The empty line behind a final line break is not counted.
    return doc->lineCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
  }

  // At most as many lines as the area would show with `text` appended.
  // Only after Count(), when every block is counted.
  int AtLeastAfter(const QString& text) {
    QTextDocument* doc = memo_->document();
    const QTextBlock last = doc->lastBlock();
    const int lastLines = last.lineCount();
    int lines = doc->lineCount() - lastLines;
    const qreal room = memo_->lineWrapMode() == QPlainTextEdit::WidgetWidth
                           ? memo_->viewport()->width() - 2 * doc->documentMargin()
                           : 0;
    const qreal perChar = room > 0 ? MinAdvance() * 0.8 / room : 0;  // 0.8: kerning, rounding
    // Lines that a run of printable ASCII fills at the least.
    auto wrapped = [&](const QChar* p, qsizetype n) {
      if (perChar <= 0 || n == 0) return 0;
      for (qsizetype i = 0; i < n; ++i)
        if (p[i].unicode() < 0x20 || p[i].unicode() > 0x7E) return 0;
      return static_cast<int>(static_cast<qreal>(n) * perChar);
    };
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    bool first = true;
    for (qsizetype i = 0; i <= n; ++i) {
      if (i < n && p[i] != QChar('\n')) continue;
      const int w = wrapped(p + start, i - start);
      lines += first ? std::max(lastLines, w) : std::max(1, w);
      first = false;
      start = i + 1;
    }
    const bool endsEmpty = text.endsWith(QChar('\n')) || (text.isEmpty() && last.length() <= 1);
    return lines - (endsEmpty ? 1 : 0);
  }

 private:
  static constexpr int kMaxKnown = 4096;
  static constexpr int kMaxKeyChars = 512;

  // What a block's layout depends on besides its text.
  struct Shape {
    qreal lineWidth = -2;  // of the laid-out lines: the area's width less margins
    qreal margin = 0;
    QFont font;
    QTextOption option;
    bool operator==(const Shape& o) const {
      return lineWidth == o.lineWidth && margin == o.margin && font == o.font &&
             option.wrapMode() == o.option.wrapMode() && option.flags() == o.option.flags() &&
             option.alignment() == o.option.alignment() &&
             option.tabStopDistance() == o.option.tabStopDistance() &&
             option.textDirection() == o.option.textDirection();
    }
  };

  // Digits are interchangeable in a layout when each has the same advance
  // and the same right bearing (the only glyph measures line breaking uses);
  // they break lines alike, being one class of character.
  static bool DigitsAlike(const QFont& font) {
    const QFontMetricsF fm(font);
    for (char16_t c = u'1'; c <= u'9'; ++c)
      if (fm.horizontalAdvance(QChar(c)) != fm.horizontalAdvance(QChar(u'0')) ||
          fm.rightBearing(QChar(c)) != fm.rightBearing(QChar(u'0')))
        return false;
    return true;
  }

  // The key under which a block's line count is kept: printable ASCII only
  // (laid out without shaping), digits made one; a null string otherwise.
  QString KeyOf(const QString& text) const {
    QString key(text.size(), Qt::Uninitialized);
    QChar* k = key.data();
    const QChar* p = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = p[i].unicode();
      if (c < 0x20 || c > 0x7E) return QString();
      k[i] = digitsAlike_ && c >= u'0' && c <= u'9' ? QChar(u'0') : p[i];
    }
    return key;
  }

  qreal MinAdvance() {
    if (minAdvance_ < 0) {
      const QFontMetricsF fm(shape_.font);
      minAdvance_ = fm.horizontalAdvance(QChar(' '));
      for (char16_t c = 0x21; c <= 0x7E; ++c)
        minAdvance_ = std::min(minAdvance_, fm.horizontalAdvance(QChar(c)));
    }
    return minAdvance_;
  }

  QPlainTextEdit* memo_;
  int dirtyFrom_ = 0;
  Shape shape_;
  bool digitsAlike_ = false;
  bool reuse_ = false;
  QHash<QString, int> known_;  // line counts by KeyOf(), for shape_
  qreal minAdvance_ = -1;
};

qint64 TForm1::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TForm1::Timer_RecDataTimer() {
  if (recAsleep_) RecDataWake();  // run by hand while asleep
  const TerminalState::RxResult r = Term.ReceiveTick(PortHandle.get(), CheckTrtt->isChecked());
  switch (r.what) {
    case TerminalState::Rx::HungUp:
      // A device that went away (adapter unplugged) closes the port, which
      // also ends automatic sending, instead of writing into nothing.
      orvcom::ClosePort();
      return;
    case TerminalState::Rx::Waiting:
      // Asleep from the seventh quiet tick on, the first that an echo acts on.
      if (Term.IdleTicks > TerminalState::kIdleTicksBeforeEcho + 1 && !Term.ErrTestActive &&
          !Timer_TrttData->isActive() && Timer_RecData->isActive())
        SleepReceive();
      return;
    case TerminalState::Rx::Data:
      break;
    case TerminalState::Rx::Echoed:
      if (Term.OutWaiting() > 0 && !sendPump_->isActive()) sendPump_->start();
      return;
    default:
      return;
  }
  ShowReceived(Term.ShowChunk(r.chunk, Check_RecHex->isChecked()));
  SetPanelText(5, Term.RxText());
}

void TForm1::ShowReceived(const QString& text) {
  if (recLines_ == nullptr) recLines_ = new RecAreaLines(Memo_Rec);
  const int limit = Check_AutoClr->isChecked() ? kAutoClearLines : kMaxLines;
  recLines_->Count();  // catches up with the user's own edits
  // Text that takes the area past its limit empties it: when that is
  // certain beforehand, the text is not laid out only to be thrown away.
  if (recLines_->AtLeastAfter(text) > limit) {
    Memo_Rec->clear();
    return;
  }
  AppendAtEnd(Memo_Rec, text);
  if (recLines_->Count() > limit) {
    Memo_Rec->clear();
    return;
  }
  // To the end. QPlainTextEdit would lay out every line it passes, to move
  // the old picture up; the new text repaints the whole area anyway, so the
  // jump is made with its updates held and lays nothing out.
  QScrollBar* bar = Memo_Rec->verticalScrollBar();
  if (bar->value() == bar->maximum()) return;
  QWidget* view = Memo_Rec->viewport();
  const bool updates = view->updatesEnabled();
  view->setUpdatesEnabled(false);
  bar->setValue(bar->maximum());
  view->setUpdatesEnabled(updates);
}

void TForm1::SleepReceive() {
  // Without a watch on the port the ticks go on.
  if (!OwnPort(PortActivity::Terminal, [this] { RecDataWake(); })) {
    if (PortOwner() == PortActivity::Terminal) LeavePort(PortActivity::Terminal);
    return;
  }
  Timer_RecData->stop();
  recAsleep_ = true;
  recSleptAt_ = RecClockMs();
}

void TForm1::RecDataWake() {
  LeavePort(PortActivity::Terminal);
  if (!recAsleep_) return;
  recAsleep_ = false;
  // The empty ticks that did not run still count, as if they had.
  Term.AddSleptTicks((RecClockMs() - recSleptAt_) / kRecTickMs);
  Timer_RecData->start();
}

void TForm1::SetReceiving(bool on) {
  if (recAsleep_) RecDataWake();
  if (!on)
    Timer_RecData->stop();
  else if (!Timer_RecData->isActive())
    Timer_RecData->start();
}

bool TForm1::Receiving() const {
  return Timer_RecData->isActive() || recAsleep_;
}

void TForm1::Timer_TrttDataTimer() {
  if (!Check_AutoTrtt->isChecked()) {  // a tick left over after switching off
    Timer_TrttData->stop();
    return;
  }
  // Automatic sending ends with the port; it does not go on writing into nothing.
  if (!IsPortOpen()) {
    SetAutoTrtt(this, false);
    Timer_TrttData->stop();
    return;
  }
  const std::optional<int> period = termtext::ParsePeriod(Edit_TrttPerio->text());
  if (!period) {
    SetAutoTrtt(this, false);
    Timer_TrttData->stop();
    ShowTerminalMessage(TermMsg::BadPeriod);
    return;
  }
  Term.PumpOut(PortHandle.get());
  if (!Term.AutoTick(*period)) return;
  termtext::HexParse bad;
  const std::optional<std::string> bytes = TerminalState::SendBytes(
      Memo_Trtt->toPlainText(), Check_TrttHex->isChecked(), TerminalState::kAutoHexMax, &bad);
  if (!bytes) {  // said once: sending stops until the text is mended
    SetAutoTrtt(this, false);
    Timer_TrttData->stop();
    ShowTerminalMessage(BadHexMessage(bad));
    return;
  }
  // The queue is empty here (AutoTick waits for it), so the send fits
  // unless it alone is larger than the queue.
  if (!Term.Send(PortHandle.get(), *bytes)) {
    SetAutoTrtt(this, false);
    Timer_TrttData->stop();
    ShowTerminalMessage(LineBusyMessage(bytes->size(), Term.OutWaiting()));
    return;
  }
  AfterSend();
  if (!Term.ErrTestActive) return;
  const int sentBefore = Term.SentCount;
  if (Term.CloseCycle(*bytes, CheckTrtt->isChecked()).success)
    Edit2->setText(QString::number(Term.SuccessCount));
  Edit4->setText(QString::number(Term.RecErrCount));
  Edit1->setText(QString::number(sentBefore));
  Edit3->setText(Term.RateText());
}

void TForm1::Button_ManulTrttClick() {
  if (!IsPortOpen()) {
    ShowTerminalMessage(TermMsg::ManualPortClosed);
    return;
  }
  const QString text = Memo_Trtt->toPlainText();
  if (text.isEmpty()) {
    ShowTerminalMessage(TermMsg::ManualEmpty);
    return;
  }
  termtext::HexParse bad;
  const std::optional<std::string> bytes = TerminalState::SendBytes(
      text, Check_TrttHex->isChecked(), TerminalState::kManualHexMax, &bad);
  if (!bytes) {
    ShowTerminalMessage(BadHexMessage(bad));
    return;
  }
  if (!Term.Send(PortHandle.get(), *bytes)) {
    ShowTerminalMessage(LineBusyMessage(bytes->size(), Term.OutWaiting()));
    return;
  }
  AfterSend();
}

void TForm1::AfterSend() {
  SetPanelText(4, Term.TxText());
  if (Term.OutWaiting() > 0 && !sendPump_->isActive()) sendPump_->start();
}

void TForm1::PumpSend() {
  // A radio exchange owns the line while it runs; the rest goes after it.
  if (Timer_SdCmd->isActive() || Timer_RecCmd->isActive()) return;
  Term.PumpOut(PortHandle.get());
  SetPanelText(4, Term.TxText());
  if (Term.OutWaiting() == 0 || !IsPortOpen()) sendPump_->stop();
}

UnsentOutput TForm1::TakeUnsentOutput(bool handOver) {
  const bool waiting = Term.OutWaiting() > 0;
  UnsentOutput unsent = Term.TakeOut(handOver);
  sendPump_->stop();
  if (waiting) SetPanelText(4, Term.TxText());
  return unsent;
}

void TForm1::UncountOutput(std::size_t counted, std::uint64_t epoch) {
  Term.Uncount(counted, epoch);
  SetPanelText(4, Term.TxText());
}

void TForm1::Check_AutoTrttClick() {
  if (!Check_AutoTrtt->isChecked()) {
    Timer_TrttData->stop();
    return;
  }
  if (!IsPortOpen()) {
    Check_AutoTrtt->setChecked(false);
    ShowTerminalMessage(TermMsg::AutoPortClosed);
  } else if (Memo_Trtt->toPlainText().isEmpty()) {
    Check_AutoTrtt->setChecked(false);
    ShowTerminalMessage(TermMsg::AutoEmpty);
  } else if (termtext::HexParse bad;
             !TerminalState::SendBytes(Memo_Trtt->toPlainText(), Check_TrttHex->isChecked(),
                                       TerminalState::kAutoHexMax, &bad)) {
    Check_AutoTrtt->setChecked(false);
    ShowTerminalMessage(BadHexMessage(bad));
  } else {
    Timer_TrttData->start();
  }
}

void TForm1::PanelTrttTestClick() {
  if (TestRunning(PanelTrttTest)) {
    PanelTrttTest->setFrameShadow(QFrame::Raised);
    SetAutoTrtt(this, false);
    Check_AutoTrtt->setEnabled(true);
    Term.EndTest();
    return;
  }
  for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) e->setText(QStringLiteral("0"));
  Term.SentCount = Term.SuccessCount = Term.RecErrCount = 0;
  if (Memo_Trtt->toPlainText().isEmpty()) {
    ShowTerminalMessage(TermMsg::TestEmpty);
    return;
  }
  Term.StartTest();
  Edit_TrttPerio->setText(QStringLiteral("2000"));
  PanelTrttTest->setFrameShadow(QFrame::Sunken);
  Check_AutoTrtt->setEnabled(false);
  if (CheckTrtt->isChecked()) SetAutoTrtt(this, true);
}

void TForm1::Button1Click() {
  Term.StopDisplay = !Term.StopDisplay;
  if (Term.StopDisplay)
    Button1->setText(IsEnglish() ? QStringLiteral("continue") : QStringLiteral("继续显示"));
  else  // the English caption differs from the one the language dialog sets
    Button1->setText(IsEnglish() ? QStringLiteral("Stop Displsy") : QStringLiteral("停止显示"));
}

void TForm1::Button3Click() {
  Term.ResetCounters();
  SetPanelText(5, Term.RxText());
  SetPanelText(4, Term.TxText());
}

void TForm1::Button_ClrRecMemoClick() {
  Memo_Rec->clear();
}

void TForm1::Button_ClrTrttMemoClick() {
  Memo_Trtt->clear();
}

}  // namespace orvcom
