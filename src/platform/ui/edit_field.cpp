/*
 * A one-line text field that stores Shift-JIS bytes and a caret as a byte offset, which must rest
 * between whole characters. SetText and OnChar both add text through Insert, which enforces the
 * size limit. Composition text is kept apart and only drawn at the caret. Draw settles the scroll
 * offset, which ClickAt then uses to turn a point into a caret place. A separate shared record
 * names the field and window that have the focus.
 */
#include "platform/ui/edit_field.h"

#include <algorithm>
#include <vector>

#include "platform/sjis.h"

namespace velm::platform::ui {
namespace {

// The sunken edge around the text, and the gap inside it.
constexpr int32_t kEdge = 2;
constexpr int32_t kPad = 2;
constexpr uint32_t kCompositionColor = 0x0000A0;

struct Focus {
  EditField* field = nullptr;
  WindowHandle window = 0;
};

Focus& TheFocus() {
  static Focus f;
  return f;
}

// Half-width katakana, which take a single byte in Shift-JIS.
bool IsKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

}  // namespace

EditField* FocusedEditField() { return TheFocus().field; }
WindowHandle FocusedEditWindow() { return TheFocus().window; }
// Only the pointer is kept, so clear it before the field is destroyed. A null field clears the
// window as well.
void SetFocusedEditField(EditField* field, WindowHandle window) { TheFocus() = Focus{field, field ? window : 0}; }

void EditField::SetText(const std::string& sjis) {
  text_.clear();
  caret_ = 0;
  Insert(sjis);
  lead_ = -1;
  // Insert leaves the flag alone when it adds nothing, so clearing the text needs it set here.
  changed_ = true;
}

// Walks from the start because a trail byte can have the value of a lead byte or of ASCII, so
// looking backwards cannot tell them apart. For the bytes 41 82 A0 and a caret at 3, the walk
// visits 0 and 1 and returns 1.
size_t EditField::PreviousBoundary(size_t at) const {
  size_t i = 0, last = 0;
  while (i < at) {
    last = i;
    i += IsSjisLead(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
  }
  return last;
}

size_t EditField::NextBoundary(size_t at) const {
  if (at >= text_.size()) return text_.size();
  return std::min(text_.size(), at + (IsSjisLead(static_cast<unsigned char>(text_[at])) ? 2 : 1));
}

// Whole characters only, up to the limit.
void EditField::Insert(const std::string& sjis) {
  size_t i = 0;
  std::string add;
  while (i < sjis.size()) {
    const size_t n = IsSjisLead(static_cast<unsigned char>(sjis[i])) ? 2 : 1;
    // Stops at the first character that is cut short or does not fit. With one byte of room left,
    // a two-byte character is dropped, not split, and nothing after it is tried.
    if (i + n > sjis.size() || text_.size() + add.size() + n > kMaxEditBytes) break;
    add.append(sjis, i, n);
    i += n;
  }
  if (add.empty()) return;
  text_.insert(caret_, add);
  caret_ += add.size();
  changed_ = true;
}

bool EditField::OnKeyDown(uint32_t vk) {
  // Any key press abandons a lead byte still waiting for its partner.
  lead_ = -1;
  switch (vk) {
    case VK_LEFT: caret_ = PreviousBoundary(caret_); return true;
    case VK_RIGHT: caret_ = NextBoundary(caret_); return true;
    case VK_HOME: caret_ = 0; return true;
    case VK_END: caret_ = text_.size(); return true;
    case VK_BACK:
      if (caret_ > 0) {
        const size_t from = PreviousBoundary(caret_);
        text_.erase(from, caret_ - from);
        caret_ = from;
        changed_ = true;
      }
      // True even with nothing to erase: the key counts as handled, while changed_ reports real
      // edits only.
      return true;
    case VK_DELETE:
      if (caret_ < text_.size()) {
        text_.erase(caret_, NextBoundary(caret_) - caret_);
        changed_ = true;
      }
      return true;
    default:
      return false;
  }
}

// A two-byte character arrives in two calls, with lead_ holding the first byte between them.
// Control codes are dropped; erasing is done in OnKeyDown.
void EditField::OnChar(uint8_t byte) {
  if (lead_ >= 0) {
    const std::string pair{char(lead_), char(byte)};
    lead_ = -1;
    Insert(pair);
    return;
  }
  if (IsSjisLead(byte)) {
    lead_ = byte;
    return;
  }
  if ((byte >= 0x20 && byte <= 0x7E) || IsKana(byte)) Insert(std::string(1, char(byte)));
}

// Converted to the encoding of text_, so that Draw can join and measure the two together.
void EditField::SetComposition(const std::string& utf8, int32_t) { composition_ = Utf8ToSjis(utf8); }

void EditField::ClickAt(int32_t x) {
  const int32_t target = x + scroll_;
  size_t best = 0;
  int32_t bestDistance = INT32_MAX;
  // Tries each boundary, the end included. With boundaries at 0, 8 and 16 and a target of 11, the
  // distances are 11, 3 and 5, so the caret goes to 8. A tie keeps the earlier one.
  for (size_t at = 0;; at = NextBoundary(at)) {
    const int32_t d = std::abs(Width(text_.substr(0, at)) - target);
    if (d < bestDistance) {
      best = at;
      bestDistance = d;
    }
    if (at >= text_.size()) break;
  }
  caret_ = best;
  lead_ = -1;
}

bool EditField::TakeChanged() {
  const bool c = changed_;
  changed_ = false;
  return c;
}

// Picks the font as Draw does; otherwise carets and clicks would drift from the drawn text.
int32_t EditField::Width(const std::string& sjis) const {
  if (sjis.empty()) return 0;
  const std::string utf8 = SjisToUtf8(sjis);
  return font_ ? GetTextExtent(font_, utf8, TextEncoding::Utf8).cx : TextWidth(utf8);
}

void EditField::Draw(Canvas& canvas, const Rect& r, bool focused) const {
  canvas.Fill(r, kWindow);
  canvas.Bevel(r, false);
  const Rect inner{r.left + kEdge, r.top + kEdge, r.right - kEdge, r.bottom - kEdge};
  if (inner.Empty()) return;
  const int32_t lineHeight = font_ ? GetTextMetrics(font_).height : TextHeight();
  // Composition text counts here, so the caret stands after it.
  const std::string before = text_.substr(0, caret_) + composition_;
  const int32_t caretX = Width(before);
  const int32_t room = std::max(inner.Width() - 2 * kPad, 1);
  // The caret stays inside the field: the text scrolls under it.
  if (caretX - scroll_ > room) scroll_ = caretX - room;
  // A room of 96 and a caret at 120 scroll by 24. Moving the caret back to 10 then sets the scroll
  // to 10.
  if (caretX - scroll_ < 0) scroll_ = caretX;
  scroll_ = std::max(scroll_, 0);

  // Drawn into a picture of the part of the inside that the canvas shows,
  // so text never leaves the field and a field mostly off the screen costs
  // only what shows.
  const Rect shown{std::max(inner.left, 0), std::max(inner.top, 0), std::min(inner.right, canvas.width),
                   std::min(inner.bottom, canvas.height)};
  const int32_t top = (inner.Height() - lineHeight) / 2;
  const int32_t left = kPad - scroll_;
  const int32_t cx = left + caretX;
  // In canvas coordinates, and stored before the early return so that it is current even when
  // nothing of the field shows.
  caretRect_ = Rect{inner.left + cx, inner.top + top, inner.left + cx + 1, inner.top + top + lineHeight};
  if (shown.Empty()) return;
  std::vector<uint32_t> pixels(size_t(shown.Width()) * size_t(shown.Height()), kWindow);
  Canvas inside{shown.Width(), shown.Height(), pixels.data()};
  // The inside's origin in the picture.
  const int32_t ox = inner.left - shown.left, oy = inner.top - shown.top;
  const auto draw = [&](int32_t x, const std::string& sjis, uint32_t color) {
    if (sjis.empty()) return;
    const std::string utf8 = SjisToUtf8(sjis);
    if (font_) {
      DrawCoverage(inside, ox + x, oy + top, RenderTextCoverage(font_, utf8, TextEncoding::Utf8), color);
    } else {
      inside.Text(ox + x, oy + top, utf8, color);
    }
  };
  const std::string head = text_.substr(0, caret_);
  const int32_t headWidth = Width(head);
  draw(left, head, kText);
  if (!composition_.empty()) {
    const int32_t w = Width(composition_);
    draw(left + headWidth, composition_, kCompositionColor);
    const int32_t underline = oy + top + lineHeight - 1;
    inside.Fill(Rect{ox + left + headWidth, underline, ox + left + headWidth + w, underline + 1}, kCompositionColor);
  }
  // Starting at caretX moves the tail right to make room for the composition.
  draw(left + caretX, text_.substr(caret_), kText);
  if (focused) inside.Fill(Rect{ox + cx, oy + top, ox + cx + 1, oy + top + lineHeight}, kText);
  for (int32_t y = 0; y < shown.Height(); ++y) {
    // Copied row by row, since the canvas is usually wider than the picture. `shown` was cut to
    // the canvas, so no row runs past it.
    std::copy_n(pixels.data() + size_t(y) * size_t(shown.Width()), shown.Width(),
                canvas.pixels + size_t(shown.top + y) * size_t(canvas.width) + size_t(shown.left));
  }
}

}  // namespace velm::platform::ui
