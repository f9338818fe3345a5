// The inner loops of the cross-fade and the two mask wipes, shared by the
// transitions and their benchmark. Every blend is the AlphaTable's
// T[a][b] = a * b / 255, truncated.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velm::effect {

// work := T[a][next] + T[255 - a][old] on the bytes of [0, count) whose
// index has the parity `parity` (0 even, 1 odd); the other bytes keep their
// value. `a` is 0..255.
void CrossFadeBytes(uint8_t* work, const uint8_t* next, const uint8_t* old, size_t count, int32_t a, int parity);

// One row of the mask wipe over `count` pixels: every pixel whose mask
// value (one byte per pixel in `mask`) is at most `level` (0..254) is copied
// from `next` into `back`, and its mask value and the blue byte of the
// tiled mask in `tiled` become 255, so it is never copied again.
void MaskWipeRow(uint8_t* back, const uint8_t* next, uint8_t* mask, uint8_t* tiled, int32_t count, int32_t level);

// One row of the soft mask wipe: pixels not yet `done` with d = level -
// mask value: d >= 255 copies `next` and marks the pixel done; 0 < d < 255
// blends T[255 - d][old] + T[d][next] into `back`.
void SoftWipeRow(uint8_t* back, const uint8_t* next, const uint8_t* old, const uint8_t* mask, uint8_t* done,
                 int32_t count, int32_t level);

// `count` pixels of a 24-bit row (B, G, R) to a row of the window's
// picture (0x00RRGGBB).
void BgrToPicture(uint32_t* dst, const uint8_t* src, int32_t count);

}  // namespace velm::effect
