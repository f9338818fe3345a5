// The text field: the kit's edit control placed on a window's client area,
// with the keyboard while it is open.
#include "platform/text_field.h"

#include <algorithm>
#include <memory>

#include "platform/backend.h"
#include "platform/glyphs.h"
#include "platform/ui/edit_field.h"
#include "platform/ui/modal.h"
#include "platform/window_registry.h"

namespace velm::platform {
namespace {

struct OpenField {
  TextFieldDesc desc;
  FontHandle font = 0;
  std::unique_ptr<ui::EditField> edit;
  bool pressed = false;  // a left press went down inside it
};

std::unique_ptr<OpenField>& TheField() {
  static std::unique_ptr<OpenField> field;
  return field;
}

void Notify(uint32_t code) {
  OpenField* f = TheField().get();
  if (!f || !IsWindow(f->desc.window)) return;
  SendMessage(f->desc.window, WM_COMMAND, (WParam(code) << 16) | f->desc.controlId, 0);
}

// After an edit: the parent hears of the change, the frame shows it.
void Changed() {
  OpenField* f = TheField().get();
  if (!f) return;
  const WindowHandle window = f->desc.window;
  if (f->edit->TakeChanged()) {
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
  }
  ui::FrameChanged(window);
}

bool Inside(const OpenField& f, LParam lParam, int32_t& x) {
  x = int16_t(LoWord(uintptr_t(lParam)));
  const int32_t y = int16_t(HiWord(uintptr_t(lParam)));
  const Rect& r = f.desc.rect;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

void OpenTextField(const TextFieldDesc& desc) {
  CloseTextField();
  auto f = std::make_unique<OpenField>();
  f->desc = desc;
  // Far enough off the screen either way, and no width that overflows.
  constexpr int32_t kReach = 1 << 20;
  Rect& r = f->desc.rect;
  r = Rect{std::clamp(r.left, -kReach, kReach), std::clamp(r.top, -kReach, kReach), std::clamp(r.right, -kReach, kReach),
           std::clamp(r.bottom, -kReach, kReach)};
  FontDesc font;
  font.face = desc.fontFace;
  font.height = desc.fontHeight;
  font.width = desc.fontWidth;
  font.weight = 400;
  f->font = CreateFont(font);
  f->edit = std::make_unique<ui::EditField>(f->font);
  f->edit->SetText(desc.text);
  f->edit->TakeChanged();
  TheField() = std::move(f);
  FocusTextField();
  Notify(EN_SETFOCUS);
  ui::FrameChanged(desc.window);
}

void CloseTextField() {
  std::unique_ptr<OpenField> f = std::move(TheField());
  if (!f) return;
  if (ui::FocusedEditField() == f->edit.get()) ui::SetFocusedEditField(nullptr, 0);
  if (IsWindow(f->desc.window)) {
    SendMessage(f->desc.window, WM_COMMAND, (WParam(EN_KILLFOCUS) << 16) | f->desc.controlId, 0);
    // The characters of the key that closed it were the control's: they
    // go with it, and no Enter is left over for the game.
    Message m;
    while (TakeQueuedMessage(m, f->desc.window, WM_CHAR, WM_CHAR)) {
    }
  }
  if (f->font) DeleteFont(f->font);
  ui::FrameChanged(f->desc.window);
}

bool TextFieldOpen() { return TheField() != nullptr; }

std::string GetTextFieldText() { return TheField() ? TheField()->edit->Text() : std::string(); }

void SetTextFieldText(const std::string& sjis) {
  if (!TheField()) return;
  TheField()->edit->SetText(sjis);
  Changed();
}

void FocusTextField() {
  if (OpenField* f = TheField().get()) ui::SetFocusedEditField(f->edit.get(), f->desc.window);
}

bool TextFieldTakes(const Message& m) {
  OpenField* f = TheField().get();
  if (!f || m.window != f->desc.window) return false;
  int32_t x = 0;
  switch (m.message) {
    case WM_KEYDOWN: {
      const uint32_t vk = uint32_t(m.wParam);
      // The hook may close the field: nothing of it is touched after.
      if (f->desc.keyHook && f->desc.keyHook(vk)) {
        if (TheField()) Changed();
        return true;
      }
      f->edit->OnKeyDown(vk);
      Changed();
      return true;
    }
    case WM_KEYUP:
      return true;
    case WM_CHAR:
      f->edit->OnChar(uint8_t(m.wParam));
      Changed();
      return true;
    case WM_LBUTTONDOWN:
      if (!Inside(*f, m.lParam, x)) return false;
      f->pressed = true;
      f->edit->ClickAt(x - f->desc.rect.left - 4);
      FocusTextField();
      Changed();
      return true;
    case WM_LBUTTONUP: {
      // A release that ends a press inside stays the field's; any other is
      // the window's click.
      const bool pressed = f->pressed;
      f->pressed = false;
      return pressed && Inside(*f, m.lParam, x);
    }
    default:
      return false;
  }
}

}  // namespace velm::platform

namespace velm::platform::ui {

void DrawTextFieldOnFrame(WindowHandle window, Canvas& frame) {
  const OpenField* f = TheField().get();
  if (!f || f->desc.window != window) return;
  const int32_t top = BarHeight(window);
  const Rect& r = f->desc.rect;
  const Rect onFrame{r.left, r.top + top, r.right, r.bottom + top};
  f->edit->Draw(frame, onFrame, FocusedEditField() == f->edit.get());
  if (HaveBackend()) CurrentBackend().TextCaretMoved(window, f->edit->CaretRect());
}

}  // namespace velm::platform::ui
