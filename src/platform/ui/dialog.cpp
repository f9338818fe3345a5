/*
 * Runs a modal dialog that is painted over the owner's frame and has no window of its own.
 * RunDialog centres the template, passes a DialogClient to the modal loop and reports the final
 * state. OnInput turns messages into keys or body coordinates for OnKey and OnMouse, which edit
 * the caller's template in place. The dialog is over as soon as result_ is nonzero, so a button
 * needs a nonzero id to end it. DrawOnFrame and the hit tests work from the same rectangles, so a
 * change to one of those helpers moves both.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace velm::platform::ui {
namespace {

constexpr uint32_t kTitleColor = 0x0A246A;
constexpr uint32_t kTitleTextColor = 0xFFFFFF;
constexpr int32_t kThumbThickness = 10;
constexpr int32_t kGrooveThickness = 4;

bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

Rect Offset(const Rect& r, int32_t dx, int32_t dy) {
  return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The length the thumb travels along, from its first to its last place.
int32_t Travel(const DialogControl& c) {
  // A track 110 long gives 100. The floor of 1 matters because PositionFromPoint divides by this
  // value.
  return std::max((c.vertical ? c.rect.Height() : c.rect.Width()) - kThumbThickness, 1);
}

// One pixel above and one below the text. ListRect, the hit test in OnMouse and the drawing all
// rely on this height.
int32_t ListRowHeight() { return TextHeight() + 2; }

void DrawButton(Canvas& f, const Rect& r, const std::string& caption, bool focused, bool sunk, bool enabled) {
  f.Fill(r, kFace);
  if (focused) f.FrameRect(r, kText);
  // The focus frame takes the outermost pixel, so the bevel moves in by one. A sunk button swaps
  // the bevel's light and shadow and shifts its caption one pixel right and down.
  f.Bevel(focused ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r, !sunk);
  const int32_t tx = r.left + (r.Width() - TextWidth(caption)) / 2 + (sunk ? 1 : 0);
  const int32_t ty = r.top + (r.Height() - TextHeight()) / 2 + (sunk ? 1 : 0);
  f.Text(tx, ty, caption, enabled ? kText : kGrayText);
}

}  // namespace

// Returns the first control with the id, or null. The pointer leads into the vector, so adding or
// removing controls can invalidate it.
DialogControl* DialogTemplate::Find(int id) {
  for (DialogControl& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Reuses the other overload; the search writes nothing and the result is const again on return.
const DialogControl* DialogTemplate::Find(int id) const { return const_cast<DialogTemplate*>(this)->Find(id); }

Rect TrackbarThumb(const DialogControl& c) {
  const int64_t span = int64_t(c.max) - c.min;
  // With a range of 0..10, a position of 5 and a travel of 100, the thumb lies 5 * 100 / 10 = 50
  // pixels along. The 64-bit sums keep wide ranges from overflowing, and an empty range leaves the
  // thumb at its first place.
  const int64_t along = span > 0 ? (int64_t(c.pos) - c.min) * Travel(c) / span : 0;
  // The caller may have set a position outside the range; the thumb still stays on its track.
  const int32_t at = int32_t(std::clamp<int64_t>(along, 0, Travel(c)));
  if (c.vertical) {
    return Rect{c.rect.left + 4, c.rect.top + at, c.rect.right - 4, c.rect.top + at + kThumbThickness};
  }
  return Rect{c.rect.left + at, c.rect.top + 2, c.rect.left + at + kThumbThickness, c.rect.bottom - 2};
}

// Only a reference to the template is kept, so the template must outlive the client, and its list
// of controls must not shrink while indices such as focus_ point into it.
DialogClient::DialogClient(WindowHandle window, DialogTemplate& dialog, int32_t x, int32_t y,
                           std::function<void(int id)> onScroll)
    : window_(window), dialog_(dialog), x_(x), y_(y), onScroll_(std::move(onScroll)) {
  // The first control that takes the focus has it.
  MoveFocus(1);
}

bool DialogClient::Focusable(const DialogControl& c) const { return c.enabled && c.kind != ControlKind::Label; }

int DialogClient::FocusId() const { return focus_ >= 0 ? dialog_.controls[size_t(focus_)].id : 0; }

void DialogClient::Cancel() {
  // An ending already chosen is kept.
  if (result_ == 0) result_ = IDCANCEL;
}

// Steps round the controls in template order, skipping labels and disabled ones, for at most one
// full turn. When nothing can take the focus, it stays as it was.
void DialogClient::MoveFocus(int step) {
  const int n = int(dialog_.controls.size());
  if (n == 0) return;
  int at = focus_;
  for (int i = 0; i < n; ++i) {
    // Without a focus, a forward step lands on 0 and a backward one on the last control: for n =
    // 4, (0 - 1 + 4) % 4 = 3. Adding n keeps the remainder from going negative.
    at = ((at < 0 ? (step > 0 ? -1 : 0) : at) + step + n) % n;
    if (Focusable(dialog_.controls[size_t(at)])) {
      focus_ = at;
      // The open list is always that of the focused control, so it cannot stay open when the focus
      // moves.
      listOpen_ = false;
      return;
    }
  }
}

// Takes 64 bits so that callers can add a step or a page near the limits of int32_t and leave the
// clamping to this method.
void DialogClient::SetPosition(DialogControl& c, int64_t pos) {
  const int32_t lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
  const int32_t clamped = int32_t(std::clamp<int64_t>(pos, lo, hi));
  // The callback runs only on a real change, and after the new position is stored, so it can read
  // it from the template.
  if (clamped == c.pos) return;
  c.pos = clamped;
  if (onScroll_) onScroll_(c.id);
}

void DialogClient::PositionFromPoint(DialogControl& c, int32_t bx, int32_t by) {
  // Taking off half the thumb puts its middle under the pointer.
  const int32_t along = (c.vertical ? by - c.rect.top : bx - c.rect.left) - kThumbThickness / 2;
  const int64_t span = int64_t(c.max) - c.min;
  const int32_t travel = Travel(c);
  const int64_t clampedAlong = std::clamp<int64_t>(along, 0, travel);
  // The inverse of TrackbarThumb, rounded to the nearest position. With a range of 0..10 and a
  // travel of 100, a point 52 pixels along becomes 47, and (470 + 50) / 100 = 5.
  SetPosition(c, c.min + (clampedAlong * span + travel / 2) / travel);
}

Rect DialogClient::ListRect(const DialogControl& c) const {
  // An empty list still opens as a box one row high.
  const int32_t rows = std::max<int32_t>(int32_t(c.items.size()), 1);
  return Rect{c.rect.left, c.rect.bottom, c.rect.right, c.rect.bottom + rows * ListRowHeight() + 2};
}

Rect DialogClient::CloseBox() const {
  // Measured from the dialog's corner, not the body's: (20 - 16) / 2 = 2 pixels from the top. A
  // dialog 200 wide has the box at 180..196.
  const int32_t top = (kDialogTitleHeight - kDialogCloseBoxSize) / 2;
  return Rect{dialog_.width - 4 - kDialogCloseBoxSize, top, dialog_.width - 4, top + kDialogCloseBoxSize};
}

// The first match in template order wins where controls overlap. Disabled controls are found too,
// so the caller has to test `enabled`.
int DialogClient::ControlAt(int32_t bx, int32_t by) const {
  for (size_t i = 0; i < dialog_.controls.size(); ++i) {
    const DialogControl& c = dialog_.controls[i];
    if (c.kind != ControlKind::Label && Inside(c.rect, bx, by)) return int(i);
  }
  return -1;
}

void DialogClient::OnKey(uint32_t vk) {
  DialogControl* focused = focus_ >= 0 ? &dialog_.controls[size_t(focus_)] : nullptr;
  if (vk == VK_ESCAPE) {
    // With a list open, the first Escape only closes it; the next one ends the dialog.
    if (listOpen_) {
      listOpen_ = false;
    } else {
      result_ = IDCANCEL;
    }
    return;
  }
  if (vk == VK_TAB) {
    MoveFocus(IsKeyDown(VK_SHIFT) ? -1 : 1);
    return;
  }
  if (vk == VK_RETURN || (vk == VK_SPACE && focused && focused->kind == ControlKind::Button)) {
    // The arrows have already changed the selection, so Enter only has to close the list. It must
    // not reach the default button below.
    if (listOpen_ && vk == VK_RETURN) {
      listOpen_ = false;
      return;
    }
    // A focused button takes Enter ahead of the default one.
    if (focused && focused->kind == ControlKind::Button) {
      result_ = focused->id;
      return;
    }
    for (const DialogControl& c : dialog_.controls) {
      if (c.kind == ControlKind::Button && c.isDefault && c.enabled) {
        result_ = c.id;
        return;
      }
    }
    // No default button: Enter ends the dialog the one way it can end.
    result_ = IDCANCEL;
    return;
  }
  if (!focused) return;
  int step = 0;
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
      step = -1;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      step = 1;
      break;
    default:
      break;
  }
  if (focused->kind == ControlKind::Trackbar) {
    // A fifth of the range: 20 for 0..100. For 0..3 the division gives 0, so the page becomes 1.
    const int64_t page = std::max<int64_t>((int64_t(focused->max) - focused->min) / 5, 1);
    if (step != 0)
      SetPosition(*focused, int64_t(focused->pos) + step);
    else if (vk == VK_PRIOR)
      SetPosition(*focused, int64_t(focused->pos) - page);
    else if (vk == VK_NEXT)
      SetPosition(*focused, int64_t(focused->pos) + page);
    else if (vk == VK_HOME)
      SetPosition(*focused, focused->min);
    else if (vk == VK_END)
      SetPosition(*focused, focused->max);
  } else if (focused->kind == ControlKind::DropList && !focused->items.empty()) {
    // From no selection (-1), either direction lands on the first entry, as the clamp raises both
    // 0 and -2 to at least 0. The list need not be open.
    const int32_t last = int32_t(focused->items.size()) - 1;
    if (step != 0)
      focused->selection = std::clamp(focused->selection + step, 0, last);
    else if (vk == VK_HOME)
      focused->selection = 0;
    else if (vk == VK_END)
      focused->selection = last;
  } else if (focused->kind == ControlKind::Button && step != 0) {
    MoveFocus(step);
  }
}

// Takes body coordinates, so points on the caption have a negative y. The branches run in order of
// claim: a drag, the close box, a release, the open list, then the controls.
void DialogClient::OnMouse(uint32_t message, int32_t bx, int32_t by) {
  const bool down = message == WM_LBUTTONDOWN || message == WM_NCLBUTTONDOWN;
  const bool up = message == WM_LBUTTONUP || message == WM_NCLBUTTONUP;
  const bool move = message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE;
  if (move) {
    // The pointer may leave the track during a drag; PositionFromPoint clamps it to the ends.
    if (dragging_ >= 0) PositionFromPoint(dialog_.controls[size_t(dragging_)], bx, by);
    return;
  }
  // The caption's close box, in dialog coordinates.
  const Rect close = CloseBox();
  // A body y of -15 is 5 in the dialog.
  const int32_t dy = by + kDialogTitleHeight;
  if (down && Inside(close, bx, dy)) {
    closePressed_ = true;
    return;
  }
  // A release away from the close box abandons the press and is used up either way.
  if (up && closePressed_) {
    closePressed_ = false;
    if (Inside(close, bx, dy)) result_ = IDCANCEL;
    return;
  }
  if (up) {
    dragging_ = -1;
    const int at = ControlAt(bx, by);
    // A button acts only when press and release fall on the same one. Only buttons set pressed_,
    // so a release on other controls ends nothing.
    if (at >= 0 && at == pressed_) result_ = dialog_.controls[size_t(at)].id;
    pressed_ = -1;
    return;
  }
  if (!down) return;
  // The open list covers the controls beneath it, so it is asked first. A press outside both the
  // list and its field closes the list and goes on to whatever it hit.
  if (listOpen_ && focus_ >= 0) {
    DialogControl& list = dialog_.controls[size_t(focus_)];
    const Rect r = ListRect(list);
    listOpen_ = false;
    if (Inside(r, bx, by)) {
      // Skips the upper frame line. With rows of 18, a point 20 below the top gives 19 / 18 = row
      // 1. On the lower frame line the result equals the number of entries, and the bounds test
      // rejects it.
      const int32_t row = (by - r.top - 1) / ListRowHeight();
      if (row >= 0 && row < int32_t(list.items.size())) list.selection = row;
      return;
    }
    if (Inside(list.rect, bx, by)) return;  // the press that closes it
  }
  const int at = ControlAt(bx, by);
  if (at < 0) return;
  DialogControl& c = dialog_.controls[size_t(at)];
  if (!c.enabled) return;
  focus_ = at;
  switch (c.kind) {
    case ControlKind::Button:
      pressed_ = at;
      break;
    case ControlKind::Trackbar: {
      const Rect thumb = TrackbarThumb(c);
      // Set for a press anywhere on the track, so a jump can go straight on as a drag.
      dragging_ = at;
      // A press on the thumb holds it where it is; elsewhere it jumps there.
      if (!Inside(thumb, bx, by)) PositionFromPoint(c, bx, by);
      break;
    }
    case ControlKind::DropList:
      listOpen_ = true;
      break;
    case ControlKind::Label:
      break;
  }
}

void DialogClient::OnInput(const Message& m) {
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      OnKey(uint32_t(m.wParam));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE: {
      const int32_t fx = int16_t(LoWord(uintptr_t(m.lParam)));
      // The frame starts above the client area by the bar's height. With a bar of 20, a client y
      // of 130 is 150 in the frame; for a dialog at 100, that is 150 - 100 - 20 = 30 in the body.
      const int32_t fy = int16_t(HiWord(uintptr_t(m.lParam))) + BarHeight(window_);
      OnMouse(m.message, fx - x_, fy - y_ - kDialogTitleHeight);
      break;
    }
    default:
      return;
  }
  FrameChanged(window_);
}

void DialogClient::DrawOnFrame(Canvas& f) const {
  // A finished dialog draws nothing, so the next redraw of the frame shows it gone.
  if (result_ != 0) return;
  const Rect box{x_, y_, x_ + dialog_.width, y_ + dialog_.height};
  f.Fill(box, kFace);
  f.Bevel(box, true);
  const Rect title{x_ + 2, y_ + 2, box.right - 2, y_ + kDialogTitleHeight};
  f.Fill(title, kTitleColor);
  f.Text(title.left + 4, title.top + (title.Height() - TextHeight()) / 2, dialog_.title, kTitleTextColor);
  DrawButton(f, Offset(CloseBox(), x_, y_), "×", false, closePressed_, true);

  const int32_t ox = x_, oy = y_ + kDialogTitleHeight;
  for (size_t i = 0; i < dialog_.controls.size(); ++i) {
    const DialogControl& c = dialog_.controls[i];
    const Rect r = Offset(c.rect, ox, oy);
    const bool focused = int(i) == focus_;
    switch (c.kind) {
      case ControlKind::Label:
        f.Text(r.left, r.top, c.text, c.enabled ? kText : kGrayText);
        break;
      case ControlKind::Button:
        DrawButton(f, r, c.text, focused, int(i) == pressed_, c.enabled);
        break;
      case ControlKind::Trackbar: {
        const int32_t mid = c.vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        // The groove starts and stops half a thumb short of the control's ends, which is the path
        // of the thumb's middle.
        const int32_t half = kThumbThickness / 2;
        const Rect groove =
            c.vertical ? Rect{mid - kGrooveThickness / 2, r.top + half, mid + kGrooveThickness / 2, r.bottom - half}
                       : Rect{r.left + half, mid - kGrooveThickness / 2, r.right - half, mid + kGrooveThickness / 2};
        f.Fill(groove, c.enabled ? kWindow : kFace);
        f.FrameRect(groove, kShadow);
        const Rect thumb = Offset(TrackbarThumb(c), ox, oy);
        f.Fill(thumb, c.enabled ? kFace : kShadow);
        f.Bevel(thumb, true);
        if (focused) f.FrameRect(r, kGrayText);
        break;
      }
      case ControlKind::DropList: {
        f.Fill(r, kWindow);
        f.Bevel(r, false);
        // The arrow button is square and lies inside the two-pixel edge: 16 in a control 20 high.
        const int32_t arrow = r.Height() - 4;
        DrawButton(f, Rect{r.right - 2 - arrow, r.top + 2, r.right - 2, r.bottom - 2}, "▼", false, false, c.enabled);
        const Rect textArea{r.left + 3, r.top + 3, r.right - 4 - arrow, r.bottom - 3};
        if (focused) f.Fill(textArea, kHighlight);
        if (c.selection >= 0 && c.selection < int32_t(c.items.size())) {
          f.Text(textArea.left + 1, textArea.top + (textArea.Height() - TextHeight()) / 2, c.items[size_t(c.selection)],
                 focused ? kHighlightText : kText);
        }
        break;
      }
    }
  }
  // The open list lies over everything else.
  if (listOpen_ && focus_ >= 0) {
    const DialogControl& c = dialog_.controls[size_t(focus_)];
    const Rect r = Offset(ListRect(c), ox, oy);
    f.Fill(r, kWindow);
    f.FrameRect(r, kText);
    for (size_t row = 0; row < c.items.size(); ++row) {
      // Must match the row arithmetic in OnMouse: one frame pixel, then equal rows.
      const int32_t top = r.top + 1 + int32_t(row) * ListRowHeight();
      const bool selected = int32_t(row) == c.selection;
      if (selected) f.Fill(Rect{r.left + 1, top, r.right - 1, top + ListRowHeight()}, kHighlight);
      f.Text(r.left + 3, top + 1, c.items[row], selected ? kHighlightText : kText);
    }
  }
}

std::string DescribeDialog(const DialogTemplate& dialog, int result) {
  std::string out = "[dialog] " + dialog.title + "\n";
  for (const DialogControl& c : dialog.controls) {
    if (c.kind == ControlKind::Trackbar) {
      out += "  trackbar " + std::to_string(c.id) + ": " + std::to_string(c.pos) + " (" + std::to_string(c.min) + ".." +
             std::to_string(c.max) + (c.enabled ? ")" : ", disabled)") + "\n";
    } else if (c.kind == ControlKind::DropList) {
      out += "  list " + std::to_string(c.id) + ": ";
      out += c.selection >= 0 && c.selection < int32_t(c.items.size()) ? c.items[size_t(c.selection)] : "(none)";
      out += "\n";
    }
  }
  out += "[closed] ";
  out += result == IDOK ? "OK" : result == IDCANCEL ? "Cancel" : std::to_string(result);
  return out + "\n";
}

int RunDialog(WindowHandle owner, DialogTemplate& dialog, std::function<void(int id)> onScroll) {
  if (owner == 0) owner = GetMainWindow();
  int32_t w = 0, h = 0;
  if (owner != 0) GetClientSize(owner, w, h);
  // The dialog is centred in the whole frame, bar included, the same space OnInput converts to.
  h += BarHeight(owner);
  // An owner 640 wide puts a dialog of 300 at 170. A dialog larger than its owner starts at 0,
  // which keeps the caption in view.
  const int32_t x = std::max((w - dialog.width) / 2, 0), y = std::max((h - dialog.height) / 2, 0);
  DialogClient client(owner, dialog, x, y, std::move(onScroll));
  // Stands when no dialog may wait and when RunModal returns false.
  int result = IDCANCEL;
  const bool waits = !HaveBackend() || CurrentBackend().DialogsWait();
  if (waits && RunModal(client)) result = client.Result();
  // Reported after the loop, so the text holds the controls' last state.
  if (HaveBackend()) CurrentBackend().ReportDialog(DescribeDialog(dialog, result));
  return result;
}

}  // namespace velm::platform::ui
