// Language dialog Form2 and the program-wide language flag.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "LanguageFlag.h"

namespace orvcom {

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);

  // OK: hide this dialog, show Form1, set LanguageFlag and apply the texts.
  void BitBtn1Click();

  // Ends the program when the dialog is closed without OK; tests replace it.
  std::function<void()> EndProgram;

  QRadioButton* Radio_English;
  QRadioButton* Radio_Chinese;
  QPushButton* BitBtn1;

 public slots:
  void reject() override;  // Esc does not close the dialog

 protected:
  void closeEvent(QCloseEvent* e) override;
};

extern TForm2* Form2;

// Applies the texts of the language chosen in LanguageFlag to Form1,
// Serial_Form and AboutBox (each only if it exists).
void ApplyLanguageTexts();

}  // namespace orvcom
