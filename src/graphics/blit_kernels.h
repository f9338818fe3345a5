// Row loops of the sprite renderer on AVX2 (chosen at run time) and on
// SSE2 (the baseline). Each handles a prefix of the row and returns how many
// pixels it did; the caller finishes the rest with the plain loop.
#pragma once
#include <cstdint>

namespace velm::blit {

bool CpuHasAvx2();

// For a constant weight a in 1..254, floor(s * a / 255) = floor(s * M / 65536)
// with M = ceil(a * 65536 / 255): one multiply instead of three steps.
constexpr uint16_t AlphaMagicFor(int32_t a) { return uint16_t((int64_t(a) * 65536 + 254) / 255); }

// d = T[s][a] + T[d][255 - a] on 3n bytes.
int32_t AlphaRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, int32_t a);

// Mask images: `m` is the mask pixel of s[0] (S columns to the right).
enum class MaskBlend { Plain, Premultiplied, Alpha, PremultipliedAlpha };
int32_t MaskRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind, int32_t a);

// Keyed: pixels equal to key (0x00RRGGBB as B,G,R bytes) keep d; the others
// are copied (a < 0) or blended with a.
int32_t KeyRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t a);

int32_t AlphaRowSse2(uint8_t* d, const uint8_t* s, int32_t n, int32_t a);
int32_t MaskRowSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind, int32_t a);
int32_t KeyRowSse2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t a);

}  // namespace velm::blit
