#include "typing_limit.h"

#include <QLineEdit>
#include <algorithm>

namespace radiocfg {

TypingLimit::TypingLimit(QLineEdit* edit, int maxChars, QString allowed)
    : QValidator(edit), edit_(edit), max_(maxChars), allowed_(std::move(allowed)) {
  last_ = edit->text();
  // textChanged follows the validation, so last_ is the text before a change.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
}

QValidator::State TypingLimit::validate(QString& input, int& pos) const {
  // QLineEdit::setText clears the modified flag before it validates; a
  // person's edit has set it. The program's text passes as it is.
  if (!edit_->isModified()) return Acceptable;
  const QString& before = last_;
  // The change is what lies between the common start and the common end.
  qsizetype p = 0;
  while (p < before.size() && p < input.size() && before[p] == input[p]) ++p;
  qsizetype s = 0;
  while (s < before.size() - p && s < input.size() - p &&
         before[before.size() - 1 - s] == input[input.size() - 1 - s])
    ++s;
  QString inserted = input.mid(p, input.size() - p - s);
  if (!allowed_.isEmpty()) inserted.removeIf([this](QChar c) { return !allowed_.contains(c); });
  const qsizetype room = std::max<qsizetype>(0, max_ - (p + s));
  if (inserted.size() > room) inserted.truncate(room);
  const QString result = before.left(p) + inserted + before.right(s);
  if (result != input) {
    input = result;
    pos = static_cast<int>(p + inserted.size());
  }
  return Acceptable;
}

}  // namespace radiocfg
