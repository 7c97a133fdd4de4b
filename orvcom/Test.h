// Register test dialog FormTest: register read/write and the transmit test.
// Every operation sends one frame, sleeps a fixed time that depends on the
// baud rate and reads what came back.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "FormPointer.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvcom {

class TFormTest : public QDialog {
  Q_OBJECT

 public:
  explicit TFormTest(QWidget* parent = nullptr);
  // Only the window; its controls are made by MakeControls(), at the latest
  // when it is shown.
  struct LaterControls {};
  TFormTest(QWidget* parent, LaterControls);

  // Makes the controls if they are not made yet.
  void MakeControls();
  bool ControlsMade() const { return controlsMade_; }
  void setVisible(bool visible) override;

  // The fixed waits; tests replace it to run in virtual time.
  std::function<void(int ms)> Sleep;

  // Waits for a baud index; an index outside 0..5 waits as 9600 baud does.
  static int SingleWaitMs(int baudIndex);
  static int DumpWaitMs(int baudIndex);
  // The wait actually slept: at least half as long again as the line time of
  // the request and a reply of lineBytes in all, else tableMs. Only 300 baud
  // needs more than the table.
  static int LineWaitMs(int tableMs, std::size_t lineBytes, int baudIndex, int parityIndex);

  static constexpr int kRegisters = 33;
  static constexpr std::size_t kSingleReplyMax = 20;
  static constexpr std::size_t kDumpReplyMax = 100;

  QGroupBox* GroupBox3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button5 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton* Button3 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button4 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* EditDis = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPushButton* Button2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 public slots:
  void Button1Click();  // start transmit test
  void Button6Click();  // transmit frequency
  void Button5Click();  // end transmit test
  void Button3Click();  // ReadOne
  void Button4Click();  // WriteOne
  void Button2Click();  // ReadAll

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SingleOperation(std::vector<std::uint8_t> frame);
  // The byte an edit's hexadecimal text gives; false (after a message) when
  // the text holds anything but hexadecimal digits.
  bool EditByte(QLineEdit* edit, std::uint8_t& out);

  bool placed_ = false;
  bool controlsMade_ = false;
};

extern FormPointer<TFormTest> FormTest;

}  // namespace orvcom
