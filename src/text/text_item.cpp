#include "text/text_item.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/surface.h"
#include "graphics/window_area.h"
#include "text/glyph.h"
#include "text/text_window.h"

namespace velm {

SelectColorsT SelectColors;

namespace {

ColourRows RowsOf(int32_t rgb) { return ColourRowsFor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The text window's rectangle kept inside the screen; items never draw
// outside it.
ClipRect ItemClip() {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int32_t w = ScreenSize.width - 1, h = ScreenSize.height - 1;
  return ClipRect{std::clamp(s.windowLeft, 0, std::max(w, 0)), std::clamp(s.windowTop, 0, std::max(h, 0)),
                  std::clamp(s.windowRight, -1, w), std::clamp(s.windowBottom, -1, h)};
}

// One cell at (x, y): recomposed from the layers below, then the glyph in
// the colour over it, then shown.
void DrawItemCell(std::string_view cell, int64_t x, int64_t y, const ColourRows& rows, const ClipRect& clip) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int64_t right = x + int64_t(s.charAdvance) - 1, bottom = y + int64_t(s.lineAdvance) - 1;
  if (right < clip.left || bottom < clip.top || x > clip.right || y > clip.bottom) return;
  const auto in = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  const DirtyRectT area{in(x), in(y), in(right), in(bottom)};
  ComposeRect(&area);
  BackBuffer.BltIntoSurface(area.left, area.top, s.charAdvance, s.lineAdvance, NextImage, area.left, area.top);
  DrawTextGlyph(cell, area.left, area.top, rows);
  int64_t cw = std::max(s.charAdvance, s.fontWidth), ch = std::max(s.lineAdvance, s.fontHeight);
  if (s.shadow && ShadowOffset.set) {
    cw += ShadowOffset.x;
    ch += ShadowOffset.y;
  }
  CopyBackBufferToWindow(x, y, cw + 1, ch);
}

}  // namespace

int32_t DrawTextItem(const char* text, int32_t& x, int32_t& y, int32_t colour) {
  // TODO: column mode (x, y >= 0) with its line breaks, and menu mode, come
  // with the choices; until then only absolute positions are drawn.
  if (x >= 0 || y >= 0 || !text) return 0;
  const ClipRect clip = ItemClip();
  if (clip.right < clip.left || clip.bottom < clip.top) return 0;
  const TextWindowSettingsT& s = TextWindowSettings;
  CreateTextFont(verticalText != 0, s.bold != 0);
  const ColourRows rows = RowsOf(colour);
  int64_t penX = -int64_t(x), penY = -int64_t(y);
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    if (text[i] == '\t' || text[i] == ' ') {
      ++i;
      continue;
    }
    // Items are full-width: two half-width bytes share one cell.
    const size_t n = i + 1 < length ? 2 : 1;
    if (n == 1) break;
    DrawItemCell(std::string_view(text + i, n), penX, penY, rows, clip);
    i += n;
    if (verticalText) penY += s.lineAdvance;
    else penX += s.charAdvance;
  }
  return 0;
}

}  // namespace velm
