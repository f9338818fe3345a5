// One pass of the full-screen 800x600 cross-fade and of the mask wipe,
// without presenting, against pixman cross-fading the same picture (OVER of
// an x8r8g8b8 frame through a solid 50% mask onto another).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/effect_kernels.h"
#include "pixman_half_over.h"

namespace {

using namespace velm;

constexpr int32_t kW = 800, kH = 600;
constexpr size_t kBytes = size_t(kW) * kH * 3;  // 2400-byte rows: no padding

std::mt19937 rng(4107);

std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

void Passes(benchmark::State& state) {
  state.counters["passes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// The levels of a 256 ms fade at one pass per millisecond, alternating the
// byte parity as the transition does.
void BM_CrossFadePass(benchmark::State& state) {
  const std::vector<uint8_t> next = RandomBytes(kBytes), old = RandomBytes(kBytes);
  std::vector<uint8_t> work = old;
  int32_t a = 1;
  int parity = 1;
  for (auto _ : state) {
    effect::CrossFadeBytes(work.data(), next.data(), old.data(), kBytes, a, parity);
    benchmark::ClobberMemory();
    a = a >= 254 ? 1 : a + 1;
    parity ^= 1;
  }
  Passes(state);
}
BENCHMARK(BM_CrossFadePass);

// Both parities, every byte blended once: the same work as pixman's pass.
void BM_CrossFadeBothParities(benchmark::State& state) {
  const std::vector<uint8_t> next = RandomBytes(kBytes), old = RandomBytes(kBytes);
  std::vector<uint8_t> work = old;
  int32_t a = 1;
  for (auto _ : state) {
    effect::CrossFadeBytes(work.data(), next.data(), old.data(), kBytes, a, 0);
    effect::CrossFadeBytes(work.data(), next.data(), old.data(), kBytes, a, 1);
    benchmark::ClobberMemory();
    a = a >= 254 ? 1 : a + 1;
  }
  Passes(state);
}
BENCHMARK(BM_CrossFadeBothParities);

// Every level of a whole wipe in turn over a mask of random values; the
// mask is laid anew (untimed) when a wipe is complete.
void BM_MaskWipePass(benchmark::State& state) {
  const std::vector<uint8_t> next = RandomBytes(kBytes), initial = RandomBytes(size_t(kW) * kH);
  std::vector<uint8_t> back = RandomBytes(kBytes), tiled = RandomBytes(kBytes), mask = initial;
  int32_t level = 1;
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      const size_t row = size_t(y) * kW;
      effect::MaskWipeRow(back.data() + 3 * row, next.data() + 3 * row, mask.data() + row, tiled.data() + 3 * row,
                          kW, level);
    }
    benchmark::ClobberMemory();
    if (++level == 255) {
      state.PauseTiming();
      mask = initial;
      level = 1;
      state.ResumeTiming();
    }
  }
  Passes(state);
}
BENCHMARK(BM_MaskWipePass);

// What showing a full-screen pass adds: the frame into the window's picture.
void BM_ShowFrame(benchmark::State& state) {
  const std::vector<uint8_t> work = RandomBytes(kBytes);
  std::vector<uint32_t> picture(size_t(kW) * kH);
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      effect::BgrToPicture(picture.data() + size_t(y) * kW, work.data() + size_t(y) * kW * 3, kW);
    }
    benchmark::ClobberMemory();
  }
  Passes(state);
}
BENCHMARK(BM_ShowFrame);

// The same picture as a 32-bit frame, cross-faded by pixman at 50%.
void ref_PixmanCrossFade(benchmark::State& state) {
  bench::PixmanHalfOver(state, kW, kH, rng);
  Passes(state);
}
BENCHMARK(ref_PixmanCrossFade);

}  // namespace

BENCHMARK_MAIN();
