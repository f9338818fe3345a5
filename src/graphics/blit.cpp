/*
 * Draws one cell of a source surface onto a 24-bit destination and answers whether a pixel of a
 * cell is transparent. A blit clips once, fixes key and opacity, then sends every row to the loop
 * for its depth and transparency mode. For 24-bit alpha, keyed and masked rows a vector loop does
 * a prefix and the plain loop the rest, so both must give identical bytes. A surface drawn onto
 * itself gets no vector loops. Hit testing finds the key through the same helpers as drawing, so
 * the two must change together.
 */
#include "graphics/blit.h"

#include <algorithm>
#include <cstring>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/blit_kernels.h"

namespace velm {
namespace {

BlitPath blitPath = BlitPath::Fast;

// Which vector loops run before the plain loop finishes a row.
enum class Kernels { None, Sse2, Avx2 };

// Fast on a processor without AVX2 falls back to the SSE2 loops, not to the plain ones.
Kernels ChosenKernels() {
  switch (blitPath) {
    case BlitPath::Fast: return blit::CpuHasAvx2() ? Kernels::Avx2 : Kernels::Sse2;
    case BlitPath::Baseline: return Kernels::Sse2;
    default: return Kernels::None;
  }
}

inline uint8_t T(int a, int b) { return AlphaTable[size_t(a)][size_t(b)]; }

// ---- plain row loops, one per combination --------------------------------

void AlphaRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t a) {
  // The two weights add up to 255 and both products are truncated, so the sum fits a byte. With s
  // = 200, d = 100 and a = 128 it is 100 + 49 = 149, one below the truncated exact blend of 150.
  const auto& ta = AlphaTable[size_t(a)];
  const auto& tb = AlphaTable[size_t(255 - a)];
  for (int64_t k = 0, bytes = int64_t(n) * 3; k < bytes; ++k) d[k] = uint8_t(ta[s[k]] + tb[d[k]]);
}

inline bool IsKey(const uint8_t* p, const uint8_t key[3]) {
  return p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
}

// A negative a copies the pixels that are not key; 0..255 blends them.
void KeyRow(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t key[3], int32_t a) {
  for (int32_t j = 0; j < n; ++j, s += 3, d += 3) {
    if (IsKey(s, key)) continue;
    if (a < 0) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    } else {
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(s[c], a) + T(d[c], 255 - a));
    }
  }
}

void MaskRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, blit::MaskBlend kind, int32_t a) {
  for (int32_t j = 0; j < n; ++j, s += 3, d += 3, m += 3) {
    // Only the mask's first byte counts, and it weighs the destination: 0 shows the source, 255
    // leaves the destination.
    const int mv = m[0];
    switch (kind) {
      case blit::MaskBlend::Plain:
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(s[c], 255 - mv) + T(d[c], mv));
        break;
      case blit::MaskBlend::Premultiplied:
        // The source is added unscaled, so the sum can pass 255 and has to be capped before it is
        // narrowed to a byte.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(255, s[c] + T(d[c], mv)));
        break;
      case blit::MaskBlend::Alpha: {
        // Mask and opacity combine into one source weight: mv = 55 and a = 128 give T(200, 128) =
        // 100, leaving 155 for the destination.
        const int e = T(255 - mv, a);
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(s[c], e) + T(d[c], 255 - e));
        break;
      }
      case blit::MaskBlend::PremultipliedAlpha:
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(255, T(s[c], a) + T(d[c], mv)));
        break;
    }
  }
}

// 8-bit sources: the palette colour of each index.
void PaletteRow(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* pal, int32_t keyIndex, int32_t a) {
  for (int32_t j = 0; j < n; ++j, d += 3) {
    const int index = s[j];
    // An index is 0..255, so a keyIndex of -1 matches nothing and every pixel is drawn.
    if (index == keyIndex) continue;
    const uint8_t* c = pal + 4 * index;
    if (a < 0) {
      d[0] = c[0];
      d[1] = c[1];
      d[2] = c[2];
    } else {
      for (int k = 0; k < 3; ++k) d[k] = uint8_t(T(c[k], a) + T(d[k], 255 - a));
    }
  }
}

// ---- dispatch ---------------------------------------------------------------

void OpaqueRows(uint8_t* d, const uint8_t* s, int32_t n) { std::memcpy(d, s, size_t(n) * 3); }

void AlphaRows(uint8_t* d, const uint8_t* s, int32_t n, int32_t a, Kernels kernels) {
  const int32_t done = kernels == Kernels::Avx2   ? blit::AlphaRowAvx2(d, s, n, a)
                       : kernels == Kernels::Sse2 ? blit::AlphaRowSse2(d, s, n, a)
                                                  : 0;
  // The vector loop counts pixels, not bytes, hence the factor 3. It may have done none, in which
  // case this loop does the whole row.
  AlphaRow(d + 3 * done, s + 3 * done, n - done, a);
}

void KeyRows(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t key[3], int32_t a, Kernels kernels) {
  // The vector loops compare whole pixels as dwords, so the key is packed with blue in the lowest
  // byte, the order of the pixels in memory.
  const uint32_t k = uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16;
  const int32_t done = kernels == Kernels::Avx2   ? blit::KeyRowAvx2(d, s, n, k, a)
                       : kernels == Kernels::Sse2 ? blit::KeyRowSse2(d, s, n, k, a)
                                                  : 0;
  KeyRow(d + 3 * done, s + 3 * done, n - done, key, a);
}

void MaskRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, blit::MaskBlend kind, int32_t a,
              Kernels kernels) {
  const int32_t done = kernels == Kernels::Avx2   ? blit::MaskRowAvx2(d, s, m, n, kind, a)
                       : kernels == Kernels::Sse2 ? blit::MaskRowSse2(d, s, m, n, kind, a)
                                                  : 0;
  MaskRow(d + 3 * done, s + 3 * done, m + 3 * done, n - done, kind, a);
}

// The key of modes 0, 2 and 4 as this renderer takes it: the corners of the
// whole image, whichever cell is shown.
void Key24(const Surface& src, uint8_t key[3]) {
  const Dib& dib = src.dib;
  if (src.transMode == 2) {
    key[0] = uint8_t(src.keyBlue);
    key[1] = uint8_t(src.keyGreen);
    key[2] = uint8_t(src.keyRed);
    return;
  }
  // Mode 4 takes the top right pixel, mode 0 the top left.
  const uint8_t* top = dib.Row(0);
  const int32_t x = src.transMode == 4 ? dib.width - 1 : 0;
  std::memcpy(key, top + 3 * int64_t(x), 3);
}

// The key is a palette index, not a colour: another index with the same colour is still drawn.
int32_t Key8(const Surface& src) {
  if (src.transMode == 2) return src.keyIndex;
  const int32_t x = src.transMode == 4 ? src.dib.width - 1 : 0;
  return src.dib.Row(0)[x];
}

bool IsKeyedMode(int32_t mode) { return mode == 0 || mode == 2 || mode == 4; }

}  // namespace

void SetBlitPath(BlitPath path) { blitPath = path; }
BlitPath CurrentBlitPath() { return blitPath; }

void BlitSprite(Surface& source, Surface& destination, const ClipRect* clip, int32_t x, int32_t y) {
  Dib& dst = destination.dib;
  const Dib& src = source.dib;
  // Only 24-bit destinations take 3-byte pixels.
  if (!dst.HasImage() || dst.BitCount() != 24 || !src.HasImage()) return;

  // 1. The clip rectangle: the screen bounds it, and so does the destination.
  int64_t left = clip ? clip->left : 0, top = clip ? clip->top : 0;
  int64_t right = clip ? clip->right : dst.width - 1, bottom = clip ? clip->bottom : dst.height - 1;
  // Column and row numbers become pointer offsets below, so the clip may not reach outside the
  // destination, whatever the caller passed.
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>({right, ScreenSize.width - 1, dst.width - 1});
  bottom = std::min<int64_t>({bottom, ScreenSize.height - 1, dst.height - 1});

  // 2. The cell.
  if (source.cellCount < 1) return;
  // The lowered cell is written back to the source, even when clipping then leaves nothing to
  // draw.
  if (source.cell >= source.cellCount) source.cell = source.cellCount - 1;
  if (source.cell < 0) return;

  // 3. Depth.
  const bool eightBit = src.paletteSize == 256 && src.BitCount() == 8;
  // Eight-bit sources need all 256 palette entries, so that any pixel byte is a valid index.
  if (!eightBit && !(src.paletteSize == 0 && src.BitCount() == 24)) return;
  const int32_t mode = source.transMode;
  // Mask rows are read as three-byte pixels, which an 8-bit source does not have.
  if (mode == 1 && eightBit) return;

  // 4.-6. Geometry, clipped once.
  const int64_t cellWidth = src.width / source.cellCount;
  // In mode 1 a cell holds the picture in its left half and the mask in its right: a cell 64 wide
  // shows 32 columns.
  const int64_t shown = mode == 1 ? cellWidth / 2 : cellWidth;
  int64_t x0 = int64_t(source.cell) * cellWidth;
  int64_t n = shown, px = x, py = y;
  // Cutting columns on the left moves the source start along: x = -5 with left = 0 turns 32
  // columns into 27, starting at source column x0 + 5.
  if (px < left) {
    x0 += left - px;
    n -= left - px;
    px = left;
  }
  if (px + n - 1 > right) n = right - px + 1;
  int64_t rows = src.height, skip = 0;
  if (py < top) {
    skip = top - py;
    rows -= skip;
    py = top;
  }
  if (py + rows - 1 > bottom) rows = bottom - py + 1;
  // A cell wholly outside the clip ends up with zero or negative counts, which must not reach the
  // row loops.
  if (rows <= 0 || n <= 0) return;

  // 7. One row loop per combination.
  const Kernels fast = &source.dib != &destination.dib ? ChosenKernels() : Kernels::None;
  // Negative opacity stays apart as -1, which selects the copying loops; values above 255 would
  // index past the table.
  const int32_t a = source.alpha < 0 ? -1 : std::min(source.alpha, 255);
  const int32_t count = int32_t(n);
  const int bpp = eightBit ? 1 : 3;
  const int32_t keyIndex = eightBit && IsKeyedMode(mode) ? Key8(source) : -1;
  uint8_t key[3] = {0, 0, 0};
  // The key is read once, before any row is written, so drawing a surface onto itself cannot
  // change it midway.
  if (!eightBit && IsKeyedMode(mode)) Key24(source, key);
  // Rows in memory order (bottom-up), which the prefetchers follow best.
  for (int64_t i = rows - 1; i >= 0; --i) {
    const uint8_t* s = src.Row(int32_t(skip + i)) + x0 * bpp;
    uint8_t* d = dst.Row(int32_t(py + i)) + px * 3;
    if (eightBit) {
      PaletteRow(d, s, count, src.palette(), keyIndex, a);
    } else if (mode == 1) {
      const bool pre = source.premultiplied != 0;
      const blit::MaskBlend kind = a < 0 ? (pre ? blit::MaskBlend::Premultiplied : blit::MaskBlend::Plain)
                                         : (pre ? blit::MaskBlend::PremultipliedAlpha : blit::MaskBlend::Alpha);
      // The mask lies `shown` columns to the right, not `count`: clipping shortens the row but not
      // that distance.
      MaskRows(d, s, s + 3 * shown, count, kind, a, fast);
    } else if (IsKeyedMode(mode)) {
      KeyRows(d, s, count, key, a, fast);
    } else if (a < 0) {
      OpaqueRows(d, s, count);
    } else {
      AlphaRows(d, s, count, a, fast);
    }
  }
}

// Opacity plays no part here: a sprite drawn with alpha 0 still counts as hit where its picture is
// not transparent.
int32_t IsSpritePixelTransparent(const Surface& surface, int32_t x, int32_t y) {
  const Dib& dib = surface.dib;
  if (!dib.HasImage()) return 0;
  const bool eightBit = dib.BitCount() == 8 && dib.paletteSize == 256;
  if (!eightBit && !(dib.BitCount() == 24 && dib.paletteSize == 0)) return 0;
  const int32_t mode = surface.transMode;
  // This comes before the bounds test, so an unkeyed sprite answers 0 even for points outside it.
  if (mode != 1 && !IsKeyedMode(mode)) return 0;
  if (surface.cellCount < 1) return 1;
  const int64_t w = dib.width / surface.cellCount;
  // The cell is clamped as in drawing, but only in a local, since the surface is const.
  const int64_t cell = std::min(surface.cell, surface.cellCount - 1);
  // Points outside the picture show nothing, so a click there misses.
  if (cell < 0 || y < 0 || y >= dib.height || x < 0) return 1;
  // In mode 1 the column moves over to the mask half, so the pixel read below is the mask's.
  const int64_t col = cell * w + x + (mode == 1 ? w / 2 : 0);
  if (col >= dib.width) return 1;
  uint8_t pixel[3];
  DibPixelBgr(dib, int32_t(col), y, pixel);
  // Nearly transparent counts as transparent: 241 is a miss, 240 a hit.
  if (mode == 1) return pixel[0] > 240 ? 1 : 0;
  if (eightBit) return dib.Row(y)[col] == Key8(surface) ? 1 : 0;
  uint8_t key[3];
  Key24(surface, key);
  return IsKey(pixel, key) ? 1 : 0;
}

}  // namespace velm
