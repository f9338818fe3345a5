/*
 * Shows a message box and returns the button the player chose. RunMessageBox decides whether the
 * box lies over the owner's frame or in a window of its own, LayoutBox measures it in box
 * coordinates, and MessageBoxClient draws it and takes input, shifted by x_ and y_. An answer_ of
 * 0 means the box is still open; a button, its key or Escape sets it, and the box is no longer
 * drawn. Texts are UTF-8 here.
 */
#include "platform/ui/message_box.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/sjis.h"

namespace velm::platform::ui {
namespace {

constexpr uint32_t kTitleColor = 0x0A246A;
constexpr uint32_t kTitleTextColor = 0xFFFFFF;
// The longest box a player can still read on a desktop.
constexpr int32_t kOwnWindowMaxWidth = 800;

// Reads the length from the lead byte alone, so callers must step by whole characters: "あ" begins
// with 0xE3 and gives 3.
size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

// Splits at line ends first, then breaks lines wider than maxWidth pixels between characters, not
// words. An empty text still gives one empty line. One closing line end is dropped: "a\n\n" gives
// "a" and an empty line.
std::vector<std::string> WrapLines(const std::string& text, int32_t maxWidth) {
  std::vector<std::string> raw;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    raw.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A text that ends in a line end shows no empty last line.
  if (raw.size() > 1 && raw.back().empty()) raw.pop_back();
  std::vector<std::string> lines;
  for (const std::string& line : raw) {
    if (TextWidth(line) <= maxWidth) {
      lines.push_back(line);
      continue;
    }
    std::string current;
    int32_t width = 0;
    for (size_t i = 0; i < line.size();) {
      // Cut to the bytes left, so a character broken off at the end of the line can't push i past
      // it.
      size_t n = std::min(Utf8Length(static_cast<unsigned char>(line[i])), line.size() - i);
      std::string ch = line.substr(i, n);
      int32_t w = TextWidth(ch);
      // With characters 12 wide and a limit of 30, two fit (24) and the third (36) starts a new
      // line. The empty check lets a character wider than the limit stand alone instead of adding
      // empty lines.
      if (!current.empty() && width + w > maxWidth) {
        lines.push_back(current);
        current.clear();
        width = 0;
      }
      current += ch;
      width += w;
      i += n;
    }
    lines.push_back(current);
  }
  return lines;
}

namespace {

void DrawDisc(Canvas& c, const Rect& r, uint32_t color) {
  // Doubling keeps the centre of an even-sized disc in whole numbers, as it falls between two
  // pixels. In a disc 5 wide at 0, cx2 and radius2 are 4: the pixel at (0, 2) gives 16 and is in,
  // (0, 1) gives 20 and is out.
  int32_t cx2 = r.left + r.right - 1, cy2 = r.top + r.bottom - 1;  // twice the centre
  int32_t radius2 = r.Width() - 1;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      int32_t dx = 2 * x - cx2, dy = 2 * y - cy2;
      if (dx * dx + dy * dy <= radius2 * radius2) c.Fill(Rect{x, y, x + 1, y + 1}, color);
    }
  }
}

void DrawIcon(Canvas& c, const Rect& r, uint32_t icon) {
  int32_t glyphTop = r.top + (r.Height() - TextHeight()) / 2;
  auto mark = [&](const char* text, uint32_t color) {
    c.Text(r.left + (r.Width() - TextWidth(text)) / 2, glyphTop, text, color);
  };
  switch (icon) {
    case MB_ICONSTOP: {
      DrawDisc(c, r, 0xD42020);
      int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
      // Stamps 3 by 3 squares along both diagonals, which makes a cross 17 pixels across.
      for (int32_t i = -7; i <= 7; ++i) {
        c.Fill(Rect{cx + i - 1, cy + i - 1, cx + i + 2, cy + i + 2}, 0xFFFFFF);
        c.Fill(Rect{cx + i - 1, cy - i - 1, cx + i + 2, cy - i + 2}, 0xFFFFFF);
      }
      break;
    }
    case MB_ICONEXCLAMATION:
      // A yellow triangle, point up.
      for (int32_t y = r.top + 2; y < r.bottom - 1; ++y) {
        // Half the width grows with the row: in a 32 by 32 icon, row 2 gives 1, so 3 pixels, and
        // row 30 gives 15, so 31.
        int32_t half = (y - r.top) * r.Width() / (2 * r.Height());
        int32_t cx = r.left + r.Width() / 2;
        c.Fill(Rect{cx - half, y, cx + half + 1, y + 1}, 0xF0C000);
      }
      mark("!", 0x000000);
      break;
    case MB_ICONQUESTION:
      DrawDisc(c, r, 0x2060D0);
      mark("?", 0xFFFFFF);
      break;
    case MB_ICONINFORMATION:
      DrawDisc(c, r, 0x2060D0);
      mark("i", 0xFFFFFF);
      break;
    default:
      break;
  }
}

}  // namespace

// The order is both the order on screen and the index that focus_ and pressed_ count in. There is
// at least one button, since an unlisted type gets OK. LayoutBox fills in the rectangles.
std::vector<BoxButton> ButtonsOf(uint32_t type) {
  BoxButton ok{IDOK, "OK", 0, {}};
  BoxButton cancel{IDCANCEL, "キャンセル", 0, {}};
  BoxButton yes{IDYES, "はい(Y)", 'Y', {}};
  BoxButton no{IDNO, "いいえ(N)", 'N', {}};
  switch (type & kMessageBoxButtonsMask) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_YESNO: return {yes, no};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    default: return {ok};
  }
}

// Yes/No has no button that means cancel, so it gives 0: answer_ stays unset and Escape leaves the
// box open.
int EscapeAnswer(uint32_t type) {
  switch (type & kMessageBoxButtonsMask) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return 0;
    default: return IDOK;
  }
}

// Used when the box is cancelled or can't run. Unlike EscapeAnswer it must not give 0, so Yes/No
// counts as No.
int FailedAnswer(uint32_t type) {
  switch (type & kMessageBoxButtonsMask) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

BoxLayout LayoutBox(const std::string& utf8Text, const std::string& utf8Title, uint32_t type,
                    int32_t maxWidth, bool titleBar) {
  BoxLayout b;
  b.titleBar = titleBar;
  b.buttons = ButtonsOf(type);
  uint32_t icon = type & kMessageBoxIconMask;
  bool hasIcon = icon == MB_ICONSTOP || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
                 icon == MB_ICONINFORMATION;
  int32_t top = (titleBar ? kBoxTitleHeight : 0) + kBoxMargin;
  int32_t iconSpace = hasIcon ? kBoxIconSize + kBoxMargin : 0;
  // Raised first, so the final cut to maxWidth can't make the box narrower than its minimum.
  maxWidth = std::max(maxWidth, kBoxMinWidth);
  int32_t textMax = std::max(maxWidth - 2 * kBoxMargin - iconSpace, 16);
  b.lines = WrapLines(utf8Text, textMax);
  b.lineHeight = TextHeight() + 2;
  int32_t textWidth = 0;
  for (const std::string& line : b.lines) textWidth = std::max(textWidth, TextWidth(line));
  int32_t textHeight = int32_t(b.lines.size()) * b.lineHeight;
  // A gap lies only between buttons, so the last one is taken off: with buttons 80 wide and gaps
  // of 10, two need 170.
  int32_t buttonsWidth = int32_t(b.buttons.size()) * (kBoxButtonWidth + kBoxButtonGap) - kBoxButtonGap;
  // Wide enough for the text, the button row and the title, then cut to maxWidth. The wrapped
  // lines were already measured against that limit.
  int32_t width = std::max({2 * kBoxMargin + iconSpace + textWidth, 2 * kBoxMargin + buttonsWidth,
                            titleBar ? TextWidth(utf8Title) + 2 * kBoxMargin : 0, kBoxMinWidth});
  b.width = std::min(width, maxWidth);
  int32_t bodyHeight = std::max(textHeight, hasIcon ? kBoxIconSize : 0);
  b.textLeft = kBoxMargin + iconSpace;
  // Centres short text beside the icon: one line of 14 next to an icon of 32 moves down by 9.
  // Taller text sets the body height itself and starts at the top.
  b.textTop = top + (bodyHeight - textHeight) / 2;
  // Without an icon the rectangle stays empty, which is what DrawOnFrame tests.
  if (hasIcon) b.icon = Rect{kBoxMargin, top, kBoxMargin + kBoxIconSize, top + kBoxIconSize};
  int32_t buttonsTop = top + bodyHeight + kBoxMargin + 4;
  int32_t x = (b.width - buttonsWidth) / 2;
  for (BoxButton& button : b.buttons) {
    button.rect = Rect{x, buttonsTop, x + kBoxButtonWidth, buttonsTop + kBoxButtonHeight};
    x += kBoxButtonWidth + kBoxButtonGap;
  }
  b.height = buttonsTop + kBoxButtonHeight + kBoxMargin;
  return b;
}

MessageBoxClient::MessageBoxClient(WindowHandle window, BoxLayout layout, std::string title,
                                   uint32_t type, int32_t x, int32_t y)
    : window_(window), layout_(std::move(layout)), title_(std::move(title)), type_(type), x_(x), y_(y) {}

void MessageBoxClient::Cancel() {
  // Keeps an answer already given.
  if (answer_ == 0) answer_ = FailedAnswer(type_);
}

// Takes frame coordinates and moves them into the box. Right and bottom edges are outside, and the
// gaps give -1.
int MessageBoxClient::ButtonAt(int32_t fx, int32_t fy) const {
  for (size_t i = 0; i < layout_.buttons.size(); ++i) {
    const Rect& r = layout_.buttons[i].rect;
    int32_t bx = fx - x_, by = fy - y_;
    if (bx >= r.left && bx < r.right && by >= r.top && by < r.bottom) return int(i);
  }
  return -1;
}

void MessageBoxClient::OnInput(const Message& m) {
  int n = int(layout_.buttons.size());
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      uint32_t vk = uint32_t(m.wParam);
      if (vk == VK_RETURN || vk == VK_SPACE) {
        // focus_ is always a valid index, as the arrows wrap and a press sets it only for a button
        // that was hit.
        answer_ = layout_.buttons[size_t(focus_)].answer;
      } else if (vk == VK_ESCAPE) {
        answer_ = EscapeAnswer(type_);
      } else if (vk == VK_LEFT || vk == VK_UP) {
        // Adding n first keeps the value positive: from the first of 3 buttons, (0 + 3 - 1) % 3 is
        // 2, the last.
        focus_ = (focus_ + n - 1) % n;
      } else if (vk == VK_RIGHT || vk == VK_DOWN || vk == VK_TAB) {
        focus_ = (focus_ + 1) % n;
      } else {
        for (const BoxButton& b : layout_.buttons) {
          // Letter key codes equal the capital letters, so 'Y' compares directly; 0 marks a button
          // without a letter.
          if (b.key != 0 && b.key == vk) answer_ = b.answer;
        }
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP: {
      int32_t fx = int16_t(LoWord(uintptr_t(m.lParam)));
      int32_t fy = int16_t(HiWord(uintptr_t(m.lParam))) + BarHeight(window_);
      int at = ButtonAt(fx, fy);
      if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
        pressed_ = at;
        // A press moves the focus at once, even if the release then lands elsewhere and gives no
        // answer.
        if (at >= 0) focus_ = at;
      } else {
        // Press and release must hit the same button. The test for at keeps a press and release
        // both off the buttons, -1 and -1, from counting as a match.
        if (at >= 0 && at == pressed_) answer_ = layout_.buttons[size_t(at)].answer;
        pressed_ = -1;
      }
      break;
    }
    default:
      return;
  }
  FrameChanged(window_);
}

void MessageBoxClient::DrawOnFrame(Canvas& frame) const {
  // An answered box draws nothing, so the repaint after the answer removes it.
  if (answer_ != 0) return;
  Rect box{x_, y_, x_ + layout_.width, y_ + layout_.height};
  frame.Fill(box, kFace);
  frame.Bevel(box, true);
  if (layout_.titleBar) {
    Rect title{x_ + 2, y_ + 2, box.right - 2, y_ + kBoxTitleHeight};
    frame.Fill(title, kTitleColor);
    frame.Text(title.left + 4, title.top + (title.Height() - TextHeight()) / 2, title_, kTitleTextColor);
  }
  if (!layout_.icon.Empty()) {
    Rect r = layout_.icon;
    DrawIcon(frame, Rect{r.left + x_, r.top + y_, r.right + x_, r.bottom + y_}, type_ & kMessageBoxIconMask);
  }
  for (size_t i = 0; i < layout_.lines.size(); ++i) {
    frame.Text(x_ + layout_.textLeft, y_ + layout_.textTop + int32_t(i) * layout_.lineHeight,
               layout_.lines[i], kText);
  }
  for (size_t i = 0; i < layout_.buttons.size(); ++i) {
    const BoxButton& b = layout_.buttons[i];
    Rect r{b.rect.left + x_, b.rect.top + y_, b.rect.right + x_, b.rect.bottom + y_};
    bool sunk = int(i) == pressed_;
    frame.Fill(r, kFace);
    if (int(i) == focus_) frame.FrameRect(r, kText);
    // The focused button has a dark outline, so its bevel moves in by one pixel to leave that
    // visible.
    frame.Bevel(int(i) == focus_ ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r, !sunk);
    // The caption of a pressed button moves one pixel right and down with the sunken edge.
    int32_t tx = r.left + (r.Width() - TextWidth(b.caption)) / 2 + (sunk ? 1 : 0);
    int32_t ty = r.top + (r.Height() - TextHeight()) / 2 + (sunk ? 1 : 0);
    frame.Text(tx, ty, b.caption, kText);
  }
}

// Blocks in the modal loop and returns an answer identifier, or the one from FailedAnswer if the
// loop fails.
int RunMessageBox(WindowHandle owner, const std::string& utf8Text, const std::string& utf8Title,
                  uint32_t type) {
  if (owner == 0) owner = GetMainWindow();
  bool overOwner = owner != 0 && IsWindowVisible(owner);
  WindowHandle shownIn = owner;
  WindowHandle ownWindow = 0;
  BoxLayout layout;
  int32_t x = 0, y = 0;
  if (overOwner) {
    int32_t w, h;
    GetClientSize(owner, w, h);
    // The box may cover the menu bar too, so it is centred in the frame, not the client area; a
    // box larger than that starts at the corner.
    h += BarHeight(owner);
    layout = LayoutBox(utf8Text, utf8Title, type, w, true);
    x = std::max((w - layout.width) / 2, 0);
    y = std::max((h - layout.height) / 2, 0);
  } else {
    // Nothing of the owner is on screen (start-up, a hidden window): the
    // box is a window of its own, the title in its caption.
    layout = LayoutBox(utf8Text, utf8Title, type, kOwnWindowMaxWidth, false);
    int32_t dw = 0, dh = 0;
    GetDesktopSize(dw, dh);
    WindowDesc desc;
    desc.title = Utf8ToSjis(utf8Title);
    desc.outerWidth = layout.width;
    desc.outerHeight = layout.height;
    desc.x = std::max((dw - layout.width) / 2, 0);
    desc.y = std::max((dh - layout.height) / 2, 0);
    desc.visible = true;
    ownWindow = CreateWindow(desc);
    shownIn = ownWindow;
  }
  MessageBoxClient client(shownIn, std::move(layout), utf8Title, type, x, y);
  // Destroys the box's own window on both return paths. The IsWindow test covers a window already
  // gone by the time the loop ends, and an owner's window is never touched, since ownWindow is
  // then 0.
  struct Cleanup {
    WindowHandle window;
    ~Cleanup() {
      if (window != 0 && IsWindow(window)) DestroyWindow(window);
    }
  } cleanup{ownWindow};
  if (ownWindow != 0) PresentWindow(ownWindow);
  if (!RunModal(client)) return FailedAnswer(type);
  return client.Answer();
}

}  // namespace velm::platform::ui
