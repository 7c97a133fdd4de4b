// The command layer's view over the program's own windows, found by
// objectName, so that the unit needs no window class of its own.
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
#include "Qmcmd.h"

namespace {

const char* CtlName(QmCtl c) {
  switch (c) {
    case QmCtl::ComboChnn:
      return "ComboChnn";
    case QmCtl::ComboAirBaud:
      return "ComboAirBaud";
    case QmCtl::ComboRadioSerBaud:
      return "ComboRadioSerBaud";
    case QmCtl::ComboRadioParity:
      return "ComboRadioParity";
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
    case QmCtl::Comb_ComNo:
      return "Comb_ComNo";
    case QmCtl::ComboBaudRate:
      return "ComboBaudRate";
    case QmCtl::ComboParity:
      return "ComboParity";
  }
  return "";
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

bool InDialog(QmCtl c) {
  return c == QmCtl::Comb_ComNo || c == QmCtl::ComboBaudRate || c == QmCtl::ComboParity;
}

QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name)) return w;
  }
  return nullptr;
}

template <typename T>
T* Find(const char* window, const char* name) {
  QWidget* top = TopLevel(window);
  return top ? top->findChild<T*>(QLatin1String(name)) : nullptr;
}

template <typename T>
T* FindCtl(QmCtl c) {
  return Find<T>(InDialog(c) ? "Serial_Form" : "Form1", CtlName(c));
}

QWidget* MessageOwner() {
  return TopLevel("Form1");
}

QString Title() {
  const QString name = QApplication::applicationDisplayName();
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
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  }
  std::string Text(QmCtl c) override {
    if (auto* box = FindCtl<QComboBox>(c)) return box->currentText().toStdString();
    if (auto* edit = FindCtl<QLineEdit>(c)) return edit->text().toStdString();
    return {};
  }
  void SetText(QmCtl c, const std::string& text) override {
    if (auto* edit = FindCtl<QLineEdit>(c)) edit->setText(QString::fromStdString(text));
  }
  void SetEnabled(QmCtl c, bool enabled) override {
    if (auto* widget = FindCtl<QWidget>(c)) widget->setEnabled(enabled);
    if (auto* action = FindCtl<QAction>(c)) action->setEnabled(enabled);
  }
  bool IsChecked(QmCtl c) override {
    auto* box = FindCtl<QAbstractButton>(c);
    return box && box->isChecked();
  }
  void SetTimer(QmTimer t, bool enabled) override {
    auto* timer = Find<QTimer>("Form1", TimerName(t));
    if (!timer) return;
    if (!enabled) {
      timer->stop();
    } else if (!timer->isActive()) {
      timer->start();
    }
  }
  std::string PanelText(int panel) override {
    QLabel* label = Panel(panel);
    return label ? label->text().toStdString() : std::string();
  }
  void SetPanelText(int panel, const std::string& text) override {
    if (QLabel* label = Panel(panel)) label->setText(QString::fromStdString(text));
  }
  void ShowInfo(const std::string& text) override {
    QMessageBox::information(MessageOwner(), Title(), QString::fromStdString(text));
  }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Retry | QMessageBox::Cancel);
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

 private:
  static TForm_Progress* Progress() {
    if (Form_Progress) return Form_Progress;
    return qobject_cast<TForm_Progress*>(TopLevel("Form_Progress"));
  }
  // StatusBar1's panels are its direct QLabel children, in index order.
  static QLabel* Panel(int panel) {
    auto* bar = Find<QWidget>("Form1", "StatusBar1");
    if (!bar) return nullptr;
    const auto labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return panel >= 0 && panel < labels.size() ? labels[panel] : nullptr;
  }
};

}  // namespace

QmcmdView& FormQmcmdView() {
  static FormView view;
  return view;
}
