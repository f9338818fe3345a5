/*
 * Lays out, draws and tracks a window's menu bar and its popups. The two open functions put a
 * MenuTracker on the stack, start it, run it modally and post the chosen command once the loop has
 * ended. OnInput first checks the tracker's state against the live menus, then Key or Mouse
 * changes barSelected_ and levels_, where each open popup belongs to the selected item of the one
 * before it. Rectangles are not stored but worked out anew for drawing and hit tests, so both
 * follow changes to the menu.
 */
#include "platform/ui/menu_bar.h"

#include <algorithm>

#include "platform/backend.h"

namespace velm::platform {
namespace {

// Grayed items pass too: they can be highlighted, and Choose deals with them.
bool Selectable(const MenuItem& item) { return !(item.flags & MF_SEPARATOR); }

}  // namespace

void OpenMenuBarByKeyboard(WindowHandle window) {
  MenuHandle bar = GetMenu(window);
  // A menu can't open over another modal client, and an empty bar would give nothing to select.
  if (bar == 0 || GetMenuItemCount(bar) <= 0 || !ui::ActiveModals().empty()) return;
  ui::MenuTracker tracker(window, bar);
  tracker.StartByKeyboard();
  ui::RunModal(tracker);
  // Identifier 0 stands for no choice, so an item with that identifier posts nothing.
  if (tracker.Chosen() != 0) PostMessage(window, WM_COMMAND, tracker.Chosen(), 0);
}

void OpenMenuBarByMouse(WindowHandle window, int32_t x, int32_t y) {
  MenuHandle bar = GetMenu(window);
  if (bar == 0 || !ui::ActiveModals().empty()) return;
  ui::MenuTracker tracker(window, bar);
  // Client y is negative on the bar: with a bar 20 high, -5 becomes frame y 15.
  tracker.StartByMouse(x, y + ui::BarHeight(window));
  // StartByMouse ends the tracker at once when the press hit no item, and then no modal loop may
  // start.
  if (tracker.Done()) return;
  ui::RunModal(tracker);
  if (tracker.Chosen() != 0) PostMessage(window, WM_COMMAND, tracker.Chosen(), 0);
}

}  // namespace velm::platform

namespace velm::platform::ui {

// Three pixels above and below the text, but at least 18: a text height of 10 still gives 18, one
// of 16 gives 22.
int32_t PopupItemHeight() { return std::max<int32_t>(TextHeight() + 6, 18); }

std::vector<Rect> LayoutBar(MenuHandle bar) {
  std::vector<Rect> rects;
  int32_t x = 0;
  for (const MenuItem& item : GetMenuItems(bar)) {
    // A separator gets an empty rectangle instead of being left out, so that rectangle and item
    // indexes stay equal. A caption 30 wide takes 42 with its padding.
    int32_t w = (item.flags & MF_SEPARATOR) ? 0 : TextWidth(CaptionText(item.text)) + 2 * kBarItemPadding;
    rects.push_back(Rect{x, 0, x + w, kMenuBarHeight});
    x += w;
  }
  return rects;
}

PopupLayout LayoutPopup(MenuHandle popup, int32_t x, int32_t y, int32_t frameWidth,
                        int32_t frameHeight) {
  PopupLayout layout;
  int32_t textWidth = 0;
  const std::vector<MenuItem>& items = GetMenuItems(popup);
  for (const MenuItem& item : items) {
    if (!(item.flags & MF_SEPARATOR)) textWidth = std::max(textWidth, TextWidth(CaptionText(item.text)));
  }
  // A longest caption of 100 gives 6 + 20 + 100 + 20 = 146. The check and arrow columns are kept
  // even when no item uses them.
  int32_t width = 2 * kPopupBorder + kCheckColumn + textWidth + kArrowColumn;
  int32_t height = 2 * kPopupBorder;
  for (const MenuItem& item : items) {
    height += (item.flags & MF_SEPARATOR) ? kSeparatorHeight : PopupItemHeight();
  }
  // Keep it on the frame: shifted left or up when it would run off, but
  // never off the top-left corner.
  if (x + width > frameWidth) x = frameWidth - width;
  if (y + height > frameHeight) y = frameHeight - height;
  // The clamp must come after the shift. In a frame 640 wide, a popup 146 wide wanted at 560 moves
  // to 494; one 700 wide would land at -60, so it starts at 0 and runs off the right.
  x = std::max(x, 0);
  y = std::max(y, 0);
  layout.frame = Rect{x, y, x + width, y + height};
  int32_t top = y + kPopupBorder;
  for (const MenuItem& item : items) {
    int32_t h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : PopupItemHeight();
    // Separators get a rectangle as well, since callers index this list by item number.
    layout.items.push_back(Rect{x + kPopupBorder, top, x + width - kPopupBorder, top + h});
    top += h;
  }
  return layout;
}

namespace {

void DrawCheck(Canvas& c, int32_t cx, int32_t cy, uint32_t color) {
  // A tick: down-right from the left, then up-right.
  for (int32_t i = 0; i < 3; ++i) c.Fill(Rect{cx - 3 + i, cy - 1 + i, cx - 2 + i, cy + 2 + i}, color);
  for (int32_t i = 0; i < 5; ++i) c.Fill(Rect{cx + i, cy + 1 - i, cx + 1 + i, cy + 4 - i}, color);
}

void DrawArrow(Canvas& c, int32_t cx, int32_t cy, uint32_t color) {
  // Four columns of 7, 5, 3 and 1 pixels, centred on cy, make a triangle pointing right.
  for (int32_t i = 0; i < 4; ++i) c.Fill(Rect{cx + i, cy - 3 + i, cx + i + 1, cy + 4 - i}, color);
}

}  // namespace

void DrawBar(Canvas& frame, MenuHandle bar, int32_t selected) {
  frame.Fill(Rect{0, 0, frame.width, kMenuBarHeight}, kFace);
  std::vector<Rect> rects = LayoutBar(bar);
  const std::vector<MenuItem>& items = GetMenuItems(bar);
  int32_t textTop = (kMenuBarHeight - TextHeight()) / 2;
  for (size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.flags & MF_SEPARATOR) continue;
    bool lit = int32_t(i) == selected;
    if (lit) frame.Fill(rects[i], kHighlight);
    // Gray wins over the highlight colour, so a grayed item under the selection gets the band but
    // keeps its gray text.
    uint32_t color = (item.flags & MF_GRAYED) ? kGrayText : lit ? kHighlightText : kText;
    frame.Text(rects[i].left + kBarItemPadding, textTop, CaptionText(item.text), color);
  }
}

void DrawPopup(Canvas& frame, MenuHandle popup, const PopupLayout& layout, int32_t selected) {
  frame.Fill(layout.frame, kFace);
  frame.Bevel(layout.frame, true);
  const std::vector<MenuItem>& items = GetMenuItems(popup);
  for (size_t i = 0; i < items.size() && i < layout.items.size(); ++i) {
    const MenuItem& item = items[i];
    const Rect& r = layout.items[i];
    if (item.flags & MF_SEPARATOR) {
      // A groove of one dark row over one light row: in a separator 8 high these are rows 3 and 4.
      int32_t mid = r.top + r.Height() / 2 - 1;
      frame.Fill(Rect{r.left + 1, mid, r.right - 1, mid + 1}, kShadow);
      frame.Fill(Rect{r.left + 1, mid + 1, r.right - 1, mid + 2}, kLight);
      continue;
    }
    bool lit = int32_t(i) == selected;
    if (lit) frame.Fill(r, kHighlight);
    uint32_t color = (item.flags & MF_GRAYED) ? kGrayText : lit ? kHighlightText : kText;
    int32_t cy = r.top + r.Height() / 2;
    if (item.flags & MF_CHECKED) DrawCheck(frame, r.left + kCheckColumn / 2 - 1, cy - 1, color);
    frame.Text(r.left + kCheckColumn, r.top + (r.Height() - TextHeight()) / 2, CaptionText(item.text),
               color);
    if (item.flags & MF_POPUP) DrawArrow(frame, r.right - kArrowColumn / 2 - 1, cy, color);
  }
}

MenuTracker::MenuTracker(WindowHandle window, MenuHandle bar) : window_(window), bar_(bar) {}

void MenuTracker::FrameSize(int32_t& w, int32_t& h) const {
  GetClientSize(window_, w, h);
  h += BarHeight(window_);
}

// Starts from the position the level asked for, so a popup moved to fit the frame returns there if
// the frame grows. The level must be an open one.
PopupLayout MenuTracker::LayoutOf(size_t level) const {
  int32_t w, h;
  FrameSize(w, h);
  return LayoutPopup(levels_[level].menu, levels_[level].x, levels_[level].y, w, h);
}

// Brings the selection and the open popups back in line with the menus; the key and mouse code
// relies on it for its indexes. Returns false once tracking is over.
bool MenuTracker::StillValid() {
  // A message dispatched meanwhile may have taken the bar off or rebuilt it.
  if (done_) return false;
  if (GetMenu(window_) != bar_ || !IsMenu(bar_)) {
    done_ = true;
    return false;
  }
  int32_t count = GetMenuItemCount(bar_);
  // An emptied bar gives -1, which the loop below takes as no parent and so closes the popups.
  if (barSelected_ >= count) barSelected_ = count - 1;
  MenuHandle parent = bar_;
  int32_t parentIndex = barSelected_;
  for (size_t i = 0; i < levels_.size(); ++i) {
    // A popup may stay only while it is still the submenu of its parent's selected item. At the
    // first mismatch it and all deeper ones go, since those hang on it.
    if (parentIndex < 0 || GetSubMenu(parent, parentIndex) != levels_[i].menu) {
      levels_.resize(i);
      break;
    }
    int32_t n = GetMenuItemCount(levels_[i].menu);
    // The lost selection becomes parentIndex for the next round, which then cuts off any popup
    // opened from it.
    if (levels_[i].selected >= n) levels_[i].selected = -1;
    parent = levels_[i].menu;
    parentIndex = levels_[i].selected;
  }
  return true;
}

void MenuTracker::StartByKeyboard() {
  barSelected_ = GetMenuItemCount(bar_) > 0 ? 0 : -1;
  if (barSelected_ < 0) done_ = true;
  FrameChanged(window_);
}

void MenuTracker::StartByMouse(int32_t x, int32_t y) {
  int32_t level, index;
  // No popup is open yet, so a hit can only be on the bar.
  if (!HitTest(x, y, level, index) || level != -1) {
    done_ = true;
    return;
  }
  pressedBar_ = index;
  openedByPress_ = true;
  OpenBarItem(index, false);
}

// Replaces whatever was open with the popup of this bar item. An item without one is just
// highlighted and leaves levels_ empty. Keyboard use passes selectFirst; the mouse leaves the
// popup without a highlight.
void MenuTracker::OpenBarItem(int32_t index, bool selectFirst) {
  barSelected_ = index;
  levels_.clear();
  MenuHandle popup = GetSubMenu(bar_, index);
  if (popup != 0) {
    std::vector<Rect> rects = LayoutBar(bar_);
    Level level;
    level.menu = popup;
    level.x = size_t(index) < rects.size() ? rects[size_t(index)].left : 0;
    level.y = kMenuBarHeight;
    levels_.push_back(level);
    if (selectFirst) MoveInPopup(+1);
  }
  FrameChanged(window_);
}

void MenuTracker::OpenSubPopup(bool selectFirst) {
  if (levels_.empty()) return;
  Level& deepest = levels_.back();
  MenuHandle sub = deepest.selected >= 0 ? GetSubMenu(deepest.menu, deepest.selected) : 0;
  if (sub == 0) return;
  // Uses the popup's place on the frame, not the one it asked for, so the new popup sits beside
  // what is drawn.
  PopupLayout layout = LayoutOf(levels_.size() - 1);
  const Rect& item = layout.items[size_t(deepest.selected)];
  Level level;
  level.menu = sub;
  level.x = layout.frame.right - kPopupBorder;
  // Raised by the border so that the first item of the new popup lines up with its parent: an item
  // at y 50 gives a popup at 47, whose items begin at 50.
  level.y = item.top - kPopupBorder;
  // This may move the vector's storage, so deepest must not be used after it.
  levels_.push_back(level);
  if (selectFirst) MoveInPopup(+1);
  FrameChanged(window_);
}

void MenuTracker::MoveBar(int32_t step) {
  const std::vector<MenuItem>& items = GetMenuItems(bar_);
  int32_t n = int32_t(items.size());
  if (n == 0) return;
  int32_t i = barSelected_;
  for (int32_t tries = 0; tries < n; ++tries) {
    // The second n keeps a step left from going negative: from 0 of 4 items, -1 % 4 is -1, plus 4
    // is 3. The loop stops after n tries, so a bar of separators can't hang it.
    i = ((i + step) % n + n) % n;
    if (Selectable(items[size_t(i)])) break;
  }
  // Must be read before levels_ is cleared. After a move to an item without a popup it is false,
  // so further moves just shift the highlight.
  bool popupsWereOpen = !levels_.empty();
  barSelected_ = i;
  levels_.clear();
  // Moving along the bar with a popup open opens the next one.
  if (popupsWereOpen) {
    OpenBarItem(i, true);
  } else {
    FrameChanged(window_);
  }
}

void MenuTracker::MoveInPopup(int32_t step) {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  const std::vector<MenuItem>& items = GetMenuItems(level.menu);
  int32_t n = int32_t(items.size());
  if (n == 0) return;
  int32_t i = level.selected;
  // With no selection, start just outside the list: down goes from -1 to 0, and up, with 3 items,
  // from 3 to 2.
  if (i < 0) i = step > 0 ? -1 : n;
  for (int32_t tries = 0; tries < n; ++tries) {
    i = ((i + step) % n + n) % n;
    if (Selectable(items[size_t(i)])) {
      level.selected = i;
      break;
    }
  }
  FrameChanged(window_);
}

// Ends tracking; the open function that started it reads chosen_ afterwards and posts the command.
void MenuTracker::Choose(const MenuItem& item) {
  // A grayed item ends the menu without a command, as on Windows.
  if (!(item.flags & MF_GRAYED)) chosen_ = item.id;
  done_ = true;
}

// Acts on the deepest popup, or on the bar when none is open. Without a selection nothing happens
// and the menu stays open.
void MenuTracker::Activate() {
  if (levels_.empty()) {
    const std::vector<MenuItem>& items = GetMenuItems(bar_);
    if (barSelected_ < 0 || size_t(barSelected_) >= items.size()) return;
    const MenuItem& item = items[size_t(barSelected_)];
    if (item.flags & MF_POPUP) {
      OpenBarItem(barSelected_, true);
    } else if (Selectable(item)) {
      Choose(item);
    }
    return;
  }
  Level& level = levels_.back();
  const std::vector<MenuItem>& items = GetMenuItems(level.menu);
  if (level.selected < 0 || size_t(level.selected) >= items.size()) return;
  const MenuItem& item = items[size_t(level.selected)];
  if (item.flags & MF_POPUP) {
    OpenSubPopup(true);
  } else {
    Choose(item);
  }
}

void MenuTracker::Key(uint32_t vk) {
  switch (vk) {
    case VK_ESCAPE:
      if (levels_.empty()) {
        done_ = true;
      } else {
        // Escape closes one popup at a time and leaves the menu only from the bare bar.
        levels_.pop_back();
      }
      break;
    case VK_MENU:
    case VK_F10:
      done_ = true;
      break;
    case VK_LEFT:
      // Left closes a sub-popup, but from the first popup it goes to the previous bar item.
      if (levels_.size() > 1) {
        levels_.pop_back();
      } else {
        MoveBar(-1);
      }
      break;
    case VK_RIGHT: {
      const Level* deepest = levels_.empty() ? nullptr : &levels_.back();
      if (deepest && deepest->selected >= 0 && GetSubMenu(deepest->menu, deepest->selected) != 0) {
        OpenSubPopup(true);
      } else {
        MoveBar(+1);
      }
      break;
    }
    case VK_DOWN:
    case VK_UP:
      if (levels_.empty()) {
        if (GetSubMenu(bar_, barSelected_) != 0) OpenBarItem(barSelected_, true);
        if (vk == VK_UP && !levels_.empty()) {
          // OpenBarItem has selected the first item; dropping that makes the upward step wrap to
          // the last one.
          levels_.back().selected = -1;
          MoveInPopup(-1);
        }
      } else {
        MoveInPopup(vk == VK_DOWN ? +1 : -1);
      }
      break;
    case VK_RETURN:
    case VK_SPACE:
      Activate();
      break;
    default:
      break;
  }
  FrameChanged(window_);
}

bool MenuTracker::HitTest(int32_t fx, int32_t fy, int32_t& level, int32_t& index) const {
  // Deepest first, as a sub-popup overlaps its parent and is drawn over it.
  for (size_t l = levels_.size(); l-- > 0;) {
    PopupLayout layout = LayoutOf(l);
    const Rect& f = layout.frame;
    if (fx < f.left || fx >= f.right || fy < f.top || fy >= f.bottom) continue;
    level = int32_t(l);
    // The popup's border is a hit without an item, so that a press there doesn't count as outside
    // the menu.
    index = -1;
    for (size_t i = 0; i < layout.items.size(); ++i) {
      const Rect& r = layout.items[i];
      if (fx >= r.left && fx < r.right && fy >= r.top && fy < r.bottom) index = int32_t(i);
    }
    return true;
  }
  if (fy >= 0 && fy < kMenuBarHeight) {
    std::vector<Rect> rects = LayoutBar(bar_);
    for (size_t i = 0; i < rects.size(); ++i) {
      if (fx >= rects[i].left && fx < rects[i].right && !rects[i].Empty()) {
        level = -1;
        index = int32_t(i);
        return true;
      }
    }
  }
  return false;
}

// Handles moves, presses and releases of both buttons in frame coordinates. Commands are chosen on
// release, so an item can be clicked, or reached by pressing on the bar, dragging down and letting
// go.
void MenuTracker::Mouse(uint32_t message, int32_t fx, int32_t fy) {
  int32_t level = -2, index = -1;
  bool hit = HitTest(fx, fy, level, index);
  bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
              message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN;
  bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_NCLBUTTONUP ||
            message == WM_NCRBUTTONUP;
  if (down) {
    if (!hit) {
      // A press outside the menu ends it; the press itself is used up.
      done_ = true;
      return;
    }
    if (level == -1) {
      if (index == barSelected_ && !levels_.empty()) {
        done_ = true;  // a second press on the open item closes it
        return;
      }
      pressedBar_ = index;
      openedByPress_ = true;
      OpenBarItem(index, false);
      return;
    }
    pressedBar_ = -1;
  }
  if (!hit) {
    // Off every popup: the deepest loses its highlight unless it leads on.
    if (!levels_.empty()) {
      Level& deepest = levels_.back();
      if (deepest.selected >= 0 && GetSubMenu(deepest.menu, deepest.selected) == 0) {
        deepest.selected = -1;
        FrameChanged(window_);
      }
    }
    if (up) pressedBar_ = -1;
    return;
  }
  if (level == -1) {
    const std::vector<MenuItem>& items = GetMenuItems(bar_);
    if (up) {
      bool wasPressed = pressedBar_ == index;
      pressedBar_ = -1;
      openedByPress_ = false;
      // Needs press and release on the same item, and one without a popup; releasing on an item
      // with a popup leaves that open.
      if (wasPressed && size_t(index) < items.size() && !(items[size_t(index)].flags & MF_POPUP)) {
        Choose(items[size_t(index)]);
      }
      return;
    }
    // Gliding along the bar while a popup is open opens the one under it.
    if (index != barSelected_ && (!levels_.empty() || pressedBar_ >= 0)) OpenBarItem(index, false);
    return;
  }
  // Over a popup.
  levels_.resize(size_t(level) + 1);
  // Taken after the resize, which has closed the popups deeper than the one under the pointer.
  Level& l = levels_.back();
  const std::vector<MenuItem>& items = GetMenuItems(l.menu);
  if (index < 0 || size_t(index) >= items.size() || !Selectable(items[size_t(index)])) {
    l.selected = -1;
    FrameChanged(window_);
    return;
  }
  bool changed = l.selected != index;
  l.selected = index;
  const MenuItem& item = items[size_t(index)];
  // Pointing is enough to open a sub-popup, and a release on its parent item chooses nothing.
  if (item.flags & MF_POPUP) {
    if (changed || levels_.size() == size_t(level) + 1) OpenSubPopup(false);
  } else if (up) {
    Choose(item);
    return;
  }
  FrameChanged(window_);
}

void MenuTracker::OnInput(const Message& m) {
  if (!StillValid()) return;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Key(uint32_t(m.wParam));
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP: {
      int32_t x = int16_t(LoWord(uintptr_t(m.lParam)));
      int32_t y = int16_t(HiWord(uintptr_t(m.lParam)));
      Mouse(m.message, x, y + BarHeight(window_));
      break;
    }
    default:
      break;
  }
  // Once done_ is set DrawOnFrame draws nothing, so this repaint takes the menu off the frame.
  if (done_) FrameChanged(window_);
}

void MenuTracker::DrawOnFrame(Canvas& frame) const {
  if (done_) return;
  DrawBar(frame, bar_, barSelected_);
  // Outermost first, so sub-popups cover their parents; HitTest goes the other way.
  for (size_t l = 0; l < levels_.size(); ++l) {
    DrawPopup(frame, levels_[l].menu, LayoutOf(l), levels_[l].selected);
  }
}

}  // namespace velm::platform::ui
