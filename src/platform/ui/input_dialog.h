// The UI kit's input dialog, as a modal client over the owner's frame.
#pragma once
#include "platform/input_dialog.h"
#include "platform/ui/edit_field.h"
#include "platform/ui/modal.h"

namespace velm::platform::ui {

// The dialog's parts in dialog coordinates (the box's top-left is 0, 0).
struct InputDialogLayout {
  int32_t width = 0, height = 0;
  Rect label, edit, button;
};

// The resource's layout (227x53 dialog units in a 9-point face, a dialog
// unit being 1.5 pixels here, below a title bar), or the request's sizes.
InputDialogLayout LayoutInputDialog(const InputDialogRequest& request);

class InputDialogClient final : public ModalClient {
 public:
  InputDialogClient(WindowHandle window, const InputDialogRequest& request, int32_t x, int32_t y);
  ~InputDialogClient() override;

  WindowHandle Window() const override { return window_; }
  void OnInput(const Message& m) override;
  bool Done() const override { return done_; }
  void DrawOnFrame(Canvas& frame) const override;
  void Cancel() override { done_ = true; }

  const EditField& Edit() const { return edit_; }
  const InputDialogLayout& Layout() const { return layout_; }

 private:
  void Accept();
  Rect OnFrame(const Rect& r) const { return Rect{r.left + x_, r.top + y_, r.right + x_, r.bottom + y_}; }

  WindowHandle window_;
  const InputDialogRequest& request_;
  InputDialogLayout layout_;
  int32_t x_, y_;
  EditField edit_;
  bool buttonPressed_ = false;
  bool done_ = false;
};

}  // namespace velm::platform::ui
