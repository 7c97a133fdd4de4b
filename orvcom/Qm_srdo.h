// Main window Form1: toolbar, model/parameter groups, data terminal group,
// status row with the two blank service panels, statistics panel, menu and
// the five form timers. Handler bodies live in three units:
//   Qm_srdo.cpp          shell: exit, port dialog, about, service mode, close
//   Qm_srdo_exchange.cpp read/write exchanges (Speed_R/W, Timer_SdCmd/RecCmd)
//   Qm_srdo_terminal.cpp data terminal (Timer_RecData/TrttData and its buttons)
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "FormPointer.h"
#include "Terminal.h"

class QKeyEvent;

namespace orvcom {

class RecAreaLines;

// A panel used as a label or as a push button: a bevelled, centred caption
// that reports clicks.
class TPanel : public QLabel {
  Q_OBJECT
 public:
  explicit TPanel(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  // A panel that takes the focus works as a button from the keyboard too.
  void keyPressEvent(QKeyEvent* e) override;
};

// Status bar with fixed-width, centred panels (index 0 has width 0). A real
// QStatusBar, so that assistive technology finds it and reads its panels.
class TStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  TStatusBar(const QString& objectName, const QList<int>& widths, QWidget* parent = nullptr);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  void SetPanelText(int index, const QString& text);
  QString PanelText(int index) const;
  QLabel* Panel(int index) const { return panels_.value(index); }
  // Texts measured so far to fit the row's height.
  int Measurements() const { return measurements_; }
  // Whether a panel paints its own background (see CheckOpaquePanels).
  bool PanelOpaque(int index) const {
    QLabel* p = panels_.value(index);
    return p != nullptr && p->autoFillBackground();
  }

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CheckOpaquePanels();
  void Refit();
  void FitHeight();
  int TextHeight(int index);
  int Measure(const QLabel* panel);

  QList<QLabel*> panels_;
  // Never shown: measures a text as a panel without a fixed height would.
  std::unique_ptr<QLabel> measure_;
  // Each panel's last height measured, by what it depends on (besides the
  // style): a counter's text keeps its height while only its digits change.
  struct Measured {
    bool fontSeen = false;
    QFont font;
    int frameStyle = 0, lineWidth = 0, margin = 0, indent = 0;
    Qt::Alignment alignment;
    bool digitsInFont = false;  // all ten in the font itself: one fallback for all
    QString key;                // the text, digits made one when digitsInFont
    int height = -1;
  };
  QList<Measured> measured_;  // by panel; made anew with a new font or style
  int measurements_ = 0;
  int height_ = -1;
  bool opaqueKnown_ = false;  // CheckOpaquePanels() ran for this look and size
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  // Only the window itself (title, icon, timers, the service window's start);
  // its controls are made by MakeControls(), at the latest when it is shown.
  struct LaterControls {};
  TForm1(QWidget* parent, LaterControls);
  ~TForm1() override;

  // Makes the controls if they are not made yet.
  void MakeControls();
  bool ControlsMade() const { return controlsMade_; }
  void setVisible(bool visible) override;

  // ---- Status bar panels 0..5 -------------------------------------------
  void SetPanelText(int index, const QString& text) { StatusBar1->SetPanelText(index, text); }
  QString PanelText(int index) const { return StatusBar1->PanelText(index); }

  // Ends the process; tests replace it to observe the exit code.
  std::function<void(int)> ExitProcess;

  // ---- Shell handlers (Qm_srdo.cpp) --------------------------------------
  void FormCreate();
  void FormClose();  // title-bar close
  void FileExitClick();
  void Speed_EClick();
  void Speed_OClick();
  void Seri_O_MClick();
  void Speed_CClick();   // also Seri_C_M
  void Help_A_MClick();  // also BitBtn1
  void Help_U_MClick();
  void Test_MClick();
  void EditModelVerKeyPress(QChar& Key);
  void Panel10Click();
  void Panel11Click();
  void Timer1Timer();

  // Service mode state, readable for tests.
  bool ServiceMode() const { return serviceMode_; }
  bool ServiceWindowOpen() const { return Timer1->isActive(); }
  static constexpr int kServiceWindowTicks = 80;   // 8 s of Timer1 after start
  static constexpr int kFirstStepLapseTicks = 20;  // 2 s to complete the combination

  // ---- Exchange handlers (Qm_srdo_exchange.cpp) --------------------------
  void Speed_RClick();  // also FileRead
  void Speed_WClick();  // also FileWrite
  void Timer_SdCmdTimer();
  void Timer_RecCmdTimer();

  // ---- Terminal handlers (Qm_srdo_terminal.cpp) --------------------------
  void Timer_RecDataTimer();
  void Timer_TrttDataTimer();
  void Button_ManulTrttClick();
  void Check_AutoTrttClick();
  void PanelTrttTestClick();
  void Button1Click();
  void Button3Click();
  void Button_ClrRecMemoClick();
  void Button_ClrTrttMemoClick();
  // Data on a port whose receive ticks sleep: the ticks run again.
  void RecDataWake();
  // Writes what waits in the terminal's send queue as far as the line takes
  // it (every 10 ms while anything waits).
  void PumpSend();
  bool SendPumpActive() const { return sendPump_->isActive(); }
  // The close hands what still waits to the port's drain; bytes the drain
  // had to throw away are taken out of TX again.
  UnsentOutput TakeUnsentOutput(bool handOver);
  void UncountOutput(std::size_t counted, std::uint64_t epoch);
  // The exit's wait: every window hidden, then the output of closed ports
  // is given the time its drain allows.
  void FinishOutputBeforeExit();

  // Receive ticks on or off, as the command layer asks (port open and close,
  // exchanges). While on, the ticks sleep once the port has been silent for
  // longer than an echo waits and neither the error-rate test nor automatic
  // sending runs; data on the port's descriptor wakes them.
  void SetReceiving(bool on);
  bool Receiving() const;
  bool ReceiveAsleep() const { return recAsleep_; }
  // The receive ticks' clock in ms; tests replace it.
  static qint64 MonotonicMs();
  std::function<qint64()> RecClockMs{&TForm1::MonotonicMs};

  // State of the data terminal (Terminal.h).
  TerminalState Term;

  // Re-fits the window to its content (after a panel was shown or hidden).
  void RefitSize();
  // Sets each field's accessible name from the caption next to it.
  void UpdateAccessibleNames();

  // ---- Controls (objectName = member name) -------------------------------
  // Toolbar
  QFrame* Panel1 = nullptr;
  QToolButton* Speed_R = nullptr;
  QToolButton* Speed_W = nullptr;
  QToolButton* Speed_O = nullptr;
  QToolButton* Speed_C = nullptr;
  QToolButton* BitBtn1 = nullptr;
  QToolButton* Speed_E = nullptr;

  // Model group
  QGroupBox* GroupBox3 = nullptr;
  TPanel* ParaModel = nullptr;
  QLineEdit* EditModelVer = nullptr;
  TPanel* ParaID = nullptr;
  QLineEdit* EditID = nullptr;

  // Parameter group
  QGroupBox* GroupBox1 = nullptr;
  TPanel* ParaChnn = nullptr;
  QComboBox* ComboChnn = nullptr;
  TPanel* ParaAriBaud = nullptr;
  QComboBox* ComboAirBaud = nullptr;
  TPanel* ParaSerialBaud = nullptr;
  QComboBox* ComboRadioSerBaud = nullptr;
  TPanel* ParaSerialParity = nullptr;
  QComboBox* ComboRadioParity = nullptr;

  // Data-transmission group
  QGroupBox* GroupBox2 = nullptr;
  TPanel* Panel8 = nullptr;
  QPlainTextEdit* Memo_Rec = nullptr;
  QCheckBox* Check_RecHex = nullptr;
  QCheckBox* Check_AutoClr = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button_ClrRecMemo = nullptr;
  QPushButton* Button3 = nullptr;
  TPanel* Panel9 = nullptr;
  QPlainTextEdit* Memo_Trtt = nullptr;
  QPushButton* Button_ManulTrtt = nullptr;
  QPushButton* Button_ClrTrttMemo = nullptr;
  QCheckBox* Check_AutoTrtt = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* Edit_TrttPerio = nullptr;
  QLabel* Label10 = nullptr;
  QCheckBox* Check_TrttHex = nullptr;

  // Status row
  TStatusBar* StatusBar1 = nullptr;
  TPanel* Panel10 = nullptr;
  TPanel* Panel11 = nullptr;

  // Statistics panel
  QFrame* Panel2 = nullptr;
  TPanel* PanelTrttTest = nullptr;
  QCheckBox* CheckTrtt = nullptr;
  TPanel* Panel3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  TPanel* Panel4 = nullptr;
  QLineEdit* Edit2 = nullptr;
  TPanel* Panel7 = nullptr;
  QLineEdit* Edit4 = nullptr;
  TPanel* Panel5 = nullptr;
  QLineEdit* Edit3 = nullptr;
  TPanel* Panel6 = nullptr;

  // Main menu
  QMenuBar* MainMenu1 = nullptr;
  QMenu* FIle_M = nullptr;
  QAction* FileRead = nullptr;
  QAction* FileWrite = nullptr;
  QAction* N2 = nullptr;
  QAction* FileExit = nullptr;
  QMenu* Seri_M = nullptr;
  QAction* Seri_O_M = nullptr;
  QAction* Seri_C_M = nullptr;
  QMenu* Help_M = nullptr;
  QAction* Help_U_M = nullptr;
  QAction* Help_A_M = nullptr;
  QAction* Test_M = nullptr;

  // Timers
  QTimer* Timer_SdCmd = nullptr;     // 10 ms, stopped
  QTimer* Timer_RecCmd = nullptr;    // 10 ms, stopped
  QTimer* Timer_TrttData = nullptr;  // 10 ms, stopped
  QTimer* Timer_RecData = nullptr;   // 50 ms, stopped
  QTimer* Timer1 = nullptr;          // 100 ms, running

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar(QWidget* parent);
  void BuildMenu();
  QWidget* BuildModelGroup();
  QWidget* BuildParamGroup();
  QWidget* BuildDataGroup();
  QWidget* BuildStatusRow();
  QWidget* BuildStatsPanel();
  void ConnectHandlers();
  void ExitSequence();
  void EnterServiceMode();

  void AfterSend();
  void SetUpReceiveArea();
  void ShowReceived(const QString& text);
  void SleepReceive();

  QTimer* sendPump_ = nullptr;
  // Receive ticks asleep (the port's arrivals wake them), since when.
  bool recAsleep_ = false;
  qint64 recSleptAt_ = 0;
  RecAreaLines* recLines_ = nullptr;  // child of Memo_Rec

  bool controlsMade_ = false;
  bool serviceMode_ = false;
  bool flag10_ = false;   // first step of the service combination taken
  bool flag11_ = false;   // second step taken
  int serviceTicks_ = 0;  // Timer1 ticks since start
  int stepTicks_ = 0;     // Timer1 ticks since the first step
};

extern FormPointer<TForm1> Form1;

}  // namespace orvcom
