#include "text/glyph.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/window_area.h"
#include "platform/sjis.h"
#include "text/text_window.h"

namespace velm {

Surface GlyphCanvas;
Surface RubyCanvas;
platform::FontHandle glyphCanvasFont = 0;
RubySettingsT RubySettings;
int32_t rubyBaseCentre = 0;
ShadowOffsetT ShadowOffset;

namespace {

// The direction of the font selected into GlyphCanvas.
bool glyphFontVertical = false;

// Cell coverages by font and sizes: drawing a glyph at three times its size
// and filtering it costs far more than blending it, and a page repeats few
// distinct characters.
struct CoverageKey {
  uint64_t font = 0;
  uint32_t cell = 0;  // the bytes, and their count in the top bits
  int32_t w = 0, h = 0;
  uint8_t flags = 0;
  bool operator==(const CoverageKey&) const = default;
};
struct CoverageKeyHash {
  size_t operator()(const CoverageKey& k) const {
    uint64_t v = k.font * 0x9E3779B97F4A7C15ull;
    v ^= (uint64_t(k.cell) << 8 | k.flags) + 0x7F4A7C15ull + (v << 6) + (v >> 2);
    v ^= (uint64_t(uint32_t(k.w)) << 32 | uint32_t(k.h)) + (v << 6) + (v >> 2);
    return size_t(v);
  }
};
constexpr size_t kMaxCachedCells = 8192;
// A cell's coverage with, per row, the first and one past the last covered
// pixel (equal when the row is blank), so blank runs are passed over.
struct CellCoverage {
  std::vector<uint8_t> cov;
  std::vector<std::pair<int32_t, int32_t>> spans;
};
std::unordered_map<CoverageKey, CellCoverage, CoverageKeyHash> coverageCache;
const CellCoverage kNoCell;

// Cells are at most this large on either axis; beyond it nothing is drawn
// (the screen itself is at most 800 x 600, and the canvas would grow to
// three times the size in each direction).
constexpr int32_t kMaxCellSize = 1000;

bool DrawableSize(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= kMaxCellSize && h <= kMaxCellSize; }

// A canvas grows on each axis that is too small and never shrinks.
bool GrowCanvas(Surface& canvas, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const Dib& dib = canvas.dib;
  if (dib.HasImage() && dib.BitCount() == 24 && dib.width >= width && dib.height >= height) return true;
  const int64_t w = dib.HasImage() ? std::max<int64_t>(dib.width, width) : width;
  const int64_t h = dib.HasImage() ? std::max<int64_t>(dib.height, height) : height;
  canvas.CreateSurface(int32_t(w), int32_t(h), 24);
  return canvas.HasImage();
}

platform::GlyphTarget CanvasTarget(Surface& canvas) {
  Dib& dib = canvas.dib;
  return {dib.Row(0), -int64_t(dib.Stride()), dib.width, dib.height, 24};
}

void FillCanvasBlack(Surface& canvas) {
  std::fill(canvas.dib.bits.begin(), canvas.dib.bits.end(), uint8_t(0));
}

// GlyphFilter over the first (blue) byte of the canvas.
void FilterCanvas(const Surface& canvas, int32_t w, int32_t h, uint8_t* out) {
  const Dib& dib = canvas.dib;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* r0 = dib.Row(3 * j);
    const uint8_t* r1 = dib.Row(3 * j + 1);
    const uint8_t* r2 = dib.Row(3 * j + 2);
    for (int32_t i = 0; i < w; ++i) {
      const size_t c = size_t(i) * 9;
      const uint32_t top = r0[c] + 2u * r0[c + 3] + r0[c + 6];
      const uint32_t mid = r1[c] + 2u * r1[c + 3] + r1[c + 6];
      const uint32_t bottom = r2[c] + 2u * r2[c + 3] + r2[c + 6];
      out[size_t(j) * size_t(w) + size_t(i)] = uint8_t((top + 2 * mid + bottom) >> 4);
    }
  }
}

// Draws a cell white into the black canvas at three times its size, twice
// a canvas pixel apart when bold, and filters it down to w x h.
bool RenderCell(Surface& canvas, platform::FontHandle font, std::string_view cell, int32_t w, int32_t h,
                bool vertical, bool bold, uint8_t* out) {
  if (!GrowCanvas(canvas, 3 * int64_t(w), 3 * int64_t(h))) return false;
  FillCanvasBlack(canvas);
  const platform::GlyphTarget target = CanvasTarget(canvas);
  const int32_t x = vertical ? 3 * w : 0;
  platform::TextOut(font, target, x, 0, cell);
  // The second drawing adds to the first, so bold text is a third of a
  // pixel wider rather than merely shifted.
  if (bold) platform::TextOut(font, target, x + 1, 0, cell);
  FilterCanvas(canvas, w, h, out);
  return true;
}

// The address of (x, y) in a 24-bit surface, null outside it.
inline uint8_t* PixelAt(Dib& dib, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= dib.width || y >= dib.height) return nullptr;
  return dib.Row(y) + size_t(x) * 3;
}

bool Is24(const Surface& s) { return s.HasImage() && s.dib.BitCount() == 24; }

// Records a pixel of text in the two layers.
inline void RecordText(int32_t x, int32_t y, uint8_t cov, const ColourRows& colour) {
  if (x < 0 || y < 0 || x >= textLayerWidth || y >= textLayerHeight) return;
  const size_t index = size_t(textLayerHeight - 1 - y) * size_t(textLayerWidth) + size_t(x);
  if (index < TextCoverage.size()) TextCoverage[index] = cov;
  if (Is24(TextColorLayer)) {
    if (uint8_t* l = PixelAt(TextColorLayer.dib, x, y)) {
      l[0] = colour.blue[cov];
      l[1] = colour.green[cov];
      l[2] = colour.red[cov];
    }
  }
}

// Steps shared by the screen's ruby and the bitmap's.
void DrawRuby(Surface& target, int32_t baseLeft, int32_t baseTop, std::string_view reading, bool recordCoverage,
              int32_t red, int32_t green, int32_t blue, bool copyToWindow) {
  // 64 bits: the ruby's place is the base's moved by a font size.
  int64_t x = baseLeft, y = baseTop;
  const TextWindowSettingsT& s = TextWindowSettings;
  const bool automatic = RubySettings.fontWidth == -1;
  const int32_t rw = automatic ? s.fontWidth / 2 : RubySettings.fontWidth;
  const int32_t rh = automatic ? s.fontHeight / 2 : RubySettings.fontHeight;
  if (!DrawableSize(rw, rh)) return;
  if (!GrowCanvas(RubyCanvas, 3 * int64_t(rw), 3 * int64_t(rh))) return;
  const bool vertical = verticalText != 0;
  if (vertical) {
    x += s.fontWidth;
  } else {
    y -= rh;
  }
  const int64_t len = int64_t(reading.size());
  if (len == 0 || !Is24(target)) return;

  const std::string& face = RubySettings.fontFace.empty() ? textFontFace : RubySettings.fontFace;
  platform::FontDesc desc;
  desc.height = 3 * rh;
  desc.width = 3 * rw / 2;
  desc.weight = 700;
  desc.fixedPitch = true;
  desc.escapement = vertical ? -900 : 0;
  desc.face = vertical ? "@" + face : face;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (!font) return;

  int64_t step = 0, start = 0;
  if (!vertical) {
    step = 2 * int64_t(rubyBaseCentre) / (len + 1);
    start = step > rw ? (step - rw) / 2 : 0;
  } else {
    // A single byte has no half length; it spreads as one character.
    step = (int64_t(rubyBaseCentre) / std::max<int64_t>(len / 2, 1)) / 2;
    if (step < rh) step = rh;
    if (step > rh) start = (step - rh) / 2;
  }

  const ColourRows colour = ColourRowsFor(red, green, blue);
  const bool shadow = s.shadow != 0;
  std::vector<uint8_t> cov(size_t(rw) * size_t(rh));
  Dib& dib = target.dib;
  // A bitmap of cells (a string sprite's) takes ruby in its first cell only.
  const int32_t clipWidth = copyToWindow ? dib.width : std::clamp(target.SurfaceCellWidth(), 0, dib.width);
  const auto pixelAt = [&](int32_t px, int32_t py) { return px < clipWidth ? PixelAt(dib, px, py) : nullptr; };
  for (size_t i = 0; i < reading.size();) {
    // Two bytes a cell, but a single byte never takes a lead byte along.
    size_t n = 1;
    const auto c = static_cast<unsigned char>(reading[i]);
    if (i + 1 < reading.size()) {
      const auto next = static_cast<unsigned char>(reading[i + 1]);
      if (platform::IsSjisLead(c) || !platform::IsSjisLead(next)) n = 2;
    }
    const std::string_view cell = reading.substr(i, n);
    i += n;
    if (!RenderCell(RubyCanvas, font, cell, rw, rh, vertical, false, cov.data())) break;
    const int64_t baseX = vertical ? x : x + start, baseY = vertical ? y + start : y;
    for (int32_t j = 0; j < rh; ++j) {
      for (int32_t k = 0; k < rw; ++k) {
        const int64_t px = baseX + k, py = baseY + j;
        if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
        const uint8_t c = cov[size_t(j) * size_t(rw) + size_t(k)];
        if (uint8_t* p = pixelAt(int32_t(px), int32_t(py))) {
          const size_t keep = size_t(255 - c);
          p[0] = uint8_t(AlphaTable[p[0]][keep] + colour.blue[c]);
          p[1] = uint8_t(AlphaTable[p[1]][keep] + colour.green[c]);
          p[2] = uint8_t(AlphaTable[p[2]][keep] + colour.red[c]);
        }
        if (recordCoverage) RecordText(int32_t(px), int32_t(py), c, colour);
        if (c > 64 && shadow && px < INT32_MAX) {
          if (uint8_t* r = pixelAt(int32_t(px + 1), int32_t(py))) {
            r[0] >>= 2;
            r[1] >>= 2;
            r[2] >>= 2;
          }
        }
      }
    }
    start += step;
  }
  if (copyToWindow) {
    const int64_t extent = std::clamp<int64_t>(start, 0, INT32_MAX);
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
      if (vertical) {
        CopyBackBufferToWindow(x, y, rw, extent);
      } else {
        CopyBackBufferToWindow(x, y, extent, rh);
      }
    }
  }
  platform::DeleteFont(font);
}

}  // namespace

ColourRows ColourRowsFor(int32_t red, int32_t green, int32_t blue) {
  return {AlphaTable[size_t(red & 0xFF)].data(), AlphaTable[size_t(green & 0xFF)].data(),
          AlphaTable[size_t(blue & 0xFF)].data()};
}

void CreateTextFont(bool vertical, bool bold) {
  const TextWindowSettingsT& s = TextWindowSettings;
  if (glyphCanvasFont) platform::DeleteFont(glyphCanvasFont);
  glyphCanvasFont = 0;
  glyphFontVertical = vertical;
  // A cell without size draws nothing; no font is made for it.
  if (!DrawableSize(s.fontWidth, s.fontHeight)) return;
  if (!GrowCanvas(GlyphCanvas, 3 * int64_t(s.fontWidth), 3 * int64_t(s.fontHeight))) return;
  platform::FontDesc desc;
  if (vertical) {
    desc.height = 3 * s.fontWidth;
    desc.width = 3 * s.fontHeight / 2;
    desc.escapement = -900;
    desc.face = "@" + textFontFace;
  } else {
    desc.height = 3 * s.fontHeight;
    desc.width = 3 * s.fontWidth / 2;
    desc.face = textFontFace;
  }
  desc.weight = bold ? 700 : 0;
  desc.fixedPitch = true;
  glyphCanvasFont = platform::CreateFont(desc);
}

platform::GlyphTarget GlyphCanvasTarget(Surface& canvas) { return CanvasTarget(canvas); }

void FilterGlyphCanvas(const Surface& canvas, int32_t w, int32_t h, uint8_t* out) {
  FilterCanvas(canvas, w, h, out);
}

namespace {

const CellCoverage& CellCoverageOf(platform::FontHandle font, std::string_view cell, int32_t w, int32_t h,
                                   bool vertical, bool bold) {
  if (!font || !DrawableSize(w, h) || cell.empty()) return kNoCell;
  cell = cell.substr(0, 2);
  CoverageKey key;
  key.font = platform::FontIdentity(font);
  key.cell = uint32_t(cell.size()) << 16 | uint32_t(static_cast<unsigned char>(cell[0])) << 8 |
             (cell.size() > 1 ? static_cast<unsigned char>(cell[1]) : 0u);
  key.w = w;
  key.h = h;
  key.flags = uint8_t((vertical ? 1 : 0) | (bold ? 2 : 0));
  auto it = coverageCache.find(key);
  if (it != coverageCache.end()) return it->second;
  CellCoverage entry;
  entry.cov.resize(size_t(w) * size_t(h));
  if (!RenderCell(GlyphCanvas, font, cell, w, h, vertical, bold, entry.cov.data())) return kNoCell;
  entry.spans.resize(size_t(h));
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* line = entry.cov.data() + size_t(j) * size_t(w);
    int32_t first = 0, end = w;
    while (first < w && line[first] == 0) ++first;
    while (end > first && line[end - 1] == 0) --end;
    entry.spans[size_t(j)] = {first, end};
  }
  if (coverageCache.size() >= kMaxCachedCells) coverageCache.clear();
  return coverageCache.emplace(key, std::move(entry)).first->second;
}

}  // namespace

const std::vector<uint8_t>& GlyphCellCoverage(platform::FontHandle font, std::string_view cell, int32_t w,
                                              int32_t h, bool vertical, bool bold) {
  return CellCoverageOf(font, cell, w, h, vertical, bold).cov;
}

void DrawTextGlyph(std::string_view cell, int32_t x, int32_t y, const ColourRows& colour) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int32_t w = s.fontWidth, h = s.fontHeight;
  if (!DrawableSize(w, h) || !glyphCanvasFont || !Is24(BackBuffer)) return;
  const CellCoverage& entry = CellCoverageOf(glyphCanvasFont, cell, w, h, glyphFontVertical, s.bold != 0);
  const std::vector<uint8_t>& cov = entry.cov;
  if (cov.empty()) return;
  const bool offsetShadow = s.shadow && ShadowOffset.set;
  const bool rightShadow = s.shadow && !ShadowOffset.set;

  // Everything the loops read is copied into locals first: the pixel stores
  // would otherwise make the compiler load it again for every byte. All
  // positions are 64-bit, so a cell far off the screen never wraps onto it.
  Dib& back = BackBuffer.dib;
  const int64_t bw = back.width, bh = back.height, bStride = back.Stride();
  uint8_t* const bBase = back.bits.data();
  const bool haveLayer = Is24(TextColorLayer);
  const int64_t lw = haveLayer ? TextColorLayer.dib.width : 0, lh = haveLayer ? TextColorLayer.dib.height : 0;
  const int64_t lStride = haveLayer ? TextColorLayer.dib.Stride() : 0;
  uint8_t* const lBase = haveLayer ? TextColorLayer.dib.bits.data() : nullptr;
  const bool haveCoverage = TextCoverage.size() >= size_t(std::max(textLayerWidth, 0)) * size_t(std::max(textLayerHeight, 0));
  const int64_t cw = haveCoverage ? textLayerWidth : 0, ch = haveCoverage ? textLayerHeight : 0;
  uint8_t* const cBase = TextCoverage.data();
  const uint8_t* const cr = colour.red;
  const uint8_t* const cg = colour.green;
  const uint8_t* const cb = colour.blue;
  const uint8_t* const src = cov.data();

  if (offsetShadow) {
    for (int32_t j = 0; j < h; ++j) {
      const int64_t py = int64_t(y) + j + ShadowOffset.y;
      if (py < 0 || py >= bh) continue;
      uint8_t* row = bBase + (bh - 1 - py) * bStride;
      for (int32_t i = 0; i < w; ++i) {
        const uint8_t c = src[size_t(j) * size_t(w) + size_t(i)];
        const int64_t px = int64_t(x) + i + ShadowOffset.x;
        // Only text on the screen casts a shadow, as composition redraws it
        // from the coverage layer.
        const int64_t sx = int64_t(x) + i, sy = int64_t(y) + j;
        if (c == 0 || px < 0 || px >= bw || sx < 0 || sx >= bw || sy < 0 || sy >= bh) continue;
        const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
        uint8_t* p = row + px * 3;
        p[0] = keep[p[0]];
        p[1] = keep[p[1]];
        p[2] = keep[p[2]];
      }
    }
  }
  // The usual case, the cell (and its shadow column) inside the screen and
  // the layers: whole rows, blank runs passed over, no bounds per pixel.
  const int64_t reach = int64_t(x) + w + (rightShadow ? 1 : 0);
  if (x >= 0 && y >= 0 && reach <= bw && int64_t(y) + h <= bh && int64_t(x) + w <= lw &&
      int64_t(y) + h <= lh && int64_t(x) + w <= cw && int64_t(y) + h <= ch) {
    for (int32_t j = 0; j < h; ++j) {
      const int64_t py = int64_t(y) + j;
      const uint8_t* line = src + size_t(j) * size_t(w);
      std::memcpy(cBase + (ch - 1 - py) * cw + x, line, size_t(w));
      uint8_t* l = lBase + (lh - 1 - py) * lStride + int64_t(x) * 3;
      std::memset(l, 0, size_t(w) * 3);
      const auto [first, end] = entry.spans[size_t(j)];
      if (first == end) continue;
      uint8_t* p = bBase + (bh - 1 - py) * bStride + (int64_t(x) + first) * 3;
      l += size_t(first) * 3;
      for (int32_t i = first; i < end; ++i, l += 3) {
        const uint8_t c = line[i];
        l[0] = cb[c];
        l[1] = cg[c];
        l[2] = cr[c];
      }
      // Each pixel from its own old value: darkened by the left neighbour's
      // coverage (the default shadow), then blended by its own. Written so,
      // no pixel waits for the one before it. No branch on the coverage:
      // the row T[255] keeps every value. No clamp: S (255 - c) / 255 +
      // C c / 255 never exceeds 255.
      if (rightShadow) {
        uint8_t prev = 0;
        for (int32_t i = first; i <= end; ++i, p += 3) {
          const uint8_t c = i < end ? line[i] : 0;
          const uint8_t* dark = AlphaTable[size_t(255 - prev)].data();
          const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
          p[0] = uint8_t(keep[dark[p[0]]] + cb[c]);
          p[1] = uint8_t(keep[dark[p[1]]] + cg[c]);
          p[2] = uint8_t(keep[dark[p[2]]] + cr[c]);
          prev = c;
        }
      } else {
        for (int32_t i = first; i < end; ++i, p += 3) {
          const uint8_t c = line[i];
          const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
          p[0] = uint8_t(keep[p[0]] + cb[c]);
          p[1] = uint8_t(keep[p[1]] + cg[c]);
          p[2] = uint8_t(keep[p[2]] + cr[c]);
        }
      }
    }
    return;
  }
  for (int32_t j = 0; j < h; ++j) {
    const int64_t py = int64_t(y) + j;
    uint8_t* bRow = py >= 0 && py < bh ? bBase + (bh - 1 - py) * bStride : nullptr;
    uint8_t* lRow = py >= 0 && py < lh ? lBase + (lh - 1 - py) * lStride : nullptr;
    uint8_t* cRow = py >= 0 && py < ch ? cBase + (ch - 1 - py) * cw : nullptr;
    const uint8_t* line = src + size_t(j) * size_t(w);
    for (int32_t i = 0; i < w; ++i) {
      const int64_t px = int64_t(x) + i;
      const uint8_t c = line[i];
      // The layers take every pixel of the cell, covered or not.
      if (cRow && px >= 0 && px < cw) cRow[px] = c;
      if (lRow && px >= 0 && px < lw) {
        uint8_t* l = lRow + px * 3;
        l[0] = cb[c];
        l[1] = cg[c];
        l[2] = cr[c];
      }
      // Coverage 0 leaves the screen as it is: T[S][255] is S.
      if (c == 0 || !bRow) continue;
      const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
      if (px >= 0 && px < bw) {
        uint8_t* p = bRow + px * 3;
        p[0] = uint8_t(std::min(255, keep[p[0]] + cb[c]));
        p[1] = uint8_t(std::min(255, keep[p[1]] + cg[c]));
        p[2] = uint8_t(std::min(255, keep[p[2]] + cr[c]));
      }
      // The neighbour is darkened before its own blend, in the same pass.
      if (rightShadow && px >= 0 && px + 1 < bw) {
        uint8_t* n = bRow + (px + 1) * 3;
        n[0] = keep[n[0]];
        n[1] = keep[n[1]];
        n[2] = keep[n[2]];
      }
    }
  }
}

void DrawRubyText(int32_t x, int32_t y, std::string_view reading, bool recordCoverage, int32_t red,
                  int32_t green, int32_t blue) {
  DrawRuby(BackBuffer, x, y, reading, recordCoverage, red, green, blue, true);
}

void DrawRubyTextToDib(Surface& surface, int32_t x, int32_t y, std::string_view reading, int32_t red,
                       int32_t green, int32_t blue) {
  DrawRuby(surface, x, y, reading, false, red, green, blue, false);
}

void CreateGlyphCanvas() {
  GlyphCanvas.CreateSurface(128, 128, 24);
}

void GlyphResetState() {
  if (GlyphCanvas.HasImage()) FillCanvasBlack(GlyphCanvas);
}

void ClearGlyphCoverageCache() { coverageCache.clear(); }

}  // namespace velm
