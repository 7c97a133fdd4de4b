// The makers of the main window's controls, shared by the layout and the
// production page.
#include "Unit1_parts.h"

#include "typing_limit.h"

namespace radiocfg::form {

namespace {

void SetCaption(QLabel* caption, QWidget* field, const QString& name) {
  if (caption) caption->setBuddy(field);
  field->setAccessibleName(name);
}

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geom,
                  Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(geom);
  l->setAlignment(align);
  return l;
}

QComboBox* MakeCombo(QWidget* parent, const ctl::ComboDesign& design, QRect geom, QLabel* caption,
                     QComboBox* made) {
  auto* c = made ? made : new QComboBox(parent);
  c->setObjectName(design.name);
  // Placed and filled before it gets its line edit: a box without a size
  // would measure itself in setEditable, and the edit would lay out the text
  // of each index it passes through instead of only the last.
  c->setGeometry(geom);
  for (const std::string& item : design.items) c->addItem(Q(item));
  c->setCurrentIndex(design.index);
  c->setEditable(true);
  // Typed text is only read, never added to the list; no inline completion
  // that would turn "1" into "1200" behind the user's back.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  // The design text of a box without selection ("1", "默认") is no choice of
  // an item; any later text is (see ItemIndex).
  QObject::connect(c, &QComboBox::editTextChanged, c, [c] { c->setProperty("textEdited", true); });
  if (design.index < 0 && !design.text.empty()) {
    c->setEditText(Q(design.text));
    c->setProperty("textEdited", false);
  }
  c->setEnabled(design.enabled);
  SetCaption(caption, c, caption ? caption->text() : QString());
  return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int maxLength,
                    QRect geom, QLabel* caption, const QString& allowed) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setText(text);
  if (maxLength > 0) e->setValidator(new radiocfg::TypingLimit(e, maxLength, allowed));
  e->setGeometry(geom);
  SetCaption(caption, e, caption ? caption->text() : QString());
  return e;
}

QLineEdit* MakeEdit(QWidget* parent, const ctl::TextDesign& design, int maxLength, QRect geom,
                    QLabel* caption, const QString& allowed) {
  auto* e =
      MakeEdit(parent, design.name.c_str(), Q(design.text), maxLength, geom, caption, allowed);
  e->setEnabled(design.enabled);
  return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geom) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(geom);
  b->setAutoDefault(false);
  return b;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, QRect geom) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(name);
  g->setGeometry(geom);
  return g;
}

}  // namespace radiocfg::form
