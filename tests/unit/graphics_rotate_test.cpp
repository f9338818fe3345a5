// The rotation, scaling and affine renderers: a per-pixel reference
// written straight from the formulas, compared with the
// renderers over a table of angles, scales, modes, depths, additive forms
// and opacities; golden pictures; and the edge cases.
//
// This file is built with -ffp-contract=off like the renderer, so the
// reference's floating point is evaluated exactly as written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "golden.h"
#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/rotate.h"
#include "graphics_test_util.h"
#include "platform/platform.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;
using test::SetPixel;

// ---- the reference ----------------------------------------------------------
//
// Deliberately plain: every pixel of the box is tested, the source point is
// carried in 32-bit integers, and the pixel rules are the rows of the
// rule table, the opaque forms written as they stand.

int T(int a, int b) { return AlphaTable[a][b]; }
int Min255(int v) { return v < 255 ? v : 255; }

struct RefSource {
  const Surface* s;
  int W0, W, H, c0, mode, cell;
  bool eightBit;
  Bgr Colour(int x, int y) const {  // x, y from the top-left of the whole image
    const uint8_t* row = s->dib.Row(y);
    if (eightBit) {
      const uint8_t* p = s->dib.palette() + 4 * row[x];
      return {p[0], p[1], p[2]};
    }
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
  int Index(int x, int y) const { return s->dib.Row(y)[x]; }
};

// What the row walk does, for either renderer: the box, the
// start values and the steps given; `pixel` draws one source pixel onto
// one destination pixel and says whether it wrote (false: skipped).
template <class Pixel>
void RefWalk(Surface& dst, int x0, int x1, int y0, int y1, int32_t X0, int32_t Y0, int32_t stepX, int32_t stepY,
             int32_t rowX, int32_t rowY, int W, int H, int c0, Pixel pixel) {
  int cacheX = 9999, cacheY = 9999;
  bool cacheSkipped = true;
  Bgr cacheColour{0, 0, 0};
  for (int py = y0; py < y1; ++py) {
    int32_t X = X0, Y = Y0;
    for (int px = x0; px < x1; ++px) {
      if (0 <= X && X < W * 65536 && 0 <= Y && Y < H * 65536) {
        const int ix = c0 + X / 65536, iy = Y / 65536;
        uint8_t* d = dst.dib.Row(py) + 3 * px;
        if (ix == cacheX && iy == cacheY) {
          if (!cacheSkipped) {
            d[0] = cacheColour[0];
            d[1] = cacheColour[1];
            d[2] = cacheColour[2];
          }
        } else {
          cacheX = ix;
          cacheY = iy;
          Bgr out;
          cacheSkipped = !pixel(ix, iy, Bgr{d[0], d[1], d[2]}, out);
          if (!cacheSkipped) {
            cacheColour = out;
            d[0] = out[0];
            d[1] = out[1];
            d[2] = out[2];
          }
        }
      }
      X += stepX;
      Y += stepY;
    }
    X0 += rowX;
    Y0 += rowY;
  }
}

void RefRotZoom(Surface& src, Surface& dst, int cx, int cy, int scaleX, int scaleY, int angle, int additive) {
  RefSource s;
  s.s = &src;
  s.eightBit = src.dib.BitCount() == 8;
  s.mode = src.transMode;
  s.cell = src.cell;
  s.W0 = src.dib.width / src.cellCount;
  s.W = s.mode == 1 ? s.W0 / 2 : s.W0;
  s.H = src.dib.height;
  s.c0 = s.mode == 1 ? s.cell * s.W * 2 : s.cell * s.W;
  if (s.mode == 1 && s.eightBit) return;
  const int A = src.alpha;
  const bool opaque = A >= 255;

  const double theta = -(angle % 360) * 0.017453292519943278;
  const double sx = 100.0 / scaleX, sy = 100.0 / scaleY;
  const double ax = std::cos(theta) * sx, bx = std::sin(theta) * sx;
  const double ay = -std::sin(theta) * sy, by = std::cos(theta) * sy;
  const int32_t stepX = int32_t(ax * 65536), rowX = int32_t(bx * 65536);
  const int32_t stepY = int32_t(ay * 65536), rowY = int32_t(by * 65536);
  const double w = s.W * scaleX * 0.01, h = s.H * scaleY * 0.01;
  const int r = int(0.5 * std::sqrt(w * w + h * h));
  // The destination extent: its cell width, halved in its mode 1.
  const int extW = dst.dib.width / dst.cellCount / (dst.transMode == 1 ? 2 : 1);
  const int x0 = std::max(0, cx - r), x1 = std::min(extW, cx + r);
  const int y0 = std::max(0, cy - r), y1 = std::min(dst.dib.height, cy + r);
  const int dx = x0 - cx, dy = y0 - cy;
  const int32_t X0 = int32_t((s.W / 2 + dx * ax + dy * bx) * 65536);
  const int32_t Y0 = int32_t((s.H / 2 + dx * ay + dy * by) * 65536);

  // The keys: the corners of the current cell.
  Bgr key{0, 0, 0};
  int keyIndex = -1;
  if (s.mode == 0 || s.mode == 4) {
    const int kx = s.mode == 0 ? s.c0 : (s.cell + 1) * s.W0 - 1;
    if (s.eightBit) keyIndex = s.Index(kx, 0);
    else key = s.Colour(kx, 0);
  } else if (s.mode == 2) {
    key = Bgr{uint8_t(src.keyBlue), uint8_t(src.keyGreen), uint8_t(src.keyRed)};
    keyIndex = src.keyIndex;
  }

  auto pixel = [&](int ix, int iy, Bgr d, Bgr& out) {
    const Bgr c = s.Colour(ix, iy);
    if (s.mode == 1) {
      const int m = s.Colour(ix + s.W, iy)[0];
      const int e = T(255 - m, opaque ? 255 : A);
      for (int k = 0; k < 3; ++k) {
        if (!additive) {
          out[k] = uint8_t(opaque ? T(m, d[k]) + T(255 - m, c[k]) : T(e, c[k]) + T(255 - e, d[k]));
        } else {
          out[k] = uint8_t(opaque ? Min255(d[k] + T(255 - m, c[k])) : Min255(d[k] + T(e, c[k])));
        }
      }
      return true;
    }
    if (s.mode == 0 || s.mode == 2 || s.mode == 4) {
      const bool isKey = s.eightBit ? s.Index(ix, iy) == keyIndex : c == key;
      if (isKey) return false;
      for (int k = 0; k < 3; ++k) {
        out[k] = uint8_t(!additive ? T(A, c[k]) + T(255 - A, d[k]) : Min255(d[k] + T(A, c[k])));
      }
      return true;
    }
    // Mode 3 and every other mode.
    for (int k = 0; k < 3; ++k) {
      if (!s.eightBit) {
        if (!additive) out[k] = uint8_t(opaque ? c[k] : T(A, c[k]) + T(255 - A, d[k]));
        else out[k] = uint8_t(opaque ? Min255(d[k] + c[k]) : Min255(d[k] + T(A, c[k])));
      } else {
        out[k] = uint8_t(!additive ? T(A, c[k]) + T(255 - A, d[k]) : Min255(d[k] + T(A, c[k])));
      }
    }
    return true;
  };
  RefWalk(dst, x0, x1, y0, y1, X0, Y0, stepX, stepY, rowX, rowY, s.W, s.H, s.c0, pixel);
}

void RefAffine(Surface& src, Surface& dst, int cx, int cy, int m11, int m12, int m21, int m22) {
  const double D = (double(m11) * m22 - double(m12) * m21) * 1e-6;
  if (std::fabs(D) < 0.001) return;
  const int W0 = src.dib.width / src.cellCount;
  const int W = src.transMode == 1 ? W0 / 2 : W0, H = src.dib.height;
  const int c0 = src.cell * W * 2, maskOffset = W0 / 2;
  src.transMode = 1;
  const int hx = std::abs(m11 * W / 2000) + std::abs(m12 * H / 2000) + 2;
  const int hy = std::abs(m22 * H / 2000) + std::abs(m21 * W / 2000) + 2;
  // The destination extent: its cell width, halved in its mode 1.
  const int extW = dst.dib.width / dst.cellCount / (dst.transMode == 1 ? 2 : 1);
  const int x0 = std::max(0, cx - hx), x1 = std::min(extW, cx + hx);
  const int y0 = std::max(0, cy - hy), y1 = std::min(dst.dib.height, cy + hy);
  const double k = 1 / D * 0.001;
  const int32_t stepX = int32_t(m22 * k * 65536), stepY = int32_t(m21 * k * 65536);
  const int32_t rowX = int32_t(m12 * k * 65536), rowY = int32_t(m11 * k * 65536);
  const int dx = x0 - cx, dy = y0 - cy;
  const int32_t X0 = int32_t((W / 2 + m22 * k * dx + m12 * k * dy) * 65536);
  const int32_t Y0 = int32_t((H / 2 + m21 * k * dx + m11 * k * dy) * 65536);
  const int A = src.alpha;
  auto pixel = [&](int ix, int iy, Bgr d, Bgr& out) {
    const uint8_t* row = src.dib.Row(iy);
    const uint8_t* c = row + 3 * ix;
    const int m = row[3 * (ix + maskOffset)];
    const int e = T(255 - m, A >= 255 ? 255 : A);
    for (int q = 0; q < 3; ++q) {
      out[q] = uint8_t(A >= 255 ? T(m, d[q]) + T(255 - m, c[q]) : T(e, c[q]) + T(255 - e, d[q]));
    }
    return true;
  };
  RefWalk(dst, x0, x1, y0, y1, X0, Y0, stepX, stepY, rowX, rowY, W, H, c0, pixel);
}

// ---- pictures ----------------------------------------------------------------

std::mt19937 rng(20240601);

void Noise(Surface& s) {
  for (uint8_t& b : s.dib.bits) b = uint8_t(rng());
}

// A 24-bit picture of `cells` cells of w x h (twice as wide in mode 1, the
// mask in the right half of each cell), noisy, with key-coloured pixels
// sprinkled in, and a mask with runs of 0 and 255 and everything between.
void MakeSource24(Surface& s, int mode, int w, int h, int cells) {
  const int cellW = mode == 1 ? 2 * w : w;
  test::Make24(s, cellW * cells, h);
  Noise(s);
  for (int c = 0; c < cells; ++c) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int col = c * cellW + x;
        const uint32_t r = rng() % 5;
        // Some pixels take the cell's corner colours and the mode-2 key.
        if (r == 0) SetPixel(s, col, y, PixelAt(s, c * cellW, 0));
        if (r == 1) SetPixel(s, col, y, PixelAt(s, (c + 1) * cellW - 1, 0));
        if (r == 2) SetPixel(s, col, y, {7, 8, 9});
        if (mode == 1) {
          const uint32_t q = rng() % 4;
          const uint8_t m = q == 0 ? 0 : q == 1 ? 255 : uint8_t(rng());
          SetPixel(s, col + w, y, {m, uint8_t(rng()), uint8_t(rng())});
        }
      }
    }
  }
  s.keyBlue = 7;
  s.keyGreen = 8;
  s.keyRed = 9;
  s.cellCount = cells;
  s.transMode = mode;
}

void MakeSource8(Surface& s, int mode, int w, int h, int cells) {
  test::Make8(s, w * cells, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w * cells; ++x) s.dib.Row(y)[x] = uint8_t(rng() % 12);  // many repeats of the keys
  }
  s.keyIndex = 5;
  s.cellCount = cells;
  s.transMode = mode;
}

std::vector<uint8_t> Pixels(const Surface& s) { return s.dib.bits; }

// A noisy w x h destination, the same one for every call with that size.
void NoisyGround(Surface& s, int w, int h) {
  static std::vector<std::pair<std::pair<int, int>, std::vector<uint8_t>>> made;
  test::Make24(s, w, h);
  for (const auto& m : made) {
    if (m.first == std::pair{w, h}) {
      s.dib.bits = m.second;
      return;
    }
  }
  Noise(s);
  made.push_back({{w, h}, s.dib.bits});
}

size_t Differing(const Surface& a, const Surface& b) {
  if (a.dib.width == b.dib.width && a.dib.height == b.dib.height && a.dib.bits == b.dib.bits) return 0;
  size_t n = 0;
  for (int y = 0; y < a.dib.height; ++y) {
    for (int x = 0; x < a.dib.width; ++x) n += PixelAt(a, x, y) != PixelAt(b, x, y);
  }
  return n;
}

class RotateTest : public ::testing::Test {
 protected:
  ~RotateTest() override { SetBlitPath(BlitPath::Fast); }
};

// ---- the table against the reference ----------------------------------------

TEST_F(RotateTest, RotZoomMatchesTheReferenceForEveryCombination) {
  const int angles[] = {0, 45, 90, -90, 270, 333, 450, 17, -200};
  const int scales[][2] = {{50, 50}, {100, 100}, {200, 200}, {150, 70}, {100, 300}, {33, 100}, {-100, 100}};
  struct Kind {
    int depth, mode;
  };
  const Kind kinds[] = {{24, 0}, {24, 1}, {24, 2}, {24, 3}, {24, 4}, {24, 7}, {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}};
  const int alphas[] = {255, 128, 0};
  // Centres inside, near the corners and off the destination.
  const int centres[][2] = {{60, 50}, {5, 95}, {118, -10}};
  int cases = 0, drawn = 0;
  for (const Kind& kind : kinds) {
    Surface src;
    // Two cells, the second shown: keys and columns come from the cell.
    if (kind.depth == 24) MakeSource24(src, kind.mode, 37, 29, 2);
    else MakeSource8(src, kind.mode, 37, 29, 2);
    src.cell = 1;
    Surface base;
    test::Make24(base, 120, 100);
    Noise(base);
    for (int angle : angles) {
      for (const auto& scale : scales) {
        for (int alpha : alphas) {
          for (int additive : {0, 1}) {
            const auto& centre = centres[cases % 3];
            src.alpha = alpha;
            Surface want, got;
            test::Make24(want, 120, 100);
            test::Make24(got, 120, 100);
            want.dib.bits = base.dib.bits;
            got.dib.bits = base.dib.bits;
            RefRotZoom(src, want, centre[0], centre[1], scale[0], scale[1], angle, additive);
            BlitSpriteRotZoom(src, got, centre[0], centre[1], scale[0], scale[1], angle, additive);
            ASSERT_EQ(Differing(want, got), 0u)
                << "depth " << kind.depth << " mode " << kind.mode << " angle " << angle << " scale " << scale[0]
                << "x" << scale[1] << " alpha " << alpha << " additive " << additive;
            drawn += Differing(got, base) > 0;
            ++cases;
          }
        }
      }
    }
  }
  // The table is not vacuous: most cases change the picture.
  EXPECT_GT(drawn, cases / 2);
}

TEST_F(RotateTest, RotZoomMatchesTheReferenceOnRandomInputs) {
  std::mt19937 r(7);
  for (int i = 0; i < 600; ++i) {
    const int mode = int(r() % 5), depth = mode == 1 || r() % 3 ? 24 : 8;
    const int w = 1 + int(r() % 50), h = 1 + int(r() % 50), cells = 1 + int(r() % 3);
    Surface src;
    if (depth == 24) MakeSource24(src, mode, w, h, cells);
    else MakeSource8(src, mode, w, h, cells);
    src.cell = int(r() % uint32_t(cells));
    src.alpha = int(r() % 4) == 0 ? 255 : int(r() % 256);
    // A third of the cases unrotated or turned half way (whole rows).
    const int angle = r() % 3 == 0 ? 180 * (int(r() % 5) - 2) : int(r() % 1440) - 720;
    const int scaleX = 10 + int(r() % 400), scaleY = r() % 2 ? scaleX : 10 + int(r() % 400);
    const int cx = int(r() % 140) - 10, cy = int(r() % 120) - 10, additive = int(r() % 2);
    Surface want, got;
    NoisyGround(want, 120, 100);
    test::Make24(got, 120, 100);
    got.dib.bits = want.dib.bits;
    RefRotZoom(src, want, cx, cy, scaleX, scaleY, angle, additive);
    BlitSpriteRotZoom(src, got, cx, cy, scaleX, scaleY, angle, additive);
    ASSERT_EQ(Differing(want, got), 0u) << "case " << i << " mode " << mode << " depth " << depth << " " << w << "x"
                                        << h << " angle " << angle << " scale " << scaleX << "x" << scaleY;
  }
}

// Angles 0 and 180 at other scales draw whole rows through the row kernels
// too, with the cache's repeats put in afterwards: both paths against the
// reference, enlarged, reduced, mirrored, on long rows.
TEST_F(RotateTest, ScaledRowsMatchTheReferenceOnBothPaths) {
  struct Kind {
    int depth, mode;
  };
  const Kind kinds[] = {{24, 0}, {24, 1}, {24, 2}, {24, 3}, {24, 4}, {8, 0}, {8, 3}};
  const int scales[][2] = {{101, 101}, {125, 125}, {150, 150}, {199, 199}, {200, 200}, {300, 120}, {640, 640},
                           {75, 75},   {50, 50},   {33, 90},   {1000, 100}, {150, 100}, {100, 250}, {-150, 100}};
  const int centres[][2] = {{80, 60}, {20, 110}, {150, 5}};
  int cases = 0;
  for (BlitPath path : {BlitPath::Fast, BlitPath::Plain}) {
    SetBlitPath(path);
    for (const Kind& kind : kinds) {
      Surface src;
      if (kind.depth == 24) MakeSource24(src, kind.mode, 71, 40, 3);
      else MakeSource8(src, kind.mode, 71, 40, 3);
      src.cell = 1;
      for (int angle : {0, 180, -180}) {
        for (const auto& scale : scales) {
          for (int alpha : {255, 128, 0}) {
            for (int additive : {0, 1}) {
              const auto& centre = centres[cases++ % 3];
              src.alpha = alpha;
              Surface want, got;
              NoisyGround(want, 160, 120);
              test::Make24(got, 160, 120);
              got.dib.bits = want.dib.bits;
              RefRotZoom(src, want, centre[0], centre[1], scale[0], scale[1], angle, additive);
              BlitSpriteRotZoom(src, got, centre[0], centre[1], scale[0], scale[1], angle, additive);
              ASSERT_EQ(Differing(want, got), 0u)
                  << (path == BlitPath::Fast ? "fast" : "plain") << " depth " << kind.depth << " mode " << kind.mode
                  << " angle " << angle << " scale " << scale[0] << "x" << scale[1] << " alpha " << alpha
                  << " additive " << additive;
            }
          }
        }
      }
    }
  }
  // A picture one column wide: a row's first pixel meets the last of the row before.
  Surface thin;
  MakeSource24(thin, 3, 1, 9, 1);
  thin.alpha = 100;
  for (int angle : {0, 180}) {
    Surface want, got;
    NoisyGround(want, 40, 40);
    test::Make24(got, 40, 40);
    got.dib.bits = want.dib.bits;
    RefRotZoom(thin, want, 20, 20, 400, 300, angle, 0);
    BlitSpriteRotZoom(thin, got, 20, 20, 400, 300, angle, 0);
    EXPECT_EQ(Differing(want, got), 0u) << angle;
  }
}

// Angle 0 at 100% (and the identity matrix) take whole rows through the
// unrotated renderer's row kernels: both paths against the reference, on
// rows long enough for the vector loops, with partly clipped boxes.
TEST_F(RotateTest, UnrotatedRowsMatchTheReferenceOnBothPaths) {
  struct Kind {
    int depth, mode;
  };
  const Kind kinds[] = {{24, 0}, {24, 1}, {24, 2}, {24, 3}, {24, 4}, {8, 0}, {8, 3}};
  for (BlitPath path : {BlitPath::Fast, BlitPath::Plain}) {
    SetBlitPath(path);
    for (const Kind& kind : kinds) {
      Surface src;
      if (kind.depth == 24) MakeSource24(src, kind.mode, 101, 40, 3);
      else MakeSource8(src, kind.mode, 101, 40, 3);
      src.cell = 1;
      for (int angle : {0, 360, -720}) {
        for (int alpha : {255, 254, 128, 1, 0}) {
          for (int additive : {0, 1}) {
            for (const auto& centre : {std::pair{80, 60}, std::pair{20, 110}, std::pair{150, 5}}) {
              src.alpha = alpha;
              Surface want, got;
              NoisyGround(want, 160, 120);
              test::Make24(got, 160, 120);
              got.dib.bits = want.dib.bits;
              RefRotZoom(src, want, centre.first, centre.second, 100, 100, angle, additive);
              BlitSpriteRotZoom(src, got, centre.first, centre.second, 100, 100, angle, additive);
              ASSERT_EQ(Differing(want, got), 0u)
                  << (path == BlitPath::Fast ? "fast" : "plain") << " depth " << kind.depth << " mode " << kind.mode
                  << " angle " << angle << " alpha " << alpha << " additive " << additive << " at "
                  << centre.first << "," << centre.second;
            }
          }
        }
      }
    }
    for (int alpha : {255, 200, 0}) {
      Surface src, srcRef;
      MakeSource24(src, 1, 101, 40, 2);
      src.cell = 1;
      src.alpha = alpha;
      srcRef = src;
      Surface want, got;
      NoisyGround(want, 160, 120);
      test::Make24(got, 160, 120);
      got.dib.bits = want.dib.bits;
      RefAffine(srcRef, want, 70, 50, 1000, 0, 0, 1000);
      BlitSpriteAffine(src, got, 70, 50, 1000, 0, 0, 1000);
      ASSERT_EQ(Differing(want, got), 0u) << "affine identity, alpha " << alpha;
    }
  }
}

TEST_F(RotateTest, AffineMatchesTheReference) {
  const int matrices[][4] = {{1000, 0, 0, 1000}, {707, -707, 707, 707}, {2000, 300, -150, 800},
                             {-1000, 0, 0, 1000}, {500, 0, 0, 500},      {1200, 900, 900, 1200},
                             {0, 1000, 1000, 0},   {300, -2000, 1000, 50}};
  for (const auto& m : matrices) {
    for (int alpha : {255, 100, -1}) {
      for (int before : {1, 3}) {
        Surface src, srcRef;
        MakeSource24(src, 1, 31, 23, 2);
        src.cell = before == 1 ? 1 : 0;  // a plain picture's cell 1 would lie beyond the bitmap
        src.alpha = alpha;
        src.transMode = before;
        srcRef = src;
        if (srcRef.alpha < 0) srcRef.alpha = 255;  // -1 draws as 255
        Surface want, got;
        NoisyGround(want, 120, 100);
        test::Make24(got, 120, 100);
        got.dib.bits = want.dib.bits;
        RefAffine(srcRef, want, 55, 45, m[0], m[1], m[2], m[3]);
        BlitSpriteAffine(src, got, 55, 45, m[0], m[1], m[2], m[3]);
        ASSERT_EQ(Differing(want, got), 0u) << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " alpha "
                                            << alpha << " mode before " << before;
        EXPECT_EQ(src.transMode, 1);
      }
    }
  }
}

// A picture drawn onto itself reads pixels the same call has written, in
// the order of the walk, as the reference does.
TEST_F(RotateTest, APictureDrawnOntoItselfMatchesTheReference) {
  for (int mode : {1, 3, 0}) {
    for (int angle : {0, 30, 180}) {
      for (int scale : {100, 150, 70}) {
        Surface want;
        MakeSource24(want, mode, 60, 50, 1);
        want.alpha = 128;
        Surface got = want;
        RefRotZoom(want, want, 25, 20, scale, scale, angle, 0);
        BlitSpriteRotZoom(got, got, 25, 20, scale, scale, angle, 0);
        ASSERT_EQ(Differing(want, got), 0u) << "mode " << mode << " angle " << angle << " scale " << scale;
      }
    }
  }
}

// ---- golden pictures ----------------------------------------------------------

// A 64x64 mask image: a colour gradient with a dark "F" (its orientation
// shows every turn and mirror), inside a disc whose edge fades out.
void GoldenSprite(Surface& s) {
  test::Make24(s, 128, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool f = (x >= 18 && x < 26 && y >= 12 && y < 52) || (x >= 18 && x < 46 && y >= 12 && y < 20) ||
                     (x >= 18 && x < 40 && y >= 28 && y < 35);
      const Bgr c = f ? Bgr{40, 20, 20} : Bgr{uint8_t(60 + 3 * y), uint8_t(200 - 2 * x), uint8_t(100 + 2 * x)};
      SetPixel(s, x, y, c);
      const double dist = std::sqrt((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5));
      const int m = dist <= 28 ? 0 : dist >= 32 ? 255 : int((dist - 28) * 255 / 4);
      SetPixel(s, 64 + x, y, {uint8_t(m), uint8_t(m), uint8_t(m)});
    }
  }
  s.transMode = 1;
  s.alpha = 255;
}

// A 160x120 checkerboard of 8-pixel squares.
void GoldenGround(Surface& d) {
  test::Make24(d, 160, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool dark = ((x / 8) + (y / 8)) % 2;
      SetPixel(d, x, y, dark ? Bgr{90, 90, 90} : Bgr{170, 170, 170});
    }
  }
}

platform::WindowPicture Picture(const Surface& s) {
  platform::WindowPicture p;
  p.width = s.dib.width;
  p.height = s.dib.height;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Bgr c = PixelAt(s, x, y);
      p.pixels.push_back(uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]);
    }
  }
  return p;
}

TEST_F(RotateTest, GoldenPictures) {
  Surface sprite;
  GoldenSprite(sprite);
  for (int angle : {0, 45, 90, 333}) {
    for (int scale : {50, 200}) {
      Surface ground;
      GoldenGround(ground);
      BlitSpriteRotZoom(sprite, ground, 80, 60, scale, scale, angle, 0);
      char name[96];
      std::snprintf(name, sizeof name, "tests/unit/golden/rotate_a%03d_s%03d_160x120.png", angle, scale);
      SCOPED_TRACE(name);
      test::ExpectMatchesGolden(Picture(ground), name);
    }
  }
}

// ---- edge cases ------------------------------------------------------

TEST_F(RotateTest, AngleZeroShowsThePictureUnchangedAroundTheCentre) {
  Surface src, dst;
  MakeSource24(src, 3, 20, 14, 1);
  src.alpha = 255;
  test::Make24(dst, 80, 60, {1, 2, 3});
  BlitSpriteRotZoom(src, dst, 40, 30, 100, 100, 0, 0);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const int sx = x - 40 + 10, sy = y - 30 + 7;
      const bool inside = sx >= 0 && sx < 20 && sy >= 0 && sy < 14;
      ASSERT_EQ(PixelAt(dst, x, y), (inside ? PixelAt(src, sx, sy) : Bgr{1, 2, 3})) << x << "," << y;
    }
  }
  // The same picture through the unrotated renderer.
  Surface plain;
  test::Make24(plain, 80, 60, {1, 2, 3});
  ScreenSize = ScreenSizeT{80, 60};
  BlitSprite(src, plain, nullptr, 30, 23);
  ScreenSize = ScreenSizeT{};
  EXPECT_EQ(Differing(plain, dst), 0u);
}

TEST_F(RotateTest, NinetyDegreesTurnsCounterClockwise) {
  // A 20x10 picture, blue with a red right column.
  Surface src;
  test::Make24(src, 20, 10, {255, 0, 0});
  for (int y = 0; y < 10; ++y) SetPixel(src, 19, y, {0, 0, 255});
  src.alpha = 255;
  auto draw = [&](int angle) {
    Surface dst;
    test::Make24(dst, 60, 60);
    BlitSpriteRotZoom(src, dst, 30, 30, 100, 100, angle, 0);
    return dst;
  };
  const Surface d90 = draw(90);
  // The right edge lies above the centre: one red row, 10 wide, at the top.
  int redRows = 0, redCount = 0;
  for (int y = 0; y < 60; ++y) {
    int inRow = 0;
    for (int x = 0; x < 60; ++x) {
      if (PixelAt(d90, x, y) == Bgr{0, 0, 255}) {
        ++inRow;
        EXPECT_LT(y, 30);
        EXPECT_GE(x, 25);
        EXPECT_LT(x, 35);
      }
    }
    redRows += inRow > 0;
    redCount += inRow;
  }
  EXPECT_EQ(redRows, 1);
  EXPECT_EQ(redCount, 10);
  // The picture now stands upright: 10 wide, 20 tall.
  int minX = 60, maxX = -1, minY = 60, maxY = -1;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (PixelAt(d90, x, y) != Bgr{0, 0, 0}) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    }
  }
  EXPECT_EQ(maxX - minX + 1, 10);
  EXPECT_EQ(maxY - minY + 1, 20);
  // 450 is 90, exactly.
  EXPECT_EQ(Differing(draw(450), d90), 0u);
  // -90 and 270 give the same picture, but not bit for bit: the
  // degree 0.017453292519943278 is not quite pi / 180, so cos is about
  // +1.6e-15 at -90 and -4.6e-15 at 270, and the start value
  // trunc((H / 2 + dx ay + dy by) x 65536) comes out 1048575 for one and
  // 1048576 for the other. The reference (which agrees with the renderer
  // at both angles, see the table) and the renderer shift the -90 picture
  // one column to the left of the 270 one.
  const Surface a = draw(-90), b = draw(270);
  EXPECT_NE(Differing(a, b), 0u);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x + 1 < 60; ++x) ASSERT_EQ(PixelAt(a, x, y), PixelAt(b, x + 1, y)) << x << "," << y;
  }
  // -90 puts the right edge below the centre.
  const Surface dm90 = draw(-90);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) EXPECT_NE(PixelAt(dm90, x, y), (Bgr{0, 0, 255}));
  }
}

TEST_F(RotateTest, TwoHundredPercentRepeatsTheCachedColourWithinARow) {
  // 4x4, half transparent, over a destination that differs at every pixel.
  Surface src, dst;
  MakeSource24(src, 3, 4, 4, 1);
  src.alpha = 128;
  test::Make24(dst, 20, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) SetPixel(dst, x, y, {uint8_t(10 * x), uint8_t(10 * y), uint8_t(7 * x + 3 * y)});
  }
  const Surface before = dst;
  BlitSpriteRotZoom(src, dst, 10, 10, 200, 200, 0, 0);
  // r = 5, so the box is 5..14; source column 0 covers 6 and 7, row 0 covers 6 and 7.
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const Bgr s = PixelAt(src, sx, sy);
      for (int row = 0; row < 2; ++row) {
        const int x = 6 + 2 * sx, y = 6 + 2 * sy + row;
        // The first pixel of the pair is blended with what lay under it ...
        Bgr first;
        const Bgr d = PixelAt(before, x, y);
        for (int k = 0; k < 3; ++k) first[k] = uint8_t(T(128, s[k]) + T(127, d[k]));
        EXPECT_EQ(PixelAt(dst, x, y), first) << x << "," << y;
        // ... and the second takes that colour, not its own blend.
        EXPECT_EQ(PixelAt(dst, x + 1, y), first) << x + 1 << "," << y;
        ASSERT_NE(PixelAt(before, x + 1, y), d);
      }
      // The second row of the block was computed afresh from its own ground.
      EXPECT_NE(PixelAt(dst, 6 + 2 * sx, 6 + 2 * sy), PixelAt(dst, 6 + 2 * sx, 7 + 2 * sy));
    }
  }
}

TEST_F(RotateTest, KeyPixelsAreSkippedAtEveryScale) {
  // A 2x1 keyed picture at 200% about (10, 5): r = 2, the box 8..11 x 3..6;
  // the key pixel's block (columns 8, 9) stays, the other (10, 11) is drawn,
  // in rows 5 and 6.
  Surface src, dst;
  test::Make24(src, 2, 1);
  SetPixel(src, 0, 0, {1, 1, 1});  // key (top-left of the cell)
  SetPixel(src, 1, 0, {200, 100, 50});
  src.transMode = 0;
  src.alpha = 255;
  test::Make24(dst, 20, 10, {9, 9, 9});
  BlitSpriteRotZoom(src, dst, 10, 5, 200, 200, 0, 0);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool drawn = (x == 10 || x == 11) && (y == 5 || y == 6);
      EXPECT_EQ(PixelAt(dst, x, y), (drawn ? Bgr{200, 100, 50} : Bgr{9, 9, 9})) << x << "," << y;
    }
  }
}

TEST_F(RotateTest, AdditiveOpaqueOnWhiteStaysWhite) {
  Surface src, dst;
  MakeSource24(src, 3, 30, 20, 1);
  src.alpha = 255;
  test::Make24(dst, 64, 64, {255, 255, 255});
  for (int angle : {0, 45, 333}) {
    BlitSpriteRotZoom(src, dst, 32, 32, 150, 150, angle, 1);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) ASSERT_EQ(PixelAt(dst, x, y), (Bgr{255, 255, 255}));
    }
  }
  // On black it is the picture itself.
  test::Make24(dst, 64, 64);
  Surface copy;
  test::Make24(copy, 64, 64);
  BlitSpriteRotZoom(src, dst, 32, 32, 100, 100, 0, 1);
  BlitSpriteRotZoom(src, copy, 32, 32, 100, 100, 0, 0);
  EXPECT_EQ(Differing(dst, copy), 0u);
}

TEST_F(RotateTest, KeysAreTheCornersOfTheCurrentCell) {
  // Two 2-pixel cells; cell 1 shows (5,5,5) (6,6,6); the whole image's corners
  // are (1,1,1) and (6,6,6), the cell's (5,5,5) and (6,6,6).
  Surface src;
  test::Make24(src, 4, 1);
  const Bgr colours[4] = {{1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {6, 6, 6}};
  for (int x = 0; x < 4; ++x) SetPixel(src, x, 0, colours[x]);
  src.cellCount = 2;
  src.cell = 1;
  src.alpha = 255;
  auto draw = [&](int mode) {
    src.transMode = mode;
    Surface dst;
    test::Make24(dst, 10, 10, {9, 9, 9});
    BlitSpriteRotZoom(src, dst, 5, 5, 100, 100, 0, 0);
    // r = 1: the box is 4..5 x 4..5, and row 4 lies above the picture.
    return std::pair{PixelAt(dst, 4, 5), PixelAt(dst, 5, 5)};
  };
  EXPECT_EQ(draw(0), (std::pair{Bgr{9, 9, 9}, Bgr{6, 6, 6}}));  // the cell's top-left
  EXPECT_EQ(draw(4), (std::pair{Bgr{5, 5, 5}, Bgr{9, 9, 9}}));  // the cell's top-right
  EXPECT_EQ(draw(3), (std::pair{Bgr{5, 5, 5}, Bgr{6, 6, 6}}));
}

TEST_F(RotateTest, ChoicesLeftToTheImplementer) {
  Surface src, dst, ref;
  MakeSource24(src, 1, 20, 20, 2);
  test::Make24(dst, 60, 60);
  Noise(dst);
  const auto ground = Pixels(dst);
  // A scale of 0 draws nothing.
  BlitSpriteRotZoom(src, dst, 30, 30, 0, 100, 10, 0);
  BlitSpriteRotZoom(src, dst, 30, 30, 100, 0, 10, 0);
  EXPECT_EQ(Pixels(dst), ground);
  // Alpha -1 draws as 255.
  src.alpha = -1;
  BlitSpriteRotZoom(src, dst, 30, 30, 120, 80, 30, 0);
  ref = dst;
  ref.dib.bits = ground;
  src.alpha = 255;
  BlitSpriteRotZoom(src, ref, 30, 30, 120, 80, 30, 0);
  EXPECT_EQ(Differing(dst, ref), 0u);
  EXPECT_NE(Pixels(dst), ground);
  // A cell beyond the image draws the last one and leaves the source alone.
  dst.dib.bits = ground;
  src.cell = 7;
  BlitSpriteRotZoom(src, dst, 30, 30, 100, 100, 20, 0);
  EXPECT_EQ(src.cell, 7);
  src.cell = 1;
  ref.dib.bits = ground;
  BlitSpriteRotZoom(src, ref, 30, 30, 100, 100, 20, 0);
  EXPECT_EQ(Differing(dst, ref), 0u);
  // 1-bit and 4-bit pictures, and mode 1 with 8 bits, draw nothing.
  dst.dib.bits = ground;
  for (int bits : {1, 4}) {
    Surface low;
    low.CreateSurface(16, 16, bits);
    low.transMode = 3;
    low.alpha = 255;
    BlitSpriteRotZoom(low, dst, 30, 30, 100, 100, 0, 0);
  }
  Surface eight;
  MakeSource8(eight, 1, 16, 16, 1);
  eight.alpha = 255;
  BlitSpriteRotZoom(eight, dst, 30, 30, 100, 100, 0, 0);
  EXPECT_EQ(Pixels(dst), ground);
  // Absurd scales and matrices neither crash nor overflow.
  for (int s : {1, -1, INT32_MAX, INT32_MIN, 100000}) {
    BlitSpriteRotZoom(src, dst, 30, 30, s, 100, 45, 0);
    BlitSpriteRotZoom(src, dst, INT32_MAX, INT32_MIN, s, s, INT32_MIN, 1);
    Surface m = src;
    BlitSpriteAffine(m, dst, 30, 30, s, INT32_MAX, 1000, s);
    BlitSpriteAffine(m, dst, INT32_MIN, 30, INT32_MIN, 1, 1, INT32_MAX);
  }
}

TEST_F(RotateTest, AffineIdentityDrawsTheMaskImageUnchanged) {
  Surface src, dst, plain;
  MakeSource24(src, 1, 24, 18, 1);
  src.alpha = -1;
  test::Make24(dst, 80, 60);
  Noise(dst);
  plain = dst;
  BlitSpriteAffine(src, dst, 40, 30, 1000, 0, 0, 1000);
  // The picture's centre (12, 9) at (40, 30): its top-left at (28, 21).
  ScreenSize = ScreenSizeT{80, 60};
  BlitSprite(src, plain, nullptr, 28, 21);
  ScreenSize = ScreenSizeT{};
  EXPECT_EQ(Differing(dst, plain), 0u);
}

TEST_F(RotateTest, ANearlySingularMatrixDrawsNothing) {
  Surface src, dst;
  MakeSource24(src, 3, 24, 18, 1);
  test::Make24(dst, 80, 60);
  Noise(dst);
  const auto ground = Pixels(dst);
  // |D| = 10^-6.
  BlitSpriteAffine(src, dst, 40, 30, 1, 0, 0, 1);
  EXPECT_EQ(Pixels(dst), ground);
  // The matrix was refused before anything else: the mode stays.
  EXPECT_EQ(src.transMode, 3);
  // 32 x 32 / 10^6 = 0.001024 is drawn.
  BlitSpriteAffine(src, dst, 40, 30, 32, 0, 0, 32);
  EXPECT_EQ(src.transMode, 1);
}

TEST_F(RotateTest, AffineLeavesTheSourceInMaskMode) {
  Surface src, dst;
  MakeSource24(src, 3, 24, 18, 1);
  src.alpha = 255;
  test::Make24(dst, 80, 60);
  BlitSpriteAffine(src, dst, 40, 30, 1000, 0, 0, 1000);
  EXPECT_EQ(src.transMode, 1);
  // The next call takes it as a mask image: half as wide.
  Surface want = dst;
  Surface again = src;
  BlitSpriteAffine(src, dst, 40, 30, 1000, 0, 0, 1000);
  BlitSpriteRotZoom(again, want, 40, 30, 100, 100, 0, 0);
  EXPECT_EQ(Differing(dst, want), 0u);
}

}  // namespace
}  // namespace velm
