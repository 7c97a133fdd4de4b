// Port settings dialog Serial_Form: port, baud rate and parity for the port
// that the OK button opens.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

class TSerial_Form : public QDialog {
  Q_OBJECT
 public:
  explicit TSerial_Form(QWidget* parent = nullptr);

  void Button1Click();  // OK: open the chosen port with the chosen settings
  void Button2Click();  // Cancel

  // Captions are set by the language choice; keep the fields' accessible
  // names in step with them.
  void UpdateAccessibleNames();

 protected:
  // Each port item's tooltip says what is behind it, as listed now.
  void showEvent(QShowEvent* event) override;

 public:
  QGroupBox* GroupBox1;
  QLabel* Label1;  // baud rate
  QLabel* Label2;  // port number
  QLabel* Label3;  // parity
  QLabel* Label4;  // data bits
  QLabel* Label5;  // stop bits
  QComboBox* Comb_ComNo;
  QComboBox* ComboBaudRate;
  QComboBox* ComboParity;
  QComboBox* Comb_DataBit;
  QComboBox* Comb_StopBit;
  QPushButton* Button1;
  QPushButton* Button2;
};

extern TSerial_Form* Serial_Form;
