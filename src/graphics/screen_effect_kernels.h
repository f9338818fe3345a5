// The inner loops of the flush-out and of the screen filters, shared by
// the effects, composition and their benchmark. Every blend is the
// AlphaTable's T[a][b] = a * b / 255, truncated.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velm::effect {

// One row of a nearest-pixel stretch that brightens as it goes: pixel x of
// `dst` (24-bit) is the pixel at byte offset offsets[x] of `src`, each byte
// plus `add` (0..255) capped at 255. `srcBytes` is how many bytes can be
// read from `src`; every offset plus 3 lies within it.
void StretchBrightenRow(uint8_t* dst, const uint8_t* src, size_t srcBytes, const int32_t* offsets, int32_t count,
                        int32_t add);

// The monochrome tint in place: each pixel's grey (b + g + r) / 3 becomes
// T[blue][grey], T[green][grey], T[red][grey]. The channels are 0..255.
void MonochromeRow(uint8_t* p, int32_t count, int32_t red, int32_t green, int32_t blue);

// Every byte b becomes 255 - b.
void NegateBytes(uint8_t* p, size_t count);

}  // namespace velm::effect
