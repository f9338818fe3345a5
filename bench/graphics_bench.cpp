// The sprite renderer and screen composition at 800x600, against pixman
// compositing the same pixels (OVER of a8r8g8b8 onto x8r8g8b8) and a plain
// frame copy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/engine.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "pixman_half_over.h"

namespace {

using namespace velm;

constexpr int32_t kW = 800, kH = 600;

std::mt19937 rng(12345);

void Randomise(Surface& s) {
  for (uint8_t& b : s.dib.bits) b = uint8_t(rng());
}

// Mask bytes spread over 0..255 with runs of fully opaque and transparent,
// as real sprites have.
void RandomMask(Surface& s, int32_t shown) {
  for (int32_t y = 0; y < s.dib.height; ++y) {
    uint8_t* row = s.dib.Row(y);
    for (int32_t x = 0; x < shown; ++x) {
      const uint32_t r = rng() % 4;
      const uint8_t m = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
      std::memset(row + 3 * (shown + x), m, 3);
    }
  }
}

// The mask of a real sprite: an ellipse filling the frame, opaque inside,
// transparent outside, with a soft edge 12 pixels wide.
uint8_t SpriteMask(int32_t x, int32_t y) {
  const double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
  const double edge = (std::sqrt(dx * dx + dy * dy) - 1.0) * (kW / 2.0) / 12.0 + 1.0;
  return uint8_t(std::clamp(edge, 0.0, 1.0) * 255.0);
}

struct Fixture {
  Surface dst, opaque, alpha, keyed, mask, premultiplied, sprite;
  Fixture() {
    ScreenSize = ScreenSizeT{kW, kH};
    dst.CreateSurface(kW, kH, 24);
    Randomise(dst);
    for (Surface* s : {&opaque, &alpha, &keyed}) {
      s->CreateSurface(kW, kH, 24);
      Randomise(*s);
    }
    alpha.alpha = 128;
    // A quarter of the pixels are the key colour (the top-left pixel).
    keyed.transMode = 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; x += 4) std::memset(keyed.dib.Row(y) + 3 * x, 0x5A, 3);
    }
    for (Surface* s : {&mask, &premultiplied}) {
      s->CreateSurface(2 * kW, kH, 24);
      Randomise(*s);
      RandomMask(*s, kW);
      s->transMode = 1;
    }
    premultiplied.premultiplied = 1;
    sprite.CreateSurface(2 * kW, kH, 24);
    Randomise(sprite);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) std::memset(sprite.dib.Row(y) + 3 * (kW + x), SpriteMask(x, y), 3);
    }
    sprite.transMode = 1;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Frames(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void Blit(benchmark::State& state, Surface& src, BlitPath path) {
  SetBlitPath(path);
  for (auto _ : state) {
    BlitSprite(src, F().dst, nullptr, 0, 0);
    benchmark::ClobberMemory();
  }
  SetBlitPath(BlitPath::Fast);
  Frames(state);
}

void BM_BlitSprite_Opaque(benchmark::State& s) { Blit(s, F().opaque, BlitPath::Fast); }
void BM_BlitSprite_Alpha128(benchmark::State& s) { Blit(s, F().alpha, BlitPath::Fast); }
void BM_BlitSprite_KeyColour(benchmark::State& s) { Blit(s, F().keyed, BlitPath::Fast); }
void BM_BlitSprite_Mask(benchmark::State& s) { Blit(s, F().mask, BlitPath::Fast); }
void BM_BlitSprite_MaskPremultiplied(benchmark::State& s) { Blit(s, F().premultiplied, BlitPath::Fast); }
void BM_BlitSprite_MaskSprite(benchmark::State& s) { Blit(s, F().sprite, BlitPath::Fast); }
void BM_BlitSprite_Alpha128_Baseline(benchmark::State& s) { Blit(s, F().alpha, BlitPath::Baseline); }
void BM_BlitSprite_KeyColour_Baseline(benchmark::State& s) { Blit(s, F().keyed, BlitPath::Baseline); }
void BM_BlitSprite_Mask_Baseline(benchmark::State& s) { Blit(s, F().mask, BlitPath::Baseline); }
void BM_BlitSprite_MaskPremultiplied_Baseline(benchmark::State& s) {
  Blit(s, F().premultiplied, BlitPath::Baseline);
}
void BM_BlitSprite_MaskSprite_Baseline(benchmark::State& s) { Blit(s, F().sprite, BlitPath::Baseline); }
void BM_BlitSprite_Alpha128_Plain(benchmark::State& s) { Blit(s, F().alpha, BlitPath::Plain); }
void BM_BlitSprite_KeyColour_Plain(benchmark::State& s) { Blit(s, F().keyed, BlitPath::Plain); }
void BM_BlitSprite_Mask_Plain(benchmark::State& s) { Blit(s, F().mask, BlitPath::Plain); }
BENCHMARK(BM_BlitSprite_Opaque);
BENCHMARK(BM_BlitSprite_Alpha128);
BENCHMARK(BM_BlitSprite_KeyColour);
BENCHMARK(BM_BlitSprite_Mask);
BENCHMARK(BM_BlitSprite_MaskPremultiplied);
BENCHMARK(BM_BlitSprite_MaskSprite);
BENCHMARK(BM_BlitSprite_Alpha128_Baseline);
BENCHMARK(BM_BlitSprite_KeyColour_Baseline);
BENCHMARK(BM_BlitSprite_Mask_Baseline);
BENCHMARK(BM_BlitSprite_MaskPremultiplied_Baseline);
BENCHMARK(BM_BlitSprite_MaskSprite_Baseline);
BENCHMARK(BM_BlitSprite_Alpha128_Plain);
BENCHMARK(BM_BlitSprite_KeyColour_Plain);
BENCHMARK(BM_BlitSprite_Mask_Plain);

// The same number of pixels through pixman: OVER with a per-pixel alpha
// (premultiplied source), the blend a mask sprite does; `alphaAt` gives the
// opacity (255 - mask) of each pixel.
template <typename AlphaAt>
void PixmanOver(benchmark::State& state, AlphaAt alphaAt) {
  std::vector<uint32_t> src(size_t(kW) * kH), dst(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t a = alphaAt(x, y), c = rng();
      auto pre = [a](uint32_t v) { return (v & 0xFF) * a / 255; };
      src[size_t(y) * kW + x] = a << 24 | pre(c >> 16) << 16 | pre(c >> 8) << 8 | pre(c);
    }
  }
  for (uint32_t& p : dst) p = rng();
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  Frames(state);
}

// The opacities of the random mask: a quarter 255, a quarter 0, the rest any.
void ref_PixmanOver(benchmark::State& state) {
  PixmanOver(state, [](int32_t, int32_t) -> uint32_t {
    const uint32_t r = rng() % 4;
    return r == 0 ? 255 : r == 1 ? 0 : rng() % 256;
  });
}
BENCHMARK(ref_PixmanOver);

// The opacities of the sprite mask.
void ref_PixmanOverSprite(benchmark::State& state) {
  PixmanOver(state, [](int32_t x, int32_t y) -> uint32_t { return 255 - SpriteMask(x, y); });
}
BENCHMARK(ref_PixmanOverSprite);

// The fair reference of an alpha-128 sprite: pixman's constant-opacity blend.
void ref_PixmanConstantAlpha(benchmark::State& state) {
  bench::PixmanHalfOver(state, kW, kH, rng);
  Frames(state);
}
BENCHMARK(ref_PixmanConstantAlpha);

// One 24-bit frame copied as a whole.
void ref_FrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kW) * kH * 3, 1), b(size_t(kW) * kH * 3, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  Frames(state);
}
BENCHMARK(ref_FrameMemcpy);

// A full scene: background, three mask standing images and twenty sprites.
void BM_ComposeRect_FullScene(benchmark::State& state) {
  ScreenSize = ScreenSizeT{kW, kH};
  enginePtr = nullptr;
  CreateScreenSurfaces();
  GraphicsResetState();
  SetStandingImageCentres();
  Randomise(BackgroundSurface);
  for (int32_t i = 0; i < 3; ++i) {
    Surface& s = StandingImages.surface[i];
    s.CreateSurface(2 * 300, 500, 24);
    Randomise(s);
    RandomMask(s, 300);
    s.transMode = 1;
    StandingImages.name[i] = "standing";
    StandingImages.x[i] = StandingImages.centreX[i] - 150;
    StandingImages.y[i] = StandingImages.baseline - 500;
  }
  for (int32_t n = 0; n < 20; ++n) {
    Surface& s = SpriteTable.surface[n * 37];
    const int32_t mode = n % 4;  // mask, keyed, opaque, alpha
    const int32_t w = 64 + 16 * n, h = 48 + 8 * n;
    s.CreateSurface(mode == 0 ? 2 * w : w, h, 24);
    Randomise(s);
    if (mode == 0) RandomMask(s, w);
    s.transMode = mode == 0 ? 1 : mode == 1 ? 0 : 3;
    if (mode == 3) s.alpha = 100;
    SpriteTable.name[n * 37] = "sprite";
    SpriteTable.x[n * 37] = int32_t(rng() % (kW - 100)) - 50;
    SpriteTable.y[n * 37] = int32_t(rng() % (kH - 100)) - 50;
    SpriteTable.visible[n * 37] = 1;
  }
  for (auto _ : state) {
    ComposeRect(nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["compositions_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeRect_FullScene);

}  // namespace

BENCHMARK_MAIN();
