// pixman blending one x8r8g8b8 frame onto another at constant 50 %: OVER
// through a solid mask, its fastest form of a constant-opacity blend.
#pragma once
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace bench {

inline void PixmanHalfOver(benchmark::State& state, int32_t w, int32_t h, std::mt19937& rng) {
  std::vector<uint32_t> src(size_t(w) * h), dst(size_t(w) * h);
  for (uint32_t& p : src) p = rng() & 0xFFFFFF;
  for (uint32_t& p : dst) p = rng() & 0xFFFFFF;
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, src.data(), w * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, dst.data(), w * 4);
  const pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* m = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(m);
  pixman_image_unref(s);
  pixman_image_unref(d);
}

}  // namespace bench
