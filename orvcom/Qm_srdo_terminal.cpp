// Form1 handlers of the data terminal: Timer_RecDataTimer, Timer_TrttDataTimer,
// Button_ManulTrttClick, Check_AutoTrttClick, PanelTrttTestClick,
// Button1Click, Button3Click, Button_ClrRecMemoClick, Button_ClrTrttMemoClick.
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "Language.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"

namespace {

constexpr int kAutoClearLines = 100;
constexpr int kMaxLines = 1000;

// Lines the memo shows, wrapped lines included: hexadecimal data has no line
// breaks, so counting only text lines would let it grow without bound.
int ShownLines(QPlainTextEdit* memo) {
  QTextDocument* doc = memo->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  int lines = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    layout->blockBoundingRect(b);  // lays the block out if it is not yet
    lines += qMax(1, b.layout()->lineCount());
  }
  // The empty line behind a final line break is not counted.
  if (doc->lastBlock().length() <= 1) --lines;
  return lines;
}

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

}  // namespace

void TForm1::Timer_RecDataTimer() {
  // A device that went away (adapter unplugged) closes the port, which also
  // ends automatic sending, instead of writing into nothing.
  if (PortHandle && (PortHandle->Status().errors & serialcomm::kLineHangup)) {
    ::ClosePort();
    return;
  }
  TerminalState::RxResult r = Term.ReceiveTick(PortHandle.get(), CheckTrtt->isChecked());
  if (r.what != TerminalState::Rx::Data) return;
  AppendAtEnd(Memo_Rec, Term.ShowChunk(r.chunk, Check_RecHex->isChecked()));
  Memo_Rec->verticalScrollBar()->setValue(Memo_Rec->verticalScrollBar()->maximum());
  SetPanelText(5, Term.RxText());
  const int limit = Check_AutoClr->isChecked() ? kAutoClearLines : kMaxLines;
  if (ShownLines(Memo_Rec) > limit) Memo_Rec->clear();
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
  if (!Term.AutoTick(*period)) return;
  const std::string bytes = TerminalState::SendBytes(
      Memo_Trtt->toPlainText(), Check_TrttHex->isChecked(), TerminalState::kAutoHexMax);
  Term.Send(PortHandle.get(), bytes);
  SetPanelText(4, Term.TxText());
  if (!Term.ErrTestActive) return;
  const int sentBefore = Term.SentCount;
  if (Term.CloseCycle(bytes, CheckTrtt->isChecked()).success)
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
  Term.Send(PortHandle.get(), TerminalState::SendBytes(text, Check_TrttHex->isChecked(),
                                                       TerminalState::kManualHexMax));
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
