// Progress window Form_Progress: shown modeless while a connect, read or
// write runs; it has no window buttons, only the exchange closes it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QString>

namespace orvcom {

class TForm_Progress : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Progress(QWidget* parent = nullptr);

  // Caption, phase text and bar maximum of one phase; position back to 0.
  void SetPhase(const QString& caption, const QString& label, int maximum);
  void SetPosition(int position);
  // Shows the window centred over the application's main form (Form2).
  void ShowCentred();
  // Only the exchange closes the window.
  void CloseByExchange() { hide(); }

  QLabel* Label1;
  QProgressBar* ProgressBar1;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

extern TForm_Progress* Form_Progress;

}  // namespace orvcom
