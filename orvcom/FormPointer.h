// The global pointer to one of the program's windows. The window may be
// created as an empty shell whose controls are made at the first need: when
// it is shown (the window's own setVisible) or when anything reaches it
// through this pointer.
#pragma once

namespace orvcom {

template <class Form>
class FormPointer {
 public:
  FormPointer() = default;
  FormPointer(const FormPointer&) = delete;
  FormPointer& operator=(const FormPointer&) = delete;
  FormPointer& operator=(Form* form) {
    form_ = form;
    return *this;
  }

  Form* operator->() const { return Ready(); }
  Form& operator*() const { return *Ready(); }
  operator Form*() const { return Ready(); }
  // Whether the window exists; its controls are not made for this.
  explicit operator bool() const { return form_ != nullptr; }
  // The window as it is, controls made or not (creation and deletion).
  Form* Shell() const { return form_; }

 private:
  Form* Ready() const {
    if (form_) form_->MakeControls();
    return form_;
  }
  Form* form_ = nullptr;
};

}  // namespace orvcom
