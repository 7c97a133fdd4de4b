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

#include "Terminal.h"

class QKeyEvent;
class QSocketNotifier;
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

 private:
  QList<QLabel*> panels_;
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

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
  QFrame* Panel1;
  QToolButton* Speed_R;
  QToolButton* Speed_W;
  QToolButton* Speed_O;
  QToolButton* Speed_C;
  QToolButton* BitBtn1;
  QToolButton* Speed_E;

  // Model group
  QGroupBox* GroupBox3;
  TPanel* ParaModel;
  QLineEdit* EditModelVer;
  TPanel* ParaID;
  QLineEdit* EditID;

  // Parameter group
  QGroupBox* GroupBox1;
  TPanel* ParaChnn;
  QComboBox* ComboChnn;
  TPanel* ParaAriBaud;
  QComboBox* ComboAirBaud;
  TPanel* ParaSerialBaud;
  QComboBox* ComboRadioSerBaud;
  TPanel* ParaSerialParity;
  QComboBox* ComboRadioParity;

  // Data-transmission group
  QGroupBox* GroupBox2;
  TPanel* Panel8;
  QPlainTextEdit* Memo_Rec;
  QCheckBox* Check_RecHex;
  QCheckBox* Check_AutoClr;
  QPushButton* Button1;
  QPushButton* Button_ClrRecMemo;
  QPushButton* Button3;
  TPanel* Panel9;
  QPlainTextEdit* Memo_Trtt;
  QPushButton* Button_ManulTrtt;
  QPushButton* Button_ClrTrttMemo;
  QCheckBox* Check_AutoTrtt;
  QLabel* Label9;
  QLineEdit* Edit_TrttPerio;
  QLabel* Label10;
  QCheckBox* Check_TrttHex;

  // Status row
  TStatusBar* StatusBar1;
  TPanel* Panel10;
  TPanel* Panel11;

  // Statistics panel
  QFrame* Panel2;
  TPanel* PanelTrttTest;
  QCheckBox* CheckTrtt;
  TPanel* Panel3;
  QLineEdit* Edit1;
  TPanel* Panel4;
  QLineEdit* Edit2;
  TPanel* Panel7;
  QLineEdit* Edit4;
  TPanel* Panel5;
  QLineEdit* Edit3;
  TPanel* Panel6;

  // Main menu
  QMenuBar* MainMenu1;
  QMenu* FIle_M;
  QAction* FileRead;
  QAction* FileWrite;
  QAction* N2;
  QAction* FileExit;
  QMenu* Seri_M;
  QAction* Seri_O_M;
  QAction* Seri_C_M;
  QMenu* Help_M;
  QAction* Help_U_M;
  QAction* Help_A_M;
  QAction* Test_M;

  // Timers
  QTimer* Timer_SdCmd;     // 10 ms, stopped
  QTimer* Timer_RecCmd;    // 10 ms, stopped
  QTimer* Timer_TrttData;  // 10 ms, stopped
  QTimer* Timer_RecData;   // 50 ms, stopped
  QTimer* Timer1;          // 100 ms, running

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

  void SetUpReceiveArea();
  void ShowReceived(const QString& text);
  void SleepReceive();

  // Receive ticks asleep: the notifier on the port's descriptor, since when.
  QSocketNotifier* recWake_ = nullptr;
  int recWakeFd_ = -1;
  bool recAsleep_ = false;
  qint64 recSleptAt_ = 0;
  RecAreaLines* recLines_ = nullptr;  // child of Memo_Rec

  bool serviceMode_ = false;
  bool flag10_ = false;   // first step of the service combination taken
  bool flag11_ = false;   // second step taken
  int serviceTicks_ = 0;  // Timer1 ticks since start
  int stepTicks_ = 0;     // Timer1 ticks since the first step
};

extern TForm1* Form1;
