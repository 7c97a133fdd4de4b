// What a person may type or paste into an edit: at most a number of
// characters, and optionally only some characters. Text that the program sets
// is kept whole: QLineEdit::setMaxLength would cut it (a 24-bit address or a
// 16-bit level shown from the radio).
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace radiocfg {

class TypingLimit : public QValidator {
  Q_OBJECT
 public:
  // allowed: the characters a person may enter, empty for any.
  TypingLimit(QLineEdit* edit, int maxChars, QString allowed = {});

  int maxChars() const { return max_; }
  void setAllowed(const QString& allowed) { allowed_ = allowed; }

  // A person's change (typing, pasting, dropping) is cut to the room left and
  // to the allowed characters; a change made by the program passes whole.
  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* edit_;
  int max_;
  QString allowed_;
  QString last_;  // the text before the change being validated
};

}  // namespace radiocfg
