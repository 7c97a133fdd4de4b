// The command layer's view over the program's own windows: Form1, the port
// dialog Serial_Form and Form_Progress; controls found by objectName.
#include "QmcmdFormView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "Progressdisp.h"
#include "QmControls.h"
#include "Qm_srdo.h"
#include "Serialopen.h"

namespace orvcom {

namespace {

// Turns the command layer's control, timer and panel requests into calls on the live windows. Each
// control request goes through FindCtl, which picks the window, gets the name from CtlName and
// searches afresh, so no widget pointer is kept between calls. A window or control that does not
// exist makes a setter do nothing and a getter return -1, false or empty text. Timers and panels
// go through Form1, progress calls through Form_Progress, and FormQmcmdView hands out the single
// shared instance.
const char* CtlName(QmCtl c) {
  if (IsQmCombo(c)) return QmCombo(c).name;
  switch (c) {
    case QmCtl::EditModelVer:
      return "EditModelVer";
    case QmCtl::EditID:
      return "EditID";
    case QmCtl::Speed_W:
      return "Speed_W";
    case QmCtl::FileWrite:
      return "FileWrite";
    case QmCtl::Check_AutoTrtt:
      return "Check_AutoTrtt";
    default:  // the combo boxes, named by their table
      return "";
  }
}

const char* TimerName(QmTimer t) {
  switch (t) {
    case QmTimer::Timer_SdCmd:
      return "Timer_SdCmd";
    case QmTimer::Timer_RecCmd:
      return "Timer_RecCmd";
    case QmTimer::Timer_RecData:
      return "Timer_RecData";
    case QmTimer::Timer_TrttData:
      return "Timer_TrttData";
  }
  return "";
}

// A control that sits in the port dialog must be listed here, or FindCtl searches Form1 for it and
// comes back with null.
bool InDialog(QmCtl c) {
  return c == QmCtl::Comb_ComNo || c == QmCtl::ComboBaudRate || c == QmCtl::ComboParity;
}

// findChild matches on type as well as name, so a caller can probe one control as several types
// and act on the one that fits. The windows keep ownership of what is returned.
template <typename T>
T* FindCtl(QmCtl c) {
  QWidget* window = InDialog(c) ? static_cast<QWidget*>(Serial_Form) : Form1;
  return window ? window->findChild<T*>(QLatin1String(CtlName(c))) : nullptr;
}

QString Title() {
  const QString name = QApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("ORVCOM") : name;
}

class FormView final : public QmcmdView {
 public:
  int ItemIndex(QmCtl c) override {
    auto* box = FindCtl<QComboBox>(c);
    return box ? box->currentIndex() : -1;
  }
  void SetItemIndex(QmCtl c, int index) override {
    auto* box = FindCtl<QComboBox>(c);
    if (!box) return;
    // An index outside the list becomes -1, which clears the selection: with six items, 6 and -2
    // both leave nothing selected.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  }
  std::string Text(QmCtl c) override {
    if (auto* box = FindCtl<QComboBox>(c)) {
      // Without a selection the box shows its design text ("9600").
      if (box->currentIndex() < 0 && !box->isEditable())
        return box->placeholderText().toStdString();
      return box->currentText().toStdString();
    }
    if (auto* edit = FindCtl<QLineEdit>(c)) return edit->text().toStdString();
    return {};
  }
  void SetText(QmCtl c, const std::string& text) override {
    if (auto* edit = FindCtl<QLineEdit>(c)) edit->setText(QString::fromStdString(text));
  }
  void SetEnabled(QmCtl c, bool enabled) override {
    if (auto* widget = FindCtl<QWidget>(c)) widget->setEnabled(enabled);
    // A QAction is no QWidget, so the lookup above cannot find it and it needs one of its own.
    if (auto* action = FindCtl<QAction>(c)) action->setEnabled(enabled);
  }
  bool IsChecked(QmCtl c) override {
    auto* box = FindCtl<QAbstractButton>(c);
    return box && box->isChecked();
  }
  void SetTimer(QmTimer t, bool enabled) override {
    if (t == QmTimer::Timer_RecData && Form1) {  // its ticks may sleep: Form1 knows
      Form1->SetReceiving(enabled);
      return;
    }
    auto* timer = Form1 ? Form1->findChild<QTimer*>(QLatin1String(TimerName(t))) : nullptr;
    if (!timer) return;
    if (!enabled) {
      timer->stop();
    } else if (!timer->isActive()) {
      timer->start();
    }
  }
  std::string PanelText(int panel) override {
    return Form1 ? Form1->PanelText(panel).toStdString() : std::string();
  }
  void SetPanelText(int panel, const std::string& text) override {
    if (Form1) Form1->SetPanelText(panel, QString::fromStdString(text));
  }
  // The box runs its own event loop until dismissed, and timers go on firing under it. That is why
  // EndExchange and OnExchangeFailed stop the exchange timers before they show one.
  void ShowInfo(const std::string& text) override {
    QMessageBox::information(Form1, Title(), QString::fromStdString(text));
  }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    // QMessageBox takes the title before the text, the reverse of this method's parameters.
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Retry | QMessageBox::Cancel);
    // Closing the box with Escape counts as Cancel, so only a press of Retry gives true.
    return box.exec() == QMessageBox::Retry;
  }
  void ProgressSetPhase(const std::string& caption, const std::string& label,
                        int maximum) override {
    if (auto* p = Progress())
      p->SetPhase(QString::fromStdString(caption), QString::fromStdString(label), maximum);
  }
  void ProgressSetPosition(int position) override {
    if (auto* p = Progress()) p->SetPosition(position);
  }
  void ProgressShow() override {
    if (auto* p = Progress()) p->ShowCentred();
  }
  void ProgressClose() override {
    if (auto* p = Progress()) p->CloseByExchange();
  }
  // Both timers begin a full interval from the same moment. This would also start stopped timers,
  // so OnPortArrival and OnSendDue first check that the exchange is still on.
  void RestartExchangeTimers() override {
    if (!Form1) return;
    Form1->Timer_SdCmd->start();
    Form1->Timer_RecCmd->start();
  }
  UnsentOutput TakeUnsentOutput(bool handOver) override {
    return Form1 ? Form1->TakeUnsentOutput(handOver) : UnsentOutput{};
  }
  // The values are captured by copy, because this call has returned by the time the application's
  // thread runs the lambda.
  void OutputLost(std::size_t counted, std::uint64_t epoch) override {
    // Told by the drain's thread: the window hears of it on its own.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [counted, epoch] {
          // Tested on delivery, not when queued, since the window may have gone in between.
          if (Form1) Form1->UncountOutput(counted, epoch);
        },
        Qt::QueuedConnection);
  }

 private:
  static TForm_Progress* Progress() { return Form_Progress; }
};

}  // namespace

QmcmdView& FormQmcmdView() {
  // Built on the first call and kept until the program exits; callers must not delete it.
  static FormView view;
  return view;
}

}  // namespace orvcom
