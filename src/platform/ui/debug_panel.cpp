/*
 * Keeps a single modeless tool window whose state lives in one record shared by the window
 * procedure, the opener and the accessors. Opening fills that record, creates the window and
 * paints it at once. Later text changes only store the string and invalidate, so they show at the
 * next WM_PAINT, which redraws the whole picture from the record. WM_CLOSE leads to WM_DESTROY,
 * where the window state is reset before the owner's callback runs.
 */
#include "platform/ui/debug_panel.h"

#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/ui/canvas.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

namespace velm::platform::ui {
namespace {

struct Panel {
  WindowHandle window = 0;
  std::string text;          // Shift-JIS
  std::string checkCaption;  // UTF-8
  bool checked = false;
  std::function<void()> onClosed;
};

Panel& ThePanel() {
  static Panel p;
  return p;
}

bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Paint(WindowHandle window) {
  Panel& p = ThePanel();
  BeginPaint(window);
  WindowPicture& picture = GetWindowPicture(window);
  // The canvas borrows the picture's pixels and owns nothing, so it serves this one paint only.
  Canvas c{picture.width, picture.height, picture.pixels.data()};
  c.Fill(Rect{0, 0, picture.width, picture.height}, kFace);
  c.Fill(kDebugTextBox, kWindow);
  c.Bevel(kDebugTextBox, false);
  // Only whole lines inside the box, from the top, as the box shows them.
  const int32_t lineHeight = TextHeight();
  // Two pixels for the bevel and one of gap on each side: the box 10..378 by 10..96 leaves 13..375
  // by 13..93 for text. With a line height of 16, exactly five lines fit.
  const Rect inner{kDebugTextBox.left + 3, kDebugTextBox.top + 3, kDebugTextBox.right - 3, kDebugTextBox.bottom - 3};
  int32_t y = inner.top;
  for (const std::string& line : WrapLines(SjisToUtf8(p.text), inner.Width())) {
    if (y + lineHeight > inner.bottom) break;
    c.Text(inner.left, y, line, kText);
    y += lineHeight;
  }
  constexpr int32_t kBox = 13;
  // Centres the square in the control's height: (29 - 13) / 2 = 8, so it starts at 103 + 8 = 111.
  const int32_t boxTop = kDebugCheckBox.top + (kDebugCheckBox.Height() - kBox) / 2;
  const Rect box{kDebugCheckBox.left, boxTop, kDebugCheckBox.left + kBox, boxTop + kBox};
  c.Fill(box, kWindow);
  c.FrameRect(box, kDarkShadow);
  if (p.checked) {
    // A tick of two strokes.
    for (int32_t i = 0; i < 3; ++i)
      c.Fill(Rect{box.left + 3 + i, box.top + 5 + i, box.left + 4 + i, box.top + 8 + i}, kText);
    // The first stroke ends at column 5 with its top at 7. This one goes on from column 6 at 7 and
    // climbs to column 10 at 3.
    for (int32_t i = 0; i < 5; ++i)
      c.Fill(Rect{box.left + 6 + i, box.top + 7 - i, box.left + 7 + i, box.top + 10 - i}, kText);
  }
  c.Text(box.right + 4, kDebugCheckBox.top + (kDebugCheckBox.Height() - TextHeight()) / 2, p.checkCaption, kText);
  EndPaint(window);
}

LResult PanelProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  Panel& p = ThePanel();
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_LBUTTONDOWN: {
      // The halves are signed: 0xFFFF must read as -1, not 65535.
      const int32_t x = int16_t(LoWord(uintptr_t(lParam))), y = int16_t(HiWord(uintptr_t(lParam)));
      if (Inside(kDebugCheckBox, x, y)) {
        p.checked = !p.checked;
        InvalidateRect(window, nullptr, false);
        UpdateWindow(window);
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY: {
      SetModelessWindow(window, false);
      // Cleared before the callback, which therefore finds no panel open and may open a new one.
      // The text stays readable through DebugPanelText.
      p.window = 0;
      p.checked = false;
      // Moved to a local first, because a callback that reopens the panel assigns p.onClosed while
      // it is still running.
      std::function<void()> closed = std::move(p.onClosed);
      p.onClosed = nullptr;
      if (closed) closed();
      return 0;
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

WindowHandle OpenDebugPanel(const DebugPanelDesc& desc) {
  Panel& p = ThePanel();
  // With a window already open, the new description is ignored, its callback included.
  if (p.window != 0 && IsWindow(p.window)) return p.window;
  // The record must be ready before the window exists, since painting reads it. Text set before
  // opening is dropped here.
  p.text.clear();
  p.checked = false;
  p.checkCaption = SjisToUtf8(desc.checkCaption);
  p.onClosed = desc.onClosed;
  // The constants give the client size, while the window description wants the outer one.
  const Rect outer = AdjustWindowRect(Rect{0, 0, kDebugPanelWidth, kDebugPanelHeight}, false);
  WindowDesc w;
  w.title = desc.title;
  w.proc = PanelProc;
  w.x = desc.x;
  w.y = desc.y;
  w.outerWidth = outer.Width();
  w.outerHeight = outer.Height();
  w.visible = true;
  p.window = CreateWindow(w);
  SetModelessWindow(p.window, true);
  InvalidateRect(p.window, nullptr, false);
  UpdateWindow(p.window);
  return p.window;
}

WindowHandle DebugPanelWindow() {
  Panel& p = ThePanel();
  return p.window != 0 && IsWindow(p.window) ? p.window : 0;
}

void SetDebugPanelText(const std::string& sjis) {
  Panel& p = ThePanel();
  p.text = sjis;
  // Painted when a pump comes by: a trace per command must stay cheap.
  if (DebugPanelWindow() != 0) InvalidateRect(p.window, nullptr, false);
}

const std::string& DebugPanelText() { return ThePanel().text; }

bool DebugPanelChecked() { return DebugPanelWindow() != 0 && ThePanel().checked; }

std::string DescribeDebugPanel() {
  if (DebugPanelWindow() == 0) return "no debug window\n";
  const Panel& p = ThePanel();
  std::string out = std::string(p.checked ? "[x] " : "[ ] ") + p.checkCaption + "\n";
  // The box's line ends as lines of the file.
  for (char ch : SjisToUtf8(p.text)) {
    // "a\r\nb" comes out as "a\nb".
    if (ch != '\r') out += ch;
  }
  return out + "\n";
}

}  // namespace velm::platform::ui
