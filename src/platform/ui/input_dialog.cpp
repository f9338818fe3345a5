/*
 * Runs a modal one-line input box centred on a window's frame and hands the typed Shift-JIS text
 * to the request's callbacks. RunInputDialog lays the box out and runs a client that lives on its
 * stack; OnInput feeds keys and clicks to the edit field until Accept or Escape sets done_. Layout
 * rectangles are in box coordinates, and OnFrame shifts them for drawing and hit tests alike, so
 * both agree. The request is held by reference and must outlive the client.
 */
#include "platform/ui/input_dialog.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/sjis.h"
#include "platform/ui/message_box.h"

namespace velm::platform::ui {
namespace {

// The box's edge around the title bar and the client area.
constexpr int32_t kFrameEdge = 2;
constexpr uint32_t kTitleColor = 0x0A246A;
constexpr uint32_t kTitleTextColor = 0xFFFFFF;

// Dialog units of a 9-point face, in pixels: 3/2 both ways.
constexpr int32_t Du(int32_t units) { return (units * 3 + 1) / 2; }

// The edge and title bar are added to the corner, never to the size. Halves round up: the edit's x
// of 7 gives 10.5, so 11, and with the edge 13; its width of 153 gives 230, so it ends at 243.
Rect DuRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t left = kFrameEdge + Du(x), top = kFrameEdge + kBoxTitleHeight + Du(y);
  return Rect{left, top, left + Du(w), top + Du(h)};
}

// Multiplies in 64 bits so that a large count can't overflow before the division.
int32_t PointsToPixels(int32_t points) { return int32_t(int64_t(points) * kLogicalPixelsPerInch / 72); }

}  // namespace

InputDialogLayout LayoutInputDialog(const InputDialogRequest& request) {
  InputDialogLayout l;
  l.width = 2 * kFrameEdge + Du(227);
  l.height = 2 * kFrameEdge + kBoxTitleHeight + Du(53);
  l.button = DuRect(180, 25, 40, 20);
  l.edit = DuRect(7, 26, 153, 17);
  l.label = DuRect(7, 7, 213, 13);
  if (!request.sized) return l;
  // The dialog and the edit keep their places and take the sizes; the
  // button moves up beside the edit, as high as it and one pixel wider than
  // it was, its right edge 20 points in from the dialog's.
  l.width = std::clamp(request.dialogWidth, 0, 4096);
  l.height = std::clamp(request.dialogHeight, 0, 4096);
  l.edit.right = l.edit.left + std::clamp(request.editWidth, 0, 4096);
  l.edit.bottom = l.edit.top + std::clamp(request.editHeight, 0, 4096);
  // Read before the right edge moves, as the left is then set back from the new right: 60 pixels
  // become 61.
  const int32_t buttonWidth = l.button.Width() + 1;
  l.button.right = l.width - PointsToPixels(20);
  l.button.left = l.button.right - buttonWidth;
  l.button.top = l.edit.top;
  l.button.bottom = l.edit.bottom;
  return l;
}

InputDialogClient::InputDialogClient(WindowHandle window, const InputDialogRequest& request, int32_t x, int32_t y)
    : window_(window), request_(request), layout_(LayoutInputDialog(request)), x_(x), y_(y) {
  edit_.SetText(request.initialText);
  // Clears the changed mark, so the initial text doesn't count as an edit.
  edit_.TakeChanged();
  SetFocusedEditField(&edit_, window_);
}

// Gives up the keyboard only while this edit still has it: a field focused since keeps it, and no
// pointer to the dying edit_ stays behind.
InputDialogClient::~InputDialogClient() {
  if (FocusedEditField() == &edit_) SetFocusedEditField(nullptr, 0);
}

void InputDialogClient::Accept() {
  // Without a callback the box just closes; one that returns false keeps it open with the text as
  // typed.
  if (!request_.accept || request_.accept(edit_.Text())) done_ = true;
  // A box the check showed took the focus for a while.
  if (!done_) SetFocusedEditField(&edit_, window_);
}

void InputDialogClient::OnInput(const Message& m) {
  if (done_) return;
  switch (m.message) {
    case WM_KEYDOWN: {
      const uint32_t vk = uint32_t(m.wParam);
      if (vk == VK_RETURN) {
        Accept();
      } else if (vk == VK_ESCAPE) {
        // Escape needs a cancel callback that returns true; otherwise the box stays open.
        if (request_.cancel && request_.cancel()) done_ = true;
      } else if (!edit_.OnKeyDown(vk) && m.charCode != 0) {
        // Reached only for keys the edit didn't take, so an editing key never types a character
        // too.
        edit_.OnChar(uint8_t(m.charCode));
      }
      break;
    }
    case WM_CHAR:
      edit_.OnChar(uint8_t(m.wParam));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The halves of lParam are signed: 0xFFF0 means -16, a point above the client area. The
      // bar's height turns client y into frame y.
      const int32_t fx = int16_t(LoWord(uintptr_t(m.lParam)));
      const int32_t fy = int16_t(HiWord(uintptr_t(m.lParam))) + BarHeight(window_);
      const auto inside = [&](const Rect& r) {
        const Rect f = OnFrame(r);
        return fx >= f.left && fx < f.right && fy >= f.top && fy < f.bottom;
      };
      if (m.message == WM_LBUTTONDOWN) {
        buttonPressed_ = inside(layout_.button);
        if (inside(layout_.edit)) edit_.ClickAt(fx - OnFrame(layout_.edit).left - 4);
      } else {
        const bool press = buttonPressed_ && inside(layout_.button);
        buttonPressed_ = false;
        if (press) Accept();
      }
      break;
    }
    default:
      return;
  }
  FrameChanged(window_);
}

void InputDialogClient::DrawOnFrame(Canvas& frame) const {
  if (done_) return;
  const Rect box{x_, y_, x_ + layout_.width, y_ + layout_.height};
  frame.Fill(box, kFace);
  frame.Bevel(box, true);
  const Rect title{x_ + kFrameEdge, y_ + kFrameEdge, box.right - kFrameEdge, y_ + kFrameEdge + kBoxTitleHeight - 2};
  frame.Fill(title, kTitleColor);
  frame.Text(title.left + 4, title.top + (title.Height() - TextHeight()) / 2, SjisToUtf8(request_.caption),
             kTitleTextColor);
  const Rect label = OnFrame(layout_.label);
  frame.Text(label.left, label.top, SjisToUtf8(request_.label), kText);
  const Rect edit = OnFrame(layout_.edit);
  edit_.Draw(frame, edit, true);
  // Comes after Draw, which sets the caret rectangle; earlier it would report the previous place.
  if (HaveBackend()) CurrentBackend().TextCaretMoved(window_, edit_.CaretRect());
  const Rect button = OnFrame(layout_.button);
  frame.Fill(button, kFace);
  // The default button wears the dark frame.
  frame.FrameRect(button, kText);
  frame.Bevel(Rect{button.left + 1, button.top + 1, button.right - 1, button.bottom - 1}, !buttonPressed_);
  const std::string caption = "決定";
  frame.Text(button.left + (button.Width() - TextWidth(caption)) / 2, button.top + (button.Height() - TextHeight()) / 2,
             caption, kText);
}

}  // namespace velm::platform::ui

namespace velm::platform {

void RunInputDialog(WindowHandle owner, const InputDialogRequest& request) {
  if (owner == 0) owner = GetMainWindow();
  // With no window to draw on, neither callback is called.
  if (owner == 0) return;
  int32_t w = 0, h = 0;
  GetClientSize(owner, w, h);
  h += ui::BarHeight(owner);
  const ui::InputDialogLayout layout = ui::LayoutInputDialog(request);
  ui::InputDialogClient client(owner, request, std::max((w - layout.width) / 2, 0),
                               std::max((h - layout.height) / 2, 0));
  ui::RunModal(client);
}

}  // namespace velm::platform
