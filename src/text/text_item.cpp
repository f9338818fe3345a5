#include "text/text_item.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/screen_effects.h"
#include "graphics/surface.h"
#include "graphics/window_area.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "text/glyph.h"
#include "text/line_layout.h"
#include "text/string_sprite.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm {

SelectColorsT SelectColors;
MenuSelectColorsT MenuSelectColors;
MenuWindowSettingsT MenuWindowSettings;
int32_t menuShaded = 0;

namespace {

ColourRows RowsOf(int32_t rgb) { return ColourRowsFor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// In menu mode the glyph renderer draws with the menu look: the text
// window's size, advances, bold and shadow are swapped in for the call.
class MenuLook {
 public:
  MenuLook() : active_(menuMode != 0), saved_(TextWindowSettings) {
    if (!active_) return;
    TextWindowSettingsT& s = TextWindowSettings;
    const MenuWindowSettingsT& m = MenuWindowSettings;
    s.fontWidth = m.fontWidth;
    s.fontHeight = m.fontHeight;
    s.charAdvance = m.charAdvance;
    s.lineAdvance = m.lineAdvance;
    s.bold = m.bold;
    s.shadow = m.shadow;
  }
  // The display line's font comes back with the window's look.
  ~MenuLook() {
    if (!active_) return;
    TextWindowSettings = saved_;
    if (characterType != 1 && characterType != 2) CreateTextFont(verticalText != 0, saved_.bold != 0);
  }
  MenuLook(const MenuLook&) = delete;
  MenuLook& operator=(const MenuLook&) = delete;
  // The text window's own settings (column positions use them in menu mode
  // too).
  const TextWindowSettingsT& window() const { return saved_; }

 private:
  bool active_;
  TextWindowSettingsT saved_;
};

}  // namespace

void ShadeScreenForMenu() {
  menuShaded = 1;
  const int32_t drawn = textWindowDrawn;
  textWindowDrawn = 0;
  ComposeRect(nullptr);
  textWindowDrawn = drawn;
  TintRect(0, 0, ScreenSize.width - 1, ScreenSize.height - 1, NextImage, uint32_t(MenuWindowSettings.colour));
  RunEffect(1, 0, std::string(), nullptr);
}

namespace {

ClipRect ItemClip(const TextWindowSettingsT& s) {
  const int32_t w = ScreenSize.width - 1, h = ScreenSize.height - 1;
  if (menuMode) return ClipRect{0, 0, w, h};
  return ClipRect{std::clamp(s.windowLeft, 0, std::max(w, 0)), std::clamp(s.windowTop, 0, std::max(h, 0)),
                  std::clamp(s.windowRight, -1, w), std::clamp(s.windowBottom, -1, h)};
}

// Plain text (types 1 and 2): a two-level drawing of the cell, each set
// pixel written in the colour; the outline type draws it four times in
// black around the coloured one.
void DrawPlainCell(std::string_view cell, int32_t x, int32_t y, int32_t colour, bool outline) {
  const TextWindowSettingsT& s = TextWindowSettings;
  if (s.fontWidth <= 0 || s.fontHeight <= 0 || s.fontWidth > 1000 || s.fontHeight > 1000) return;
  platform::FontDesc desc;
  desc.height = s.fontHeight;
  desc.width = s.fontWidth / 2;
  desc.weight = s.bold ? 700 : 0;
  desc.fixedPitch = true;
  desc.face = verticalText ? "@" + textFontFace : textFontFace;
  if (verticalText) desc.escapement = -900;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (!font) return;
  const int32_t w = std::max(s.charAdvance, s.fontWidth) + 3, h = std::max(s.lineAdvance, s.fontHeight) + 3;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  const platform::GlyphTarget target{mask.data(), w, w, h, 8};
  platform::TextOutOptions options;
  options.antialias = false;
  platform::TextOut(font, target, verticalText ? std::max(s.charAdvance, 0) : 0, 0, cell, options);
  platform::DeleteFont(font);
  Dib& back = BackBuffer.dib;
  const auto paint = [&](int64_t ox, int64_t oy, uint32_t rgb) {
    for (int32_t j = 0; j < h; ++j) {
      const int64_t py = oy + j;
      if (py < 0 || py >= back.height) continue;
      uint8_t* row = back.bits.data() + (back.height - 1 - py) * back.Stride();
      for (int32_t i = 0; i < w; ++i) {
        const int64_t px = ox + i;
        if (!mask[size_t(j) * size_t(w) + size_t(i)] || px < 0 || px >= back.width) continue;
        uint8_t* p = row + px * 3;
        p[0] = uint8_t(rgb);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb >> 16);
      }
    }
  };
  if (back.BitCount() != 24) return;
  const uint32_t rgb = uint32_t(colour) & 0xFFFFFF;
  if (outline) {
    paint(int64_t(x) + 1, y, 0);
    paint(x, int64_t(y) + 1, 0);
    paint(int64_t(x) + 2, int64_t(y) + 1, 0);
    paint(int64_t(x) + 1, int64_t(y) + 2, 0);
    paint(int64_t(x) + 1, int64_t(y) + 1, rgb);
  } else {
    paint(x, y, rgb);
  }
}

// One cell at the pen: recomposed from the layers below (outside menu
// mode), copied from NextImage, the glyph in the colour over it, shown.
void DrawItemCell(std::string_view cell, int64_t x, int64_t y, int32_t colour, const ColourRows& rows,
                  const ClipRect& clip) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int32_t grow = characterType == 2 ? 2 : 0;
  const int64_t right = x + int64_t(s.charAdvance) - 1 + grow, bottom = y + int64_t(s.lineAdvance) - 1 + grow;
  if (right < clip.left || bottom < clip.top || x > clip.right || y > clip.bottom) return;
  const DirtyRectT area{Clamp32(x), Clamp32(y), Clamp32(right), Clamp32(bottom)};
  if (!menuMode) ComposeRect(&area);
  BackBuffer.BltIntoSurface(area.left, area.top, s.charAdvance + grow, s.lineAdvance + grow, NextImage, area.left,
                            area.top);
  if (characterType == 1 || characterType == 2) {
    DrawPlainCell(cell, area.left, area.top, colour, characterType == 2);
    CopyBackBufferToWindow(x, y, int64_t(s.charAdvance) + grow + 1, int64_t(s.lineAdvance) + grow);
    return;
  }
  DrawTextGlyph(cell, area.left, area.top, rows);
  int64_t cw = std::max(s.charAdvance, s.fontWidth), ch = std::max(s.lineAdvance, s.fontHeight);
  if (s.shadow && ShadowOffset.set) {
    cw += ShadowOffset.x;
    ch += ShadowOffset.y;
  }
  CopyBackBufferToWindow(x, y, cw + 1, ch);
}

bool IsLeadForLookahead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// How many of the characters behind the one just drawn must stay on its
// line: a character that may not end a line keeps the next, one that may
// not begin a line keeps the one before. A match counts for its own pass
// only, so the look always ends.
int32_t ItemKept(std::string_view rest) {
  if (kinsokuOff) return 0;
  LookaheadBuffer buffer;
  buffer.count = 0;
  for (size_t i = 0; i < rest.size() && i < 128 && buffer.count < LookaheadBuffer::kCapacity;) {
    if (IsLeadForLookahead(static_cast<unsigned char>(rest[i])) && i + 1 < rest.size()) {
      buffer.chars[2 * buffer.count] = rest[i];
      buffer.chars[2 * buffer.count + 1] = rest[i + 1];
      ++buffer.count;
      i += 2;
    } else {
      ++i;
    }
  }
  int32_t k = 0;
  for (;;) {
    if (buffer.count < k + 2) break;
    const int32_t j = k;
    bool matched = false;
    if (InCharList(KinsokuRules.noLineEnd, buffer.Char(j))) {
      ++k;
      matched = true;
    }
    if (InCharList(KinsokuRules.noLineStart, buffer.Char(j + 1))) {
      ++k;
      continue;
    }
    if (!matched) break;
  }
  return k;
}

}  // namespace

void TextItemRunDefaults() {
  SelectColors = SelectColorsT{};
  MenuSelectColors = MenuSelectColorsT{};
  MenuWindowSettingsT& m = MenuWindowSettings;
  m.fontWidth = m.fontHeight = 26;
  m.charAdvance = 26;
  m.lineAdvance = 28;
  m.colour = 0x999999;
}

int32_t DrawTextItem(const char* text, ItemPlace place, int32_t& x, int32_t& y, int32_t colour) {
  if (!text) return 0;
  const bool column = place == ItemPlace::Column;
  // The first item of a menu screen shades the screen behind it.
  if (menuMode && !menuShaded) ShadeScreenForMenu();
  const MenuLook look;
  const TextWindowSettingsT& window = look.window();
  const ClipRect clip = ItemClip(window);
  if (clip.right < clip.left || clip.bottom < clip.top) return 0;
  const TextWindowSettingsT& s = TextWindowSettings;
  if (characterType != 1 && characterType != 2) CreateTextFont(verticalText != 0, s.bold != 0);
  const ColourRows rows = RowsOf(colour);
  int64_t penX = column ? int64_t(x) * window.charAdvance + window.x : x;
  int64_t penY = column ? int64_t(y) * window.lineAdvance + window.y : y;
  int32_t drawn = 0;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    if (text[i] == '\t' || text[i] == ' ') {
      ++i;
      continue;
    }
    // Items are full-width: two half-width bytes share one cell, and a
    // last byte alone takes a cell of its own.
    const size_t n = i + 1 < length ? 2 : 1;
    DrawItemCell(std::string_view(text + i, n), penX, penY, colour, rows, clip);
    i += n;
    if (verticalText) penY += s.lineAdvance;
    else penX += s.charAdvance;
    if (!column) continue;
    x = int32_t(std::min<int64_t>(int64_t(x) + 1, INT32_MAX));
    if (drawn < window.charsPerLine) ++drawn;
    const int32_t kept = ItemKept(std::string_view(text + i, length - i));
    if (!menuMode && int64_t(x) + kept >= window.charsPerLine) {
      penX = window.x;
      x = 0;
      penY += s.lineAdvance;
      y = int32_t(std::min<int64_t>(int64_t(y) + 1, INT32_MAX));
    }
  }
  if (column && x != 0) {
    x = 0;
    y = int32_t(std::min<int64_t>(int64_t(y) + 1, INT32_MAX));
  }
  return column ? drawn : 0;
}

}  // namespace velm
