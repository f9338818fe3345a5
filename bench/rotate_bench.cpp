// The rotation renderer: a 256x256 sprite rotated and scaled about the
// centre of an 800x600 screen, against pixman's affine transform with
// nearest filtering over the same box of pixels (OVER of a premultiplied
// a8r8g8b8 picture with the same mask, and SRC for the opaque case); and a
// scene of 100 moving sprites (80 ordinary, 20 extended) composed per frame.
// Items are the destination pixels of the box, the same count for both.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/rotate.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"

namespace {

using namespace velm;

constexpr int32_t kW = 800, kH = 600, kS = 256;

std::mt19937 rng(4242);

void Randomise(Surface& s) {
  for (uint8_t& b : s.dib.bits) b = uint8_t(rng());
}

// A disc filling the picture with a soft edge 10 pixels wide: 0 inside
// (opaque), 255 outside.
uint8_t DiscMask(int32_t x, int32_t y, int32_t size) {
  const double r = size / 2.0, dx = x + 0.5 - r, dy = y + 0.5 - r;
  const double edge = (std::sqrt(dx * dx + dy * dy) - (r - 10)) / 10.0;
  return uint8_t(std::clamp(edge, 0.0, 1.0) * 255.0);
}

enum Kind { kMask, kMaskAlpha, kMaskAdditive, kOpaque, kAlpha, kKeyed, kPalette };

struct Fixture {
  Surface dst, mask, opaque, keyed, palette;
  std::vector<uint32_t> premultiplied, plain, screen;
  Fixture() {
    dst.CreateSurface(kW, kH, 24);
    Randomise(dst);
    mask.CreateSurface(2 * kS, kS, 24);
    Randomise(mask);
    for (int32_t y = 0; y < kS; ++y) {
      for (int32_t x = 0; x < kS; ++x) std::memset(mask.dib.Row(y) + 3 * (kS + x), DiscMask(x, y, kS), 3);
    }
    mask.transMode = 1;
    opaque.CreateSurface(kS, kS, 24);
    Randomise(opaque);
    keyed.CreateSurface(kS, kS, 24);
    Randomise(keyed);
    keyed.transMode = 0;
    // Outside the disc is the key colour (the top-left pixel).
    for (int32_t y = 0; y < kS; ++y) {
      for (int32_t x = 0; x < kS; ++x) {
        if (DiscMask(x, y, kS) > 128) std::memcpy(keyed.dib.Row(y) + 3 * x, keyed.dib.Row(0), 3);
      }
    }
    palette.CreateSurface(kS, kS, 8);
    Randomise(palette);
    for (int i = 0; i < 256 * 4; ++i) palette.dib.palette()[i] = uint8_t(rng());
    palette.transMode = 3;
    // The same pictures for pixman: the mask sprite premultiplied, and opaque.
    premultiplied.resize(size_t(kS) * kS);
    plain.resize(size_t(kS) * kS);
    for (int32_t y = 0; y < kS; ++y) {
      for (int32_t x = 0; x < kS; ++x) {
        const uint8_t* p = mask.dib.Row(y) + 3 * x;
        const uint32_t a = 255 - DiscMask(x, y, kS);
        auto pre = [a](uint32_t v) { return v * a / 255; };
        premultiplied[size_t(y) * kS + x] = a << 24 | pre(p[2]) << 16 | pre(p[1]) << 8 | pre(p[0]);
        const uint8_t* q = opaque.dib.Row(y) + 3 * x;
        plain[size_t(y) * kS + x] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      }
    }
    screen.resize(size_t(kW) * kH);
    for (uint32_t& p : screen) p = rng();
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The box the renderer visits, for the item count.
struct Box {
  int32_t x0, y0, x1, y1;
  int64_t Pixels() const { return int64_t(std::max(0, x1 - x0)) * std::max(0, y1 - y0); }
};
Box BoxOf(int32_t w, int32_t h, int32_t scale, int32_t cx, int32_t cy) {
  const double a = w * scale * 0.01, b = h * scale * 0.01;
  const int32_t r = int32_t(0.5 * std::sqrt(a * a + b * b));
  return Box{std::max(0, cx - r), std::max(0, cy - r), std::min(kW, cx + r), std::min(kH, cy + r)};
}

void RotZoom(benchmark::State& state, Kind kind) {
  const int32_t angle = int32_t(state.range(0)), scale = int32_t(state.range(1));
  Fixture& f = F();
  Surface& src = kind <= kMaskAdditive ? f.mask : kind == kKeyed ? f.keyed : kind == kPalette ? f.palette : f.opaque;
  src.alpha = kind == kMaskAlpha || kind == kAlpha ? 160 : 255;
  const int32_t additive = kind == kMaskAdditive ? 1 : 0;
  for (auto _ : state) {
    BlitSpriteRotZoom(src, f.dst, kW / 2, kH / 2, scale, scale, angle, additive);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * BoxOf(kS, kS, scale, kW / 2, kH / 2).Pixels());
}

// pixman: destination pixels of the same box, each mapped by the same
// matrix to the source and composited with nearest filtering.
void Pixman(benchmark::State& state, pixman_op_t op, std::vector<uint32_t>& pixels) {
  const int32_t angle = int32_t(state.range(0)), scale = int32_t(state.range(1));
  Fixture& f = F();
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kS, kS, pixels.data(), kS * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, f.screen.data(), kW * 4);
  const double theta = -(angle % 360) * 0.017453292519943278, k = 100.0 / scale;
  const double ax = std::cos(theta) * k, bx = std::sin(theta) * k, ay = -std::sin(theta) * k, by = std::cos(theta) * k;
  const double cx = kW / 2, cy = kH / 2;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(ax);
  t.matrix[0][1] = pixman_double_to_fixed(bx);
  t.matrix[0][2] = pixman_double_to_fixed(kS / 2 - ax * cx - bx * cy);
  t.matrix[1][0] = pixman_double_to_fixed(ay);
  t.matrix[1][1] = pixman_double_to_fixed(by);
  t.matrix[1][2] = pixman_double_to_fixed(kS / 2 - ay * cx - by * cy);
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  const Box box = BoxOf(kS, kS, scale, kW / 2, kH / 2);
  for (auto _ : state) {
    pixman_image_composite32(op, s, nullptr, d, box.x0, box.y0, 0, 0, box.x0, box.y0, box.x1 - box.x0,
                             box.y1 - box.y0);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(int64_t(state.iterations()) * box.Pixels());
}

// Angles and scales: unrotated, a slight and a diagonal turn, a quarter
// turn enlarged, a reduction and a large enlargement.
void Cases(benchmark::internal::Benchmark* b) {
  for (const auto& c : {std::pair{0, 100}, {0, 150}, {0, 50}, {180, 200}, {30, 100}, {45, 150}, {90, 200}, {333, 50}, {17, 250}}) {
    b->Args({c.first, c.second});
  }
  b->ArgNames({"angle", "scale"});
}

void BM_RotZoom_Mask(benchmark::State& s) { RotZoom(s, kMask); }
void BM_RotZoom_MaskAlpha160(benchmark::State& s) { RotZoom(s, kMaskAlpha); }
void BM_RotZoom_MaskAdditive(benchmark::State& s) { RotZoom(s, kMaskAdditive); }
void BM_RotZoom_Opaque(benchmark::State& s) { RotZoom(s, kOpaque); }
void BM_RotZoom_Alpha160(benchmark::State& s) { RotZoom(s, kAlpha); }
void BM_RotZoom_KeyColour(benchmark::State& s) { RotZoom(s, kKeyed); }
void BM_RotZoom_Palette8(benchmark::State& s) { RotZoom(s, kPalette); }
void ref_PixmanAffineNearest(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, F().premultiplied); }
void ref_PixmanAffineNearest_Src(benchmark::State& s) { Pixman(s, PIXMAN_OP_SRC, F().plain); }
BENCHMARK(BM_RotZoom_Mask)->Apply(Cases);
BENCHMARK(ref_PixmanAffineNearest)->Apply(Cases);
BENCHMARK(BM_RotZoom_Opaque)->Apply(Cases);
BENCHMARK(ref_PixmanAffineNearest_Src)->Apply(Cases);
BENCHMARK(BM_RotZoom_MaskAlpha160)->Apply(Cases);
BENCHMARK(BM_RotZoom_MaskAdditive)->Apply(Cases);
BENCHMARK(BM_RotZoom_Alpha160)->Apply(Cases);
BENCHMARK(BM_RotZoom_KeyColour)->Apply(Cases);
BENCHMARK(BM_RotZoom_Palette8)->Apply(Cases);

// The matrix renderer: a shear and a rotation by 30 degrees.
void BM_Affine_Mask(benchmark::State& state) {
  Fixture& f = F();
  f.mask.alpha = 255;
  for (auto _ : state) {
    BlitSpriteAffine(f.mask, f.dst, kW / 2, kH / 2, 866, -500, 500, 866);
    benchmark::ClobberMemory();
  }
  // hx = hy = 866 x 256 / 2000 + 500 x 256 / 2000 + 2 = 176.
  state.SetItemsProcessed(int64_t(state.iterations()) * 352 * 352);
}
BENCHMARK(BM_Affine_Mask);

// 100 sprites moving over a full-screen background, composed whole every
// frame: 80 ordinary sprites (mask, keyed, opaque and translucent, 48 to
// 128 pixels) and 20 extended ones (64x64 mask pictures turning, at 50% to
// 150%, some additive, some translucent).
void BM_Compose100MovingSprites(benchmark::State& state) {
  ScreenSize = ScreenSizeT{kW, kH};
  enginePtr = nullptr;
  CreateScreenSurfaces();
  GraphicsResetState();
  Randomise(BackgroundSurface);
  struct Motion {
    int32_t vx, vy;
  };
  std::vector<Motion> motion;
  for (int32_t n = 0; n < 80; ++n) {
    const int32_t id = n * 12;
    Surface& s = SpriteTable.surface[id];
    const int32_t mode = n % 4;  // mask, keyed, opaque, translucent
    const int32_t w = 48 + int32_t(rng() % 81), h = 48 + int32_t(rng() % 81);
    s.CreateSurface(mode == 0 ? 2 * w : w, h, 24);
    Randomise(s);
    if (mode == 0) {
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) std::memset(s.dib.Row(y) + 3 * (w + x), DiscMask(x, y, std::min(w, h)), 3);
      }
    }
    s.transMode = mode == 0 ? 1 : mode == 1 ? 0 : 3;
    s.alpha = mode == 3 ? 128 : -1;
    SpriteTable.name[id] = "sprite";
    SpriteTable.x[id] = int32_t(rng() % kW) - 64;
    SpriteTable.y[id] = int32_t(rng() % kH) - 64;
    SpriteTable.visible[id] = 1;
    motion.push_back(Motion{int32_t(rng() % 7) - 3, int32_t(rng() % 7) - 3});
  }
  for (int32_t n = 0; n < 20; ++n) {
    ExtSprite& e = ExtSpriteTable[n * 10];
    e.surface.CreateSurface(128, 64, 24);
    Randomise(e.surface);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) std::memset(e.surface.dib.Row(y) + 3 * (64 + x), DiscMask(x, y, 64), 3);
    }
    e.surface.transMode = 1;
    e.surface.alpha = n % 3 == 2 ? 200 : 255;
    e.additive = n % 5 == 4;
    e.name = "ext";
    e.visible = 1;
    e.centerX = int32_t(rng() % kW);
    e.centerY = int32_t(rng() % kH);
    e.scaleX = e.scaleY = 50 + 5 * n;
    e.angle = int32_t(rng() % 360);
  }
  int64_t frame = 0;
  for (auto _ : state) {
    for (int32_t n = 0; n < 80; ++n) {
      const int32_t id = n * 12;
      SpriteTable.x[id] = (SpriteTable.x[id] + motion[size_t(n)].vx + 64 + kW + 128) % (kW + 128) - 64;
      SpriteTable.y[id] = (SpriteTable.y[id] + motion[size_t(n)].vy + 64 + kH + 128) % (kH + 128) - 64;
    }
    for (int32_t n = 0; n < 20; ++n) {
      ExtSprite& e = ExtSpriteTable[n * 10];
      e.angle = (e.angle + 3) % 360;
      e.centerX = (e.centerX + 2) % kW;
    }
    ComposeRect(nullptr);
    benchmark::ClobberMemory();
    ++frame;
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  for (int32_t n = 0; n < 80; ++n) {
    SpriteTable.surface[n * 12].ResetSurface();
    SpriteTable.name[n * 12].clear();
  }
  for (int32_t n = 0; n < 20; ++n) {
    ExtSpriteTable[n * 10].surface.ResetSurface();
    ExtSpriteTable[n * 10].name.clear();
  }
}
BENCHMARK(BM_Compose100MovingSprites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
