// Port settings dialog Serial_Form: port, baud rate and parity for the port
// that the OK button opens.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "FormPointer.h"

namespace orvcom {

class TSerial_Form : public QDialog {
  Q_OBJECT
 public:
  explicit TSerial_Form(QWidget* parent = nullptr);
  // Only the window; its controls are made by MakeControls(), at the latest
  // when it is shown.
  struct LaterControls {};
  TSerial_Form(QWidget* parent, LaterControls);

  // Makes the controls if they are not made yet.
  void MakeControls();
  bool ControlsMade() const { return controlsMade_; }
  void setVisible(bool visible) override;

  void Button1Click();  // OK: open the chosen port with the chosen settings
  void Button2Click();  // Cancel

  // Captions are set by the language choice; keep the fields' accessible
  // names in step with them.
  void UpdateAccessibleNames();

 protected:
  // Each port item's tooltip says what is behind it, as listed now.
  void showEvent(QShowEvent* event) override;

 public:
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;  // baud rate
  QLabel* Label2 = nullptr;  // port number
  QLabel* Label3 = nullptr;  // parity
  QLabel* Label4 = nullptr;  // data bits
  QLabel* Label5 = nullptr;  // stop bits
  QComboBox* Comb_ComNo = nullptr;
  QComboBox* ComboBaudRate = nullptr;
  QComboBox* ComboParity = nullptr;
  QComboBox* Comb_DataBit = nullptr;
  QComboBox* Comb_StopBit = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 private:
  bool controlsMade_ = false;
};

extern FormPointer<TSerial_Form> Serial_Form;

}  // namespace orvcom
