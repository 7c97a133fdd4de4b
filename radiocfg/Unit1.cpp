// The main window: construction, start, show and close, the handlers of the
// top bar and the parameter page, message boxes. The layout, the production
// page, the FormView services and the drawn pictures are in Unit1_*.cpp.
#include "Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "Unit1_parts.h"
#include "app_settings.h"
#include "connect_wait.h"
#include "field_mapping.h"
#include "net_serial_port.h"
#include "typing_limit.h"

using radiocfg::form::Q;
namespace ctl = radiocfg::ctl;

TForm1::TForm1(QWidget* parent) : TForm1(serialcomm::PortDirectory(), parent) {}

TForm1::TForm1(serialcomm::PortDirectory directory, QWidget* parent) : QMainWindow(parent) {
  // The opener must exist before portSource_ is called, because the lambda reads the directory
  // through it. Init() gets a first list here; the same source is asked again when the port list
  // opens.
  ownOpener_ = std::make_unique<serialcomm::DirectoryPortOpener>(std::move(directory));
  portSource_ = [this] { return ownOpener_->directory().List(); };
  Init(portSource_(), *ownOpener_, true);
  // Links in a directory someone else controls could point anywhere: the
  // directory is not used, and the status line's tooltip says why.
  const std::string problem = ownOpener_->directory().MapDirProblem();
  // This has to follow Init(), since BuildUi() makes the status labels.
  if (!problem.empty()) status_[0]->setToolTip(Q("Port map directory not used: " + problem));
}

TForm1::TForm1(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener, bool watch,
               QWidget* parent)
    : QMainWindow(parent) {
  // The lambda takes its own copy of the list before the next line moves the original into Init().
  // Each later refresh therefore gives the same ports.
  portSource_ = [ports] { return ports; };
  Init(std::move(ports), opener, watch);
}

TForm1::~TForm1() {
  // Stop the watcher before the window it posts to goes away.
  if (link_) Guarded([&] { link_->Close(500); });
  // The link goes last because the engine was built on a reference to it.
  engine_.reset();
  calibration_.reset();
  link_.reset();
}

void TForm1::Init(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener,
                  bool watch) {
  // The order matters from here on. The controls come first, because FormCreate() looks them up by
  // name; the link comes before the engine that refers to it, and the engine before the
  // calibration. The timer starts last, so its first tick, 500 ms later, finds everything in
  // place.
  qtglue::UseEventLoopForConnects();
  BuildUi();
  link_ = std::make_unique<radiocfg::SerialLink>(*this, opener, watch);
  engine_ = std::make_unique<radiocfg::Engine>(*this, *link_);
  calibration_ = std::make_unique<radiocfg::Calibration>(*engine_);
  engine_->SetCalibrationHooks(calibration_.get());
  FormCreate(ports);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(500);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  timer1_->start();
}

// ---------------------------------------------------------------- start, show, close

void TForm1::FormCreate(const std::vector<serialcomm::PortEntry>& ports) {
  Guarded([&] {
    auto* combo = Control<QComboBox>(ctl::kPort);
    FillPortList(ports);
    if (auto* refreshing = dynamic_cast<radiocfg::form::RefreshingCombo*>(combo)) {
      // The popup callback runs long after the outer Guarded() has returned, so it needs a guard
      // of its own.
      refreshing->beforePopup = [this] { Guarded([&] { FillPortList(portSource_()); }); };
    }
    auto* g3 = Control<QGroupBox>("GroupBox3");
    // Index i stands for the edit numbered i + 6: 0 is Edit6 and 15 is Edit21. The search is
    // limited to GroupBox3.
    for (int i = 0; i < 16; ++i)
      freqEdits_[static_cast<std::size_t>(i)] =
          g3->findChild<QLineEdit*>(QString("Edit%1").arg(i + 6));
    if (combo->count() > 0) combo->setCurrentIndex(0);
    memo_->clear();
    // The queued call moves the work to the GUI thread. With this window as its context, a call
    // still pending when the window is destroyed is dropped.
    link_->SetNotify([this](int port) {
      // Watcher thread: only post.
      QMetaObject::invokeMethod(
          this, [this, port] { OnCommReceive(port); }, Qt::QueuedConnection);
    });
  });
}

void TForm1::FillPortList(const std::vector<serialcomm::PortEntry>& ports) {
  auto* combo = Control<QComboBox>(ctl::kPort);
  const QString text = combo->currentText();
  // False only while the list is empty and nothing is typed, as on the first fill; there is then
  // no choice to restore.
  const bool keep = combo->count() > 0 || !text.isEmpty();
  combo->clear();
  std::vector<serialcomm::PortEntry> sorted = ports;
  // A stable sort keeps entries with the same number in the order the source gave them.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.number < b.number; });
  for (const auto& p : sorted) {
    combo->addItem(QString("COM%1").arg(p.number));
    QString tip = Q(p.devicePath);
    if (!p.description.empty() && p.description != p.devicePath) tip += " — " + Q(p.description);
    combo->setItemData(combo->count() - 1, tip, Qt::ToolTipRole);
  }
  if (!keep) return;
  const int at = combo->findText(text);
  if (at >= 0) {
    combo->setCurrentIndex(at);
  } else {
    // The former text is no longer in the list. If COM3 was chosen and its adapter is gone, no
    // item is selected but COM3 stays in the edit field.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
  }
}

void TForm1::FormShow() {
  auto* edit5 = Control<QLineEdit>(ctl::kHoldTime);
  // validator() returns a const pointer, and setAllowed() changes the object, hence the cast. With
  // no validator, or one of another class, nothing happens.
  if (auto* limit =
          qobject_cast<radiocfg::TypingLimit*>(const_cast<QValidator*>(edit5->validator())))
    limit->setAllowed("0123456789");
}

void TForm1::FormClose() {
  if (link_) link_->Close(20);
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Hiding and showing the window again must not repeat FormShow().
  if (!shown_) {
    shown_ = true;
    Guarded([&] { FormShow(); });
  }
}

void TForm1::closeEvent(QCloseEvent* e) {
  // A failure while closing the link is reported, but the window still closes.
  Guarded([&] { FormClose(); });
  e->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
    auto* ke = static_cast<QKeyEvent*>(event);
    // Shortcuts such as Ctrl+C and Ctrl+V pass through unfiltered. Shift is not in the mask, so
    // shifted characters are still checked.
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QChar key;
    switch (ke->key()) {
      case Qt::Key_Backspace:
        // Backspace is given its character code here, so the check below sees the same value
        // whatever text the key event carries.
        key = QChar('\b');
        break;
      case Qt::Key_Delete:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        return false;
      default:
        if (ke->text().isEmpty()) return false;  // arrows, Home, End, ...
        key = ke->text().at(0);
    }
    // The frequency edits take digits, '.' and backspace; anything else is dropped.
    return !radiocfg::FrequencyKeyAccepted(key.unicode());
  }
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched)) {
    Label29DblClick(watched);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- handlers

void TForm1::Button1Click() {
  bool failed = false;
  // If the link throws instead of returning a result, Guarded() shows the error and failed stays
  // false, so the tooltip is left alone.
  Guarded([&] { failed = link_->Button1Click() == radiocfg::SerialLink::Toggle::OpenFailed; });
  // Why the port would not open: the status line's tooltip.
  if (failed) status_[0]->setToolTip(Q(link_->lastOpenError()));
}

// The handlers that follow wrap their calls in Guarded() so that no exception travels back into
// Qt's event dispatch.
void TForm1::Button7Click() {
  Guarded([&] { engine_->Button7Click(); });
}
void TForm1::Button2Click() {
  Guarded([&] { engine_->Button2Click(); });
}
void TForm1::Button3Click() {
  Guarded([&] { engine_->Button3Click(); });
}
void TForm1::Button5Click() {
  Guarded([&] { engine_->Button5Click(); });
}
void TForm1::Button4Click() {
  Guarded([&] { engine_->Button4Click(); });
}
void TForm1::ApplyPortSettings() {
  Guarded([&] { link_->ApplyPortSettings(); });
}
void TForm1::Timer1Timer() {
  Guarded([&] { engine_->Timer1Timer(); });
}

void TForm1::OnCommReceive(int port) {
  // Counted before the engine runs, so a notification whose handling throws is included.
  ++receiveCount_;
  Guarded([&] { engine_->OnCommReceive(port); });
}

std::size_t TForm1::PumpReceive() {
  std::size_t moved = 0;
  Guarded([&] { moved = link_->Pump(); });
  // No bytes, or an exception in Pump(), leaves moved at 0 and sends no notification.
  if (moved > 0) OnCommReceive(link_->PortNumber());
  return moved;
}

void TForm1::ShowAbout() {
  Guarded([&] {
    MessageBoxCall call;
    call.kind = MessageBoxCall::About;
    call.title = "VORLEN 1.2 无线配置程序";
    call.text = QString("VORLEN 1.2 无线配置程序\n\n电子邮件：%1\nQQ：%2\n\n%3")
                    .arg(radiocfg::settings::kAboutEmail)
                    .arg(radiocfg::settings::kAboutQQ)
                    .arg(radiocfg::settings::kRightsNotice);
    ShowBox(call);
  });
}

// ---------------------------------------------------------------- messages

void TForm1::ShowBox(const MessageBoxCall& call) {
  if (messageHook_) {
    messageHook_(call);
    return;
  }
  QMessageBox box(
      call.kind == MessageBoxCall::Error ? QMessageBox::Critical : QMessageBox::Information,
      call.title, call.text, QMessageBox::Ok, this);
  // exec() runs a nested event loop, so Timer1 and queued receive notifications can still arrive
  // while the box is open.
  box.exec();
}

void TForm1::ShowMessage(const std::string& text) {
  ShowBox({MessageBoxCall::Info, radiocfg::settings::kApplicationName, Q(text)});
}

void TForm1::ReportError(const std::string& text) noexcept {
  // Guarded() calls this from its catch blocks and is noexcept itself, so an exception escaping
  // here would end the program.
  try {
    ShowBox({MessageBoxCall::Error, radiocfg::settings::kApplicationName, Q(text)});
  } catch (...) {
    // Nothing sensible is left to report it with.
  }
}

void TForm1::Sleep(int ms) {
  // This blocks the calling thread, so on the GUI thread nothing is painted meanwhile. The test
  // also keeps a negative value from turning into a huge unsigned wait.
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}
