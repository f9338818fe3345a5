#include "graphics/screen_effect_kernels.h"

#include <algorithm>

#include "graphics/alpha.h"
#include "graphics/blit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_X86 1
#endif

namespace velm::effect {
namespace {

// floor(s * a / 255) = (s * M) >> 16 for s and a in 0..255, with 32-bit
// lanes so that a = 255 (M = 65536) fits too.
constexpr int32_t ChannelMagic(int32_t a) { return int32_t((int64_t(a) * 65536 + 254) / 255); }
// floor(s / 3) = (s * 43691) >> 17 for every sum of three bytes.
constexpr int32_t kThirdMagic = 43691;
constexpr int kThirdShift = 17;

#if VELM_X86

#define AVX2 __attribute__((target("avx2")))

// Four B, G, R pixels of a 16-byte lane into 32-bit lanes (B, G, R, 0), and back.
AVX2 __m256i WidenMask() {
  return _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,  //
                          0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
}
AVX2 __m256i NarrowMask() {
  return _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128,  //
                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
}

// Eight pixels a round through a gather. The stores write 16 bytes per
// four pixels; the last four bytes of the upper one belong to the next
// round, which writes them again, so the loop stops 10 pixels short.
AVX2 int32_t StretchBrightenAvx2(uint8_t* dst, const uint8_t* src, size_t srcBytes, const int32_t* offsets,
                                 int32_t count, int32_t add) {
  const __m256i narrow = NarrowMask();
  const __m256i addv = _mm256_set1_epi8(char(uint8_t(add)));
  int32_t x = 0;
  for (; x + 10 <= count && size_t(offsets[x + 7]) + 4 <= srcBytes; x += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + x));
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), idx, 1);
    const __m256i out = _mm256_adds_epu8(_mm256_shuffle_epi8(v, narrow), addv);
    uint8_t* q = dst + 3 * size_t(x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 12), _mm256_extracti128_si256(out, 1));
  }
  return x;
}

// In place, with stores of exactly the pixels' bytes: a store reaching into
// the next round's load would stall it.
AVX2 int32_t MonochromeAvx2(uint8_t* p, int32_t count, int32_t red, int32_t green, int32_t blue) {
  const __m256i widen = WidenMask(), narrow = NarrowMask();
  const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
  const __m256i third = _mm256_set1_epi32(kThirdMagic);
  const __m256i mb = _mm256_set1_epi32(ChannelMagic(blue)), mg = _mm256_set1_epi32(ChannelMagic(green)),
                mr = _mm256_set1_epi32(ChannelMagic(red));
  int32_t x = 0;
  for (; x + 10 <= count; x += 8) {
    uint8_t* q = p + 3 * size_t(x);
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 12), reinterpret_cast<const __m128i*>(q));
    const __m256i px = _mm256_shuffle_epi8(v, widen);
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(px, ones8), ones16);
    const __m256i grey = _mm256_srli_epi32(_mm256_mullo_epi32(sum, third), kThirdShift);
    const __m256i b = _mm256_srli_epi32(_mm256_mullo_epi32(grey, mb), 16);
    const __m256i g = _mm256_srli_epi32(_mm256_mullo_epi32(grey, mg), 16);
    const __m256i r = _mm256_srli_epi32(_mm256_mullo_epi32(grey, mr), 16);
    const __m256i out = _mm256_or_si256(b, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(r, 16)));
    const __m256i packed = _mm256_shuffle_epi8(out, narrow);
    const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q), low);
    _mm_storeu_si32(q + 8, _mm_srli_si128(low, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 12), high);
    _mm_storeu_si32(q + 20, _mm_srli_si128(high, 8));
  }
  return x;
}

#endif

}  // namespace

void StretchBrightenRow(uint8_t* dst, const uint8_t* src, size_t srcBytes, const int32_t* offsets, int32_t count,
                        int32_t add) {
  int32_t x = 0;
#if VELM_X86
  if (blit::CpuHasAvx2()) x = StretchBrightenAvx2(dst, src, srcBytes, offsets, count, add);
#endif
  for (; x < count; ++x) {
    const uint8_t* s = src + offsets[x];
    uint8_t* d = dst + 3 * size_t(x);
    for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::min(255, s[k] + add));
  }
}

void MonochromeRow(uint8_t* p, int32_t count, int32_t red, int32_t green, int32_t blue) {
  int32_t x = 0;
#if VELM_X86
  if (blit::CpuHasAvx2()) x = MonochromeAvx2(p, count, red, green, blue);
#endif
  const auto& tb = AlphaTable[size_t(blue)];
  const auto& tg = AlphaTable[size_t(green)];
  const auto& tr = AlphaTable[size_t(red)];
  for (; x < count; ++x) {
    uint8_t* q = p + 3 * size_t(x);
    const int grey = (q[0] + q[1] + q[2]) / 3;
    q[0] = tb[size_t(grey)];
    q[1] = tg[size_t(grey)];
    q[2] = tr[size_t(grey)];
  }
}

void NegateBytes(uint8_t* p, size_t count) {
  for (size_t k = 0; k < count; ++k) p[k] = uint8_t(255 - p[k]);
}

}  // namespace velm::effect
