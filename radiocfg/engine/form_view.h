// What the radio engine may do to the main window: the status line, the
// traffic log, control texts, combo-box selections, enabling, message boxes.
// Controls are named as in the window (objectName): "ComboBox2", "Edit5", ...
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace radiocfg {

class FormView {
 public:
  virtual ~FormView() = default;

  // Status bar panel 0; each text replaces the last.
  virtual void SetStatus(const std::string& text) = 0;

  // Traffic log.
  virtual void AppendLog(const std::string& line) = 0;
  virtual void ClearLog() = 0;
  virtual int LogLineCount() const = 0;
  virtual void ScrollLogToEnd() = 0;

  // Edits, combo boxes, buttons, labels.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, const std::string& text) = 0;
  // Selected item of a combo box, -1 for none.
  virtual int ItemIndex(std::string_view control) const = 0;
  // Selects item `index`; an index beyond the items leaves no selection.
  virtual void SetItemIndex(std::string_view control, int index) = 0;
  virtual int ItemCount(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  virtual bool IsEnabled(std::string_view control) const = 0;
  // Track bars.
  virtual int Position(std::string_view control) const = 0;
  virtual void SetPosition(std::string_view control, int position) = 0;
  // Shapes (fill colour by name: "red", "lime").
  virtual void SetColor(std::string_view control, const std::string& color) = 0;
  // Redraw now (the search shows each new selection at once).
  virtual void Repaint(std::string_view control) = 0;

  // Modal message box; ticks and receive notifications may run inside it.
  virtual void ShowMessage(const std::string& text) = 0;
  // Pause the GUI thread (the test-point send waits 100 ms).
  virtual void Sleep(int ms) = 0;

  // Production page. Views without those controls keep the defaults.
  // Tab order of a control within its group box, -1 for none.
  virtual int TabOrder(std::string_view) const { return -1; }
  virtual bool IsChecked(std::string_view) const { return false; }
  // Checking a radio button runs its click handler, as a user's click does.
  virtual void SetChecked(std::string_view control, bool) {
    throw std::logic_error("no radio button " + std::string(control));
  }
  // A click from code: the button's handler runs.
  virtual void Click(std::string_view control) {
    throw std::logic_error("no button " + std::string(control));
  }
};

}  // namespace radiocfg
