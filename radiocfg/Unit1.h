// The main window of radiocfg: the port bar, the parameter and production
// pages, the traffic log and the status line. Controls carry their design
// names as objectName; the engine reaches them through FormView.
#pragma once

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calibration.h"
#include "engine.h"
#include "form_view.h"
#include "port_directory.h"
#include "serial_link.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace radiocfg {

// A filled circle with an outline, like the port and test-mode indicators.
class TShape : public QWidget {
  Q_OBJECT
 public:
  explicit TShape(QWidget* parent = nullptr);
  QColor brush() const { return brush_; }
  void setBrush(const QColor& c);
  QColor pen() const { return pen_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor brush_{255, 0, 0};
  QColor pen_{128, 0, 0};
};

// The drawn logo of the header strip and the window icon.
QPixmap MakeLogo(const QSize& size);
// The program's icon, the same pictures as the installed desktop icon.
QIcon AppIcon();

}  // namespace radiocfg

class TForm1 : public QMainWindow, public radiocfg::FormView {
  Q_OBJECT

 public:
  // Every message box the window shows goes through here; tests replace it
  // so that nothing blocks.
  struct MessageBoxCall {
    enum Kind { Info, Error, About } kind = Info;
    QString title;
    QString text;
  };
  using MessageHook = std::function<void(const MessageBoxCall&)>;

  // Ports from the system's directory ($SERIALCOMM_DIR map + sysfs).
  explicit TForm1(QWidget* parent = nullptr);
  // Ports from the given directory (tests: a temporary map directory).
  explicit TForm1(serialcomm::PortDirectory directory, QWidget* parent = nullptr);
  // In-process ports: `ports` fill the list, `opener` (not owned, must
  // outlive the window) opens them. watch = false runs no watcher thread:
  // call link().Pump() and then OnCommReceive(port) yourself.
  TForm1(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener, bool watch,
         QWidget* parent = nullptr);
  ~TForm1() override;

  radiocfg::SerialLink& link() { return *link_; }
  radiocfg::Engine& engine() { return *engine_; }
  QTimer* timer1() const { return timer1_; }
  void SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }

  // Control by objectName, nullptr if there is none (or of another class).
  // The production page is built when one of its controls is first asked for.
  template <class T = QWidget>
  T* Control(std::string_view name) const {
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (T* w = findChild<T*>(n)) return w;
    return EnsureProductionPage() ? findChild<T*>(n) : nullptr;
  }
  // Builds the production page if it is not built yet; true if it was now.
  bool EnsureProductionPage() const;
  // FreqEdits[i]: Edit(i + 6) of GroupBox3, i = 0..15.
  QLineEdit* FreqEdit(int i) const { return freqEdits_.at(static_cast<std::size_t>(i)); }
  QStringList LogLines() const;
  QColor ShapeColor(std::string_view control) const;
  QString StatusToolTip() const;
  // Receive notifications delivered on the GUI thread so far.
  int receiveNotifications() const { return receiveCount_; }
  // Without a watcher (watch = false): moves what waits on the line into the
  // receive buffer and, if anything came, delivers one notification as the
  // watcher would. Returns the bytes moved.
  std::size_t PumpReceive();

  // FormView
  void SetStatus(const std::string& text) override;
  void AppendLog(const std::string& line) override;
  void ClearLog() override;
  int LogLineCount() const override;
  void ScrollLogToEnd() override;
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, const std::string& text) override;
  int ItemIndex(std::string_view control) const override;
  void SetItemIndex(std::string_view control, int index) override;
  int ItemCount(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  bool IsEnabled(std::string_view control) const override;
  int Position(std::string_view control) const override;
  void SetPosition(std::string_view control, int position) override;
  void SetColor(std::string_view control, const std::string& color) override;
  void Repaint(std::string_view control) override;
  void ShowMessage(const std::string& text) override;
  void Sleep(int ms) override;

  // Radio buttons and clicks (the production page selects a test point and
  // presses "结束发射" from code).
  bool IsChecked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  void Click(std::string_view control) override;
  // The "TabOrder" property of the production page's group members, -1 for none.
  int TabOrder(std::string_view control) const override;
  radiocfg::Calibration& calibration() { return *calibration_; }

  // Runs f; an exception that leaves it is shown in a message box.
  template <class F>
  void Guarded(F&& f) noexcept {
    try {
      f();
    } catch (const std::exception& e) {
      ReportError(e.what());
    } catch (...) {
      ReportError("未知错误");
    }
  }
  void ReportError(const std::string& text) noexcept;

 public slots:
  // Top bar and parameter page.
  void Button1Click();
  void Button7Click();
  void Button2Click();
  void Button3Click();
  void Button5Click();
  void Button4Click();
  void ApplyPortSettings();
  void Timer1Timer();
  void OnCommReceive(int port);
  void ShowAbout();
  // Production page: to calibration() with the sender's objectName.
  void Button6Click(QObject* sender);
  void Button20Click(QObject* sender);
  void RadioButton1Click(QObject* sender);
  void Button8Click(QObject* sender);
  void Button12Click(QObject* sender);
  void Button13Click(QObject* sender);
  void TrackBar1Change(QObject* sender);
  void Label29DblClick(QObject* sender);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Init(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener, bool watch);
  void BuildUi();
  void BuildHeader(QWidget* parent);
  void BuildTopBar(QWidget* parent);
  void BuildParameterPage(QWidget* page);
  void BuildProductionPage(QWidget* page);
  // The page's controls in the focus chain where building them with the
  // rest of the window put them: after the parameter page, before the log.
  void PlaceProductionFocusChain(QWidget* page);
  void FormCreate(const std::vector<serialcomm::PortEntry>& ports);
  // ComboBox1's items from the ports, sorted by number, each with its
  // device as tooltip; the text typed or chosen stays.
  void FillPortList(const std::vector<serialcomm::PortEntry>& ports);
  void FormShow();
  void FormClose();
  void ShowBox(const MessageBoxCall& call);
  QWidget* Find(std::string_view control) const;

  std::unique_ptr<serialcomm::DirectoryPortOpener> ownOpener_;
  // Where the port list comes from each time it opens.
  std::function<std::vector<serialcomm::PortEntry>()> portSource_;
  std::unique_ptr<radiocfg::SerialLink> link_;
  std::unique_ptr<radiocfg::Engine> engine_;
  std::unique_ptr<radiocfg::Calibration> calibration_;
  std::array<QLineEdit*, 16> freqEdits_{};
  QPlainTextEdit* memo_ = nullptr;
  QWidget* productionPage_ = nullptr;  // TabSheet2, empty until first needed
  bool productionBuilt_ = false;
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  QTimer* timer1_ = nullptr;
  MessageHook messageHook_;
  int receiveCount_ = 0;
  bool shown_ = false;
};
