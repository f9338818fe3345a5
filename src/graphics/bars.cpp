#include "graphics/bars.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/surface.h"
#include "platform/glyphs.h"
#include "text/glyph.h"
#include "text/text_window.h"

namespace velm {

std::array<Bar, kBarCount> BarTable;
std::array<NumberDisplay, kNumberDisplayCount> NumberDisplayTable;

namespace {

// Number glyphs are drawn at three times their size, as the text window's.
constexpr int32_t kOversample = 3;
// "%3d": three characters reach the screen, the canvas has room for nine.
constexpr int32_t kShownChars = 3;
constexpr int32_t kCanvasChars = 9;
// A display touches the clip up to the end of a fourth character cell.
constexpr int32_t kTouchChars = 4;
// Larger characters than the text window allows draw nothing.
constexpr int32_t kMaxCharSize = 1000;
constexpr int32_t kNormalWeight = 400;

// The entry's rectangle [x, x + w] x [y, y + h] against the inclusive clip,
// in 64 bits: sizes from a script may be anything.
bool Touches(const ClipRect& clip, int64_t x, int64_t y, int64_t w, int64_t h) {
  return !(clip.left > x + w || clip.top > y + h || clip.right < x || clip.bottom < y);
}

bool Drawable(const Surface& s) { return s.HasImage() && s.dib.BitCount() == 24; }

// Displays too large for WorkSurface get a canvas of their own, kept for
// the next one.
Surface& NumberCanvas(int32_t w, int32_t h) {
  static Surface scratch;
  const int64_t cw = int64_t(kCanvasChars) * w, ch = int64_t(kOversample) * h;
  const Dib& work = WorkSurface.dib;
  if (Drawable(WorkSurface) && cw <= work.width && ch <= work.height) return WorkSurface;
  if (!Drawable(scratch) || scratch.dib.width != cw || scratch.dib.height != ch) {
    scratch.CreateSurface(int32_t(cw), int32_t(ch), 24);
  }
  return scratch;
}

void DrawNumberDisplay(const NumberDisplay& d) {
  const int32_t w = d.width, h = d.height;
  if (w <= 0 || h <= 0 || w > kMaxCharSize || h > kMaxCharSize || !Drawable(NextImage)) return;
  Surface& canvas = NumberCanvas(w, h);
  if (!Drawable(canvas)) return;
  platform::FontDesc desc;
  desc.face = kInitialDefaultFontFace;
  desc.height = kOversample * h;
  desc.width = kOversample * w;
  desc.weight = kNormalWeight;
  desc.fixedPitch = true;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (!font) return;
  char text[16];
  std::snprintf(text, sizeof text, "%3d", int(d.value));
  // Black under the nine cells only: the canvas may be WorkSurface, whose
  // other pixels are nobody's.
  const std::string name = canvas.name;
  canvas.FillSurfaceRect(0, 0, kCanvasChars * w, kOversample * h, 0);
  canvas.name = name;
  platform::TextOut(font, GlyphCanvasTarget(canvas), 0, 0, text);
  platform::DeleteFont(font);

  const int32_t shownWidth = kShownChars * w;
  std::vector<uint8_t> coverage(size_t(shownWidth) * size_t(h));
  FilterGlyphCanvas(canvas, shownWidth, h, coverage.data());
  const uint8_t colour[3] = {uint8_t(d.colour), uint8_t(d.colour >> 8), uint8_t(d.colour >> 16)};  // B, G, R
  Dib& dib = NextImage.dib;
  for (int32_t j = 0; j < h; ++j) {
    const int64_t y = int64_t(d.y) + j;
    if (y < 0 || y >= dib.height) continue;
    uint8_t* row = dib.Row(int32_t(y));
    const uint8_t* cov = coverage.data() + size_t(j) * size_t(shownWidth);
    for (int32_t i = 0; i < shownWidth; ++i) {
      const int64_t x = int64_t(d.x) + i;
      if (x < 0 || x >= dib.width) continue;
      const uint8_t c = cov[i];
      uint8_t* p = row + 3 * x;
      for (int k = 0; k < 3; ++k) {
        p[k] = uint8_t(std::min(255, AlphaTable[p[k]][255 - c] + AlphaTable[colour[k]][c]));
      }
    }
  }
}

}  // namespace

void DrawBars(const ClipRect& clip) {
  if (!Drawable(NextImage)) return;
  for (const Bar& bar : BarTable) {
    if (bar.x == kBarOff || !Touches(clip, bar.x, bar.y, bar.width, bar.height)) continue;
    // No maximum, no length.
    if (bar.max == 0) continue;
    const int64_t filled = int64_t(bar.value) * bar.width / bar.max;
    if (filled <= 0) continue;
    const int64_t right = std::min<int64_t>(int64_t(bar.x) + filled, INT32_MAX);
    const int64_t bottom = std::clamp<int64_t>(int64_t(bar.y) + bar.height, INT32_MIN, INT32_MAX);
    // A plain fill: NextImage keeps its name.
    std::string name = NextImage.name;
    NextImage.FillSurfaceRect(bar.x, bar.y, int32_t(right), int32_t(bottom), RgbToGdi(uint32_t(bar.colour)));
    NextImage.name = std::move(name);
  }
}

void DrawNumberDisplays(const ClipRect& clip) {
  for (const NumberDisplay& d : NumberDisplayTable) {
    if (d.x == kBarOff || !Touches(clip, d.x, d.y, int64_t(kTouchChars) * d.width, d.height)) continue;
    DrawNumberDisplay(d);
  }
}

void ClearBars() {
  for (Bar& bar : BarTable) bar.x = kBarOff;
}

void ClearNumberDisplays() {
  for (NumberDisplay& d : NumberDisplayTable) d.x = kBarOff;
}

void ClearBarsAndNumberDisplays() {
  ClearBars();
  ClearNumberDisplays();
}

}  // namespace velm
