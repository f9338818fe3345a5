// One flush-out step and one monochrome filter pass over an 800x600
// screen, without presenting, against pixman doing the same work on the
// same area: a nearest-pixel zoom, a brightening ADD and a blend through a
// 25% mask for the flush-out; a blend through a 50% mask for the filter.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_backend.h"
#include "core/engine.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/screen_effects.h"
#include "graphics/surface.h"
#include "platform/platform.h"

namespace {

using namespace velm;

constexpr int32_t kW = 800, kH = 600;

std::mt19937 rng(4109);

void Passes(benchmark::State& state) {
  state.counters["passes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

bench::BenchBackend backend;
Engine engine;

platform::LResult NoPaint(platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) { return 0; }

void RandomScreens() {
  static bool windowMade = false;
  if (!windowMade) {
    platform::SetBackend(&backend);
    platform::WindowDesc desc;
    desc.proc = NoPaint;
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kW, kH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    engine.window = platform::CreateWindow(desc);
    enginePtr = &engine;
    windowMade = true;
  }
  ScreenSize = ScreenSizeT{kW, kH};
  CreateScreenSurfaces();
  for (Surface* s : {&BackBuffer, &NextImage}) {
    for (uint8_t& b : s->dib.bits) b = uint8_t(rng());
  }
}

// The flush-out's steps i = 4 .. 31 in turn without sleeping: the zoom and
// brightening into WorkSurface, the blend into NextImage and the copy into
// the window's picture; then the white end. Reported per step.
void BM_FlushOutStep(benchmark::State& state) {
  RandomScreens();
  for (auto _ : state) {
    state.PauseTiming();
    for (uint8_t& b : BackBuffer.dib.bits) b = uint8_t(b + 1);
    state.ResumeTiming();
    FlushOutEffect(0);
    benchmark::ClobberMemory();
  }
  state.counters["steps/s"] = benchmark::Counter(28.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(state.iterations()) * 28 * kW * kH);
}
BENCHMARK(BM_FlushOutStep)->Unit(benchmark::kMillisecond);

void BM_MonochromePass(benchmark::State& state) {
  RandomScreens();
  ScreenFilter = ScreenFilterT{};
  ScreenFilter.monocro = 1;
  ScreenFilter.monocroRed = 255;
  ScreenFilter.monocroGreen = 192;
  ScreenFilter.monocroBlue = 128;
  for (auto _ : state) {
    ApplyScreenFilters(NextImage, 0, 0, kW - 1, kH - 1);
    benchmark::ClobberMemory();
  }
  ScreenFilter = ScreenFilterT{};
  Passes(state);
}
BENCHMARK(BM_MonochromePass);

struct PixmanFrames {
  std::vector<uint32_t> back, work, next;
  pixman_image_t *b, *w, *n;
  PixmanFrames() : back(size_t(kW) * kH), work(back.size()), next(back.size()) {
    for (uint32_t& p : back) p = rng() & 0xFFFFFF;
    for (uint32_t& p : next) p = rng() & 0xFFFFFF;
    b = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, back.data(), kW * 4);
    w = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, work.data(), kW * 4);
    n = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, next.data(), kW * 4);
  }
  ~PixmanFrames() {
    pixman_image_unref(b);
    pixman_image_unref(w);
    pixman_image_unref(n);
  }
};

// One step (i = 10): the middle zoomed by nearest pixels into a work frame,
// a solid grey ADDed to it, the work frame blended onto the next one.
// The x8r8g8b8 frames need no copy to be shown, so pixman is spared that.
void ref_PixmanFlushOutStep(benchmark::State& state) {
  PixmanFrames f;
  const int i = 10;
  pixman_transform_t zoom;
  pixman_transform_init_scale(&zoom, pixman_double_to_fixed(3.0 / i), pixman_double_to_fixed(3.0 / i));
  pixman_transform_translate(&zoom, nullptr, pixman_int_to_fixed(kW / 2 - (3 * kW / 2) / i),
                             pixman_int_to_fixed(kH / 2 - (3 * kH / 2) / i));
  pixman_image_set_transform(f.b, &zoom);
  pixman_image_set_filter(f.b, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const uint16_t add = uint16_t(8 * i * 257);
  const pixman_color_t grey{add, add, add, 0xFFFF};
  pixman_image_t* brighten = pixman_image_create_solid_fill(&grey);
  const pixman_color_t quarter{0, 0, 0, 0x4040};
  pixman_image_t* mask = pixman_image_create_solid_fill(&quarter);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, f.b, nullptr, f.w, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_ADD, brighten, nullptr, f.w, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_OVER, f.w, mask, f.n, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(brighten);
  pixman_image_unref(mask);
  state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(ref_PixmanFlushOutStep);

// The filter pass's reference: one blend of the whole frame through a 50% mask.
void ref_PixmanCompose(benchmark::State& state) {
  PixmanFrames f;
  const pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, f.b, mask, f.n, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  Passes(state);
}
BENCHMARK(ref_PixmanCompose);

}  // namespace

BENCHMARK_MAIN();
