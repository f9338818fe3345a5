#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/blit_kernels.h"
#include "graphics_test_util.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;
using test::SetPixel;

class BlitTest : public ::testing::Test {
 protected:
  BlitTest() { ScreenSize = ScreenSizeT{}; }
  ~BlitTest() override {
    ScreenSize = ScreenSizeT{};
    SetBlitPath(BlitPath::Fast);
  }
};

// Weights multiply once: floor(s * M / 65536) with the magic M; only 255
// (whose M would be 65536) is left to the callers.
TEST_F(BlitTest, ConstantWeightMultiplierIsExact) {
  for (int a = 0; a <= 254; ++a) {
    // The per-byte form builds the same multiplier as a * 257 + 1.
    const uint32_t magic = uint32_t(a) * 257 + 1;
    if (a > 0) {
      ASSERT_EQ(magic, blit::AlphaMagicFor(a));
    }
    for (int s = 0; s < 256; ++s) ASSERT_EQ((uint32_t(s) * magic) >> 16, uint32_t(AlphaTable[s][a])) << a << "," << s;
  }
}

struct PixelCase {
  int32_t mode, depth, alpha, premultiplied;
  Bgr s;
  uint8_t mask;  // mode 1: the blue byte of the mask pixel
  Bgr d;
  Bgr expected;
};

// One source pixel (two for a mask image) onto one destination pixel.
Bgr DrawOne(const PixelCase& c, BlitPath path) {
  SetBlitPath(path);
  Surface src, dst;
  if (c.depth == 8) {
    test::Make8(src, 1, 1);
    src.dib.bits[0] = c.s[0];  // the index; Make8's palette maps it
  } else {
    test::Make24(src, c.mode == 1 ? 2 : 1, 1);
    SetPixel(src, 0, 0, c.s);
    if (c.mode == 1) SetPixel(src, 1, 0, {c.mask, uint8_t(255 - c.mask), 7});
  }
  src.transMode = c.mode;
  src.alpha = c.alpha;
  src.premultiplied = c.premultiplied;
  test::Make24(dst, 1, 1, c.d);
  BlitSprite(src, dst, nullptr, 0, 0);
  return PixelAt(dst, 0, 0);
}

TEST_F(BlitTest, SinglePixelPerModeDepthAlphaAndPremultipliedForm) {
  const Bgr d{100, 100, 100};
  const PixelCase cases[] = {
      // Opaque copy and constant alpha: T[s][A] + T[d][255 - A].
      {3, 24, -1, 0, {10, 200, 255}, 0, {1, 2, 3}, {10, 200, 255}},
      {3, 24, 128, 0, {200, 100, 0}, 0, {100, 50, 255}, {149, 74, 127}},
      {3, 24, 0, 0, {200, 100, 0}, 0, {100, 50, 255}, {100, 50, 255}},
      {3, 24, 255, 0, {200, 100, 0}, 0, {100, 50, 255}, {200, 100, 0}},
      {7, 24, -1, 0, {9, 8, 7}, 0, d, {9, 8, 7}},  // an unknown mode draws as mode 3
      {3, 24, -1, 1, {9, 8, 7}, 0, d, {9, 8, 7}},  // premultiplied only matters for masks
      // Mask: T[s][255 - m] + T[d][m].
      {1, 24, -1, 0, {200, 100, 50}, 64, d, {174, 99, 62}},
      {1, 24, -1, 0, {200, 100, 50}, 255, d, d},
      {1, 24, -1, 0, {200, 100, 50}, 0, d, {200, 100, 50}},
      // Premultiplied mask: min(255, s + T[d][m]).
      {1, 24, -1, 1, {50, 60, 70}, 128, {250, 10, 0}, {175, 65, 70}},
      {1, 24, -1, 1, {50, 60, 70}, 255, {250, 200, 0}, {255, 255, 70}},
      {1, 24, -1, 1, {0, 0, 0}, 255, {250, 200, 3}, {250, 200, 3}},
      // Mask with alpha: e = T[255 - m][A], T[s][e] + T[d][255 - e].
      {1, 24, 100, 0, {255, 0, 128}, 0, {0, 255, 128}, {100, 155, 127}},
      {1, 24, 100, 0, {255, 0, 128}, 128, {0, 255, 128}, {49, 206, 127}},
      {1, 24, 0, 0, {255, 0, 128}, 0, {0, 255, 128}, {0, 255, 128}},
      // Premultiplied with alpha: min(255, T[s][A] + T[d][m]).
      {1, 24, 100, 1, {255, 0, 128}, 128, {0, 255, 128}, {100, 128, 114}},
      // 8 bits: the palette colour of the index (10 -> 10, 245, 5).
      {3, 8, -1, 0, {10, 0, 0}, 0, d, {10, 245, 5}},
      {3, 8, 128, 0, {10, 0, 0}, 0, d, {54, 171, 51}},
      {1, 8, -1, 0, {10, 0, 0}, 0, d, d},  // mode 1 needs 24 bits
  };
  for (BlitPath path : {BlitPath::Fast, BlitPath::Plain}) {
    for (const PixelCase& c : cases) {
      EXPECT_EQ(DrawOne(c, path), c.expected)
          << "mode " << c.mode << " depth " << c.depth << " alpha " << c.alpha << " pre " << c.premultiplied
          << " mask " << int(c.mask) << (path == BlitPath::Plain ? " plain" : " fast");
    }
  }
}

TEST_F(BlitTest, AlphaZeroKeepsAndAlphaFullCopiesInEveryNonMaskMode) {
  for (int32_t mode : {0, 2, 3, 4}) {
    for (int32_t depth : {8, 24}) {
      Surface src, dst;
      if (depth == 8) {
        test::Make8(src, 3, 1);
        src.dib.Row(0)[0] = 1;  // key for mode 0
        src.dib.Row(0)[1] = 50;
        src.dib.Row(0)[2] = 2;  // key for mode 4
        src.keyIndex = 1;
      } else {
        test::Make24(src, 3, 1);
        SetPixel(src, 0, 0, {1, 1, 1});
        SetPixel(src, 1, 0, {50, 60, 70});
        SetPixel(src, 2, 0, {2, 2, 2});
        src.keyBlue = src.keyGreen = src.keyRed = 1;
      }
      src.transMode = mode;
      const Bgr drawn = depth == 8 ? Bgr{50, 205, 25} : Bgr{50, 60, 70};
      for (int32_t a : {0, 255}) {
        src.alpha = a;
        test::Make24(dst, 3, 1, {9, 9, 9});
        BlitSprite(src, dst, nullptr, 0, 0);
        EXPECT_EQ(PixelAt(dst, 1, 0), (a == 0 ? Bgr{9, 9, 9} : drawn)) << mode << "/" << depth << "/" << a;
      }
    }
  }
}

TEST_F(BlitTest, KeysOfMultiCellImagesComeFromTheWholeImage) {
  // Three 2-pixel cells; the corners of the whole image are the keys.
  Surface src, dst;
  test::Make24(src, 6, 1);
  const Bgr colours[6] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {1, 1, 1}, {6, 6, 6}};
  for (int x = 0; x < 6; ++x) SetPixel(src, x, 0, colours[x]);
  src.cellCount = 3;
  src.cell = 2;
  src.transMode = 0;
  test::Make24(dst, 2, 1, {9, 9, 9});
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{9, 9, 9}));  // cell 2's (1,1,1) is the key
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgr{6, 6, 6}));
  src.transMode = 4;
  test::Make24(dst, 2, 1, {9, 9, 9});
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{1, 1, 1}));
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgr{9, 9, 9}));  // (6,6,6) is the key
  // Mode 2 with 8 bits keys on the index, with 24 bits on all three bytes.
  src.transMode = 2;
  src.keyBlue = 6;
  src.keyGreen = 6;
  src.keyRed = 7;  // one byte differs: not the key
  test::Make24(dst, 2, 1, {9, 9, 9});
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgr{6, 6, 6}));
  Surface eight;
  test::Make8(eight, 2, 1);
  eight.dib.Row(0)[0] = 40;
  eight.dib.Row(0)[1] = 41;
  eight.transMode = 2;
  eight.keyIndex = 41;
  test::Make24(dst, 2, 1, {9, 9, 9});
  BlitSprite(eight, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{40, 215, 20}));
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgr{9, 9, 9}));
}

TEST_F(BlitTest, CellOutOfRangeIsCorrectedAndKept) {
  Surface src, dst;
  test::Make24(src, 6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(src, x, 0, {uint8_t(x + 1), 0, 0});
  src.cellCount = 3;
  src.cell = 5;
  test::Make24(dst, 2, 1);
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(src.cell, 2);
  EXPECT_EQ(PixelAt(dst, 0, 0)[0], 5);
  // A negative cell draws nothing; a zero cell count neither.
  src.cell = -1;
  test::Make24(dst, 2, 1, {9, 9, 9});
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{9, 9, 9}));
  src.cell = 0;
  src.cellCount = 0;
  BlitSprite(src, dst, nullptr, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{9, 9, 9}));
}

TEST_F(BlitTest, LeftClippingSkipsTheCellsFirstColumns) {
  Surface src, dst;
  test::Make24(src, 100, 1);  // two 50-pixel cells
  for (int x = 0; x < 100; ++x) SetPixel(src, x, 0, {uint8_t(x), 0, 0});
  src.cellCount = 2;
  src.cell = 1;
  test::Make24(dst, 60, 1, {255, 255, 255});
  BlitSprite(src, dst, nullptr, -10, 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(PixelAt(dst, x, 0)[0], 50 + 10 + x) << x;
  EXPECT_EQ(PixelAt(dst, 40, 0), (Bgr{255, 255, 255}));
}

// Sentinel bytes around every edge: only the clipped rectangle changes,
// whatever the clip, the screen and the destination say.
TEST_F(BlitTest, ClippingAtEveryEdge) {
  struct Case {
    int32_t screenW, screenH;  // the screen bounds too
    bool clip;
    ClipRect rect;
    int32_t x, y;
  } cases[] = {
      {640, 480, false, {}, -2, -1},
      {640, 480, false, {}, 7, 6},
      {640, 480, true, {2, 1, 5, 4}, 0, 0},
      {640, 480, true, {-50, -50, 500, 500}, 8, 5},  // larger than the destination
      {640, 480, true, {3, 3, 2, 2}, 0, 0},           // empty
      {6, 5, false, {}, 3, 2},                        // destination larger than the screen
      {6, 5, true, {0, 0, 9, 7}, 0, 0},
      {640, 480, false, {}, -4, 0},                   // entirely off to the left
      {640, 480, false, {}, 10, 0},                   // entirely off to the right
  };
  Surface src;
  test::Make24(src, 4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) SetPixel(src, x, y, {uint8_t(10 * y + x + 1), 0, 0});
  }
  for (BlitPath path : {BlitPath::Fast, BlitPath::Plain}) {
    SetBlitPath(path);
    for (const Case& c : cases) {
      ScreenSize = ScreenSizeT{c.screenW, c.screenH};
      Surface dst;
      test::Make24(dst, 10, 8, {0xEE, 0xEE, 0xEE});
      // Padding bytes are sentinels too.
      for (int y = 0; y < 8; ++y) std::fill_n(dst.dib.Row(y) + 30, 2, 0xAB);
      BlitSprite(src, dst, c.clip ? &c.rect : nullptr, c.x, c.y);
      const int32_t l = std::max(c.clip ? c.rect.left : 0, 0), t = std::max(c.clip ? c.rect.top : 0, 0);
      const int32_t r = std::min({c.clip ? c.rect.right : 9, c.screenW - 1, 9});
      const int32_t b = std::min({c.clip ? c.rect.bottom : 7, c.screenH - 1, 7});
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
          const bool inside = x >= l && x <= r && y >= t && y <= b && x >= c.x && x < c.x + 4 && y >= c.y &&
                              y < c.y + 3;
          const Bgr want = inside ? Bgr{uint8_t(10 * (y - c.y) + (x - c.x) + 1), 0, 0} : Bgr{0xEE, 0xEE, 0xEE};
          ASSERT_EQ(PixelAt(dst, x, y), want) << x << "," << y << " at " << c.x << "," << c.y;
        }
        EXPECT_EQ(dst.dib.Row(y)[30], 0xAB);
        EXPECT_EQ(dst.dib.Row(y)[31], 0xAB);
      }
    }
  }
}

TEST_F(BlitTest, TransparentPixelQueries) {
  Surface s;
  test::Make24(s, 8, 1);  // two mask cells of 2 + 2
  SetPixel(s, 2, 0, {240, 0, 0});
  SetPixel(s, 3, 0, {241, 0, 0});
  SetPixel(s, 6, 0, {0, 255, 255});  // only blue counts
  s.cellCount = 2;
  s.transMode = 1;
  EXPECT_EQ(IsSpritePixelTransparent(s, 0, 0), 0);
  EXPECT_EQ(IsSpritePixelTransparent(s, 1, 0), 1);
  s.cell = 1;
  EXPECT_EQ(IsSpritePixelTransparent(s, 0, 0), 0);
  s.transMode = 3;
  EXPECT_EQ(IsSpritePixelTransparent(s, 1, 0), 0);
  // Keys: the first cell's top-left, also while cell 1 is shown.
  s.transMode = 0;
  SetPixel(s, 0, 0, {5, 5, 5});
  SetPixel(s, 4, 0, {5, 5, 5});
  EXPECT_EQ(IsSpritePixelTransparent(s, 0, 0), 1);
  EXPECT_EQ(IsSpritePixelTransparent(s, 1, 0), 0);
  // Points outside the picture are transparent, never read.
  EXPECT_EQ(IsSpritePixelTransparent(s, 0, 5), 1);
  EXPECT_EQ(IsSpritePixelTransparent(s, 100, 0), 1);
}

// ---- every fast path against a plain per-pixel reference ----------------------

uint8_t Tb(int a, int b) { return AlphaTable[a][b]; }

// Walks the destination rectangle pixel by pixel: a different shape from the
// renderer's clipped row loops.
void ReferenceBlit(Surface& src, Surface& dst, const ClipRect* clip, int32_t x, int32_t y) {
  if (!dst.HasImage() || !src.HasImage() || src.cellCount < 1) return;
  int64_t l = clip ? clip->left : 0, t = clip ? clip->top : 0;
  int64_t r = clip ? clip->right : dst.dib.width - 1, b = clip ? clip->bottom : dst.dib.height - 1;
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>({r, ScreenSize.width - 1, dst.dib.width - 1});
  b = std::min<int64_t>({b, ScreenSize.height - 1, dst.dib.height - 1});
  if (src.cell >= src.cellCount) src.cell = src.cellCount - 1;
  if (src.cell < 0) return;
  const bool eight = src.dib.BitCount() == 8;
  const int mode = src.transMode;
  if (mode == 1 && eight) return;
  const int64_t W = src.dib.width / src.cellCount, S = mode == 1 ? W / 2 : W;
  auto colour = [&](int64_t sx, int64_t sy, int c) -> int {
    if (!eight) return src.dib.Row(int32_t(sy))[3 * sx + c];
    return src.dib.palette()[4 * src.dib.Row(int32_t(sy))[sx] + c];
  };
  auto index = [&](int64_t sx, int64_t sy) { return src.dib.Row(int32_t(sy))[sx]; };
  for (int64_t Y = t; Y <= b; ++Y) {
    for (int64_t X = l; X <= r; ++X) {
      const int64_t u = X - x, v = Y - y;
      if (u < 0 || u >= S || v < 0 || v >= src.dib.height) continue;
      const int64_t sx = src.cell * W + u;
      uint8_t* d = dst.dib.Row(int32_t(Y)) + 3 * X;
      const int A = src.alpha;
      if (mode == 1) {
        const int m = src.dib.Row(int32_t(v))[3 * (sx + S)];
        for (int c = 0; c < 3; ++c) {
          const int s = colour(sx, v, c);
          int out;
          if (A < 0 && !src.premultiplied) out = Tb(s, 255 - m) + Tb(d[c], m);
          else if (A < 0) out = std::min(255, s + Tb(d[c], m));
          else if (!src.premultiplied) {
            const int e = Tb(255 - m, A);
            out = Tb(s, e) + Tb(d[c], 255 - e);
          } else out = std::min(255, Tb(s, A) + Tb(d[c], m));
          d[c] = uint8_t(out);
        }
        continue;
      }
      if (mode == 0 || mode == 2 || mode == 4) {
        bool key;
        const int64_t kx = mode == 4 ? src.dib.width - 1 : 0;
        if (eight) {
          const int k = mode == 2 ? src.keyIndex : index(kx, 0);
          key = index(sx, v) == k;
        } else {
          key = true;
          const int k2[3] = {src.keyBlue, src.keyGreen, src.keyRed};
          for (int c = 0; c < 3; ++c) key = key && colour(sx, v, c) == (mode == 2 ? k2[c] : colour(kx, 0, c));
        }
        if (key) continue;
      }
      for (int c = 0; c < 3; ++c) {
        const int s = colour(sx, v, c);
        d[c] = uint8_t(A < 0 ? s : Tb(s, A) + Tb(d[c], 255 - A));
      }
    }
  }
}

TEST_F(BlitTest, EveryPathMatchesAPerPixelReference) {
  std::mt19937 rng(20240601);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t modes[] = {0, 1, 2, 3, 4, 7};
  const int32_t alphas[] = {-1, -1, -1, 0, 1, 127, 128, 254, 255};
  for (int iter = 0; iter < 5000; ++iter) {
    const bool eight = pick(0, 4) == 0;
    const int32_t mode = modes[pick(0, 5)];
    const int32_t cells = pick(1, 3);
    // Widths around the vector steps (8, 16 and 32 pixels) and their tails.
    const int32_t shown = pick(0, 3) == 0 ? pick(1, 4) : pick(1, 75);
    const int32_t cellWidth = mode == 1 ? 2 * shown : shown;
    const int32_t h = pick(1, 12);
    Surface src;
    if (eight) test::Make8(src, cellWidth * cells, h);
    else test::Make24(src, cellWidth * cells, h);
    const int maskStyle = pick(0, 2);  // random, runs, one value per cell
    // Grey masks (all three bytes alike) as real ones are, or only blue set.
    const bool greyMask = pick(0, 1);
    // Few distinct colours, so that keys match often.
    const int colourCount = pick(0, 1) ? 3 : 256;
    for (int32_t yy = 0; yy < h; ++yy) {
      uint8_t* row = src.dib.Row(yy);
      const int bytes = eight ? src.dib.width : 3 * src.dib.width;
      for (int k = 0; k < bytes; ++k) {
        row[k] = colourCount == 3 ? uint8_t(pick(0, 2) * 100) : uint8_t(pick(0, 255));
      }
      if (mode == 1 && !eight) {
        // Masks with the extremes well represented, and long runs of them
        // as real sprites have (whole vector blocks opaque or transparent).
        for (int32_t c = 0; c < cells; ++c) {
          int run = 0, value = 0;
          for (int32_t j = 0; j < shown; ++j) {
            int m;
            if (maskStyle == 0) {
              m = pick(0, 3) == 0 ? 0 : pick(0, 3) == 0 ? 255 : pick(0, 255);
            } else {
              if (run == 0) {
                run = maskStyle == 2 ? shown : pick(1, 80);
                value = pick(0, 2) == 0 ? pick(1, 254) : pick(0, 1) * 255;
              }
              --run;
              m = value;
            }
            std::memset(row + 3 * (c * cellWidth + shown + j), m, greyMask ? 3 : 1);
          }
        }
      }
    }
    src.transMode = mode;
    src.cellCount = cells;
    src.cell = pick(0, cells + 1);
    src.alpha = pick(0, 3) == 0 ? pick(0, 255) : alphas[pick(0, 8)];
    src.premultiplied = pick(0, 1);
    src.keyIndex = pick(0, 2) * 100;
    src.keyBlue = pick(0, 2) * 100;
    src.keyGreen = pick(0, 2) * 100;
    src.keyRed = pick(0, 2) * 100;

    // Half the cases leave room for whole vector blocks, half clip hard.
    const bool roomy = pick(0, 1);
    const int32_t dw = roomy ? pick(80, 160) : pick(1, 90), dh = pick(1, 30);
    ScreenSize = roomy ? ScreenSizeT{pick(150, 700), pick(20, 500)} : ScreenSizeT{pick(1, 100), pick(1, 40)};
    Surface base;
    test::Make24(base, dw, dh);
    for (uint8_t& byte : base.dib.bits) byte = uint8_t(pick(0, 255));
    ClipRect clip{pick(-10, dw), pick(-10, dh), pick(-5, dw + 10), pick(-5, dh + 10)};
    const bool useClip = !roomy && pick(0, 1);
    const int32_t x = roomy ? pick(-8, 8) : pick(-shown - 5, dw + 5), y = pick(-h - 3, dh + 3);

    Surface want = base, fast = base, baseline = base, plain = base;
    Surface srcWant = src, srcFast = src, srcBaseline = src, srcPlain = src;
    ReferenceBlit(srcWant, want, useClip ? &clip : nullptr, x, y);
    SetBlitPath(BlitPath::Fast);
    BlitSprite(srcFast, fast, useClip ? &clip : nullptr, x, y);
    SetBlitPath(BlitPath::Baseline);
    BlitSprite(srcBaseline, baseline, useClip ? &clip : nullptr, x, y);
    SetBlitPath(BlitPath::Plain);
    BlitSprite(srcPlain, plain, useClip ? &clip : nullptr, x, y);
    const std::string what = "iter " + std::to_string(iter) + " mode " + std::to_string(mode) + " alpha " +
                             std::to_string(src.alpha) + " pre " + std::to_string(src.premultiplied) +
                             (eight ? " 8-bit" : " 24-bit") + " shown " + std::to_string(shown);
    for (size_t k = 0; k < want.dib.bits.size(); ++k) {
      ASSERT_EQ(int(fast.dib.bits[k]), int(want.dib.bits[k])) << what << " byte " << k << " of " << want.dib.bits.size()
                                                             << " stride " << want.dib.Stride() << " x " << x << " y " << y;
    }
    ASSERT_EQ(baseline.dib.bits, want.dib.bits) << what << " baseline";
    ASSERT_EQ(plain.dib.bits, want.dib.bits) << what;
    ASSERT_EQ(srcFast.cell, srcWant.cell) << what;
    ASSERT_EQ(srcBaseline.cell, srcWant.cell) << what;
    ASSERT_EQ(srcPlain.cell, srcWant.cell) << what;
  }
}

}  // namespace
}  // namespace velm
