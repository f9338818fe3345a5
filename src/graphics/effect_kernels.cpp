/*
 * Blends or copies rows of pixels for the cross-fade and the two mask wipes, and widens 24-bit
 * rows to 32-bit window pixels. On x86, all but the soft wipe start with a vector loop that
 * handles whole groups and hands back the index it reached, and a scalar loop finishes the row
 * from there. Elsewhere the scalar loops do the whole row, with the same results. The mask wipe
 * and the soft wipe keep their progress in arrays owned by the caller, so those must survive from
 * one level to the next.
 */
#include "graphics/effect_kernels.h"

#include "graphics/alpha.h"
#include "graphics/blit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_X86 1
#endif

namespace velm::effect {
namespace {

#if VELM_X86

// Enables AVX2 for a single function, so the rest builds for the baseline. A function marked with
// it may run only after blit::CpuHasAvx2() has said yes.
#define AVX2 __attribute__((target("avx2")))

// The cross-fade in 16-bit lanes: the bytes of one parity are the low (or
// high) halves of the lanes, so each lane yields one blended byte with the
// exact multipliers of blit::AlphaMagicFor (a in 1..254).
size_t CrossFadeSse2(uint8_t* w, const uint8_t* n, const uint8_t* o, size_t count, int32_t a, int parity) {
  // The cast to int16_t only satisfies the intrinsic; _mm_mulhi_epu16 reads the multiplier as
  // unsigned, so values above 32767 still work.
  const __m128i ma = _mm_set1_epi16(int16_t(blit::AlphaMagicFor(a)));
  const __m128i mb = _mm_set1_epi16(int16_t(blit::AlphaMagicFor(255 - a)));
  const __m128i low = _mm_set1_epi16(0x00FF);
  size_t i = 0;
  if (parity == 0) {
    for (; i + 16 <= count; i += 16) {
      const __m128i nv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
      const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
      const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
      // The two weights add up to 255 and both products are truncated, so a sum never exceeds 255
      // and cannot carry into the neighbouring byte. With a = 128, next 200 and old 100 give 100 +
      // 49 = 149.
      const __m128i r = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(nv, low), ma),
                                      _mm_mulhi_epu16(_mm_and_si128(ov, low), mb));
      // The odd bytes of the work row are put back unchanged, since this pass owns only the even
      // ones.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_or_si128(_mm_andnot_si128(low, wv), r));
    }
  } else {
    for (; i + 16 <= count; i += 16) {
      const __m128i nv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
      const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
      const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
      // Shifting right brings the odd byte down to 0..255, the range the multipliers expect; the
      // result is shifted back up before it is merged with the kept even bytes.
      const __m128i r = _mm_add_epi16(_mm_mulhi_epu16(_mm_srli_epi16(nv, 8), ma),
                                      _mm_mulhi_epu16(_mm_srli_epi16(ov, 8), mb));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_or_si128(_mm_and_si128(wv, low), _mm_slli_epi16(r, 8)));
    }
  }
  return i;
}

// Same arithmetic as CrossFadeSse2 on 32 bytes a round. Up to 31 bytes are left to the table loop
// in CrossFadeBytes.
AVX2 size_t CrossFadeAvx2(uint8_t* w, const uint8_t* n, const uint8_t* o, size_t count, int32_t a, int parity) {
  const __m256i ma = _mm256_set1_epi16(int16_t(blit::AlphaMagicFor(a)));
  const __m256i mb = _mm256_set1_epi16(int16_t(blit::AlphaMagicFor(255 - a)));
  const __m256i low = _mm256_set1_epi16(0x00FF);
  size_t i = 0;
  if (parity == 0) {
    for (; i + 32 <= count; i += 32) {
      const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
      const __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i));
      const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
      const __m256i r = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(nv, low), ma),
                                         _mm256_mulhi_epu16(_mm256_and_si256(ov, low), mb));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + i), _mm256_or_si256(_mm256_andnot_si256(low, wv), r));
    }
  } else {
    for (; i + 32 <= count; i += 32) {
      const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
      const __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i));
      const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
      const __m256i r = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(nv, 8), ma),
                                         _mm256_mulhi_epu16(_mm256_srli_epi16(ov, 8), mb));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + i),
                          _mm256_or_si256(_mm256_and_si256(wv, low), _mm256_slli_epi16(r, 8)));
    }
  }
  return i;
}

// The first index at or after `i` of a 16-byte group holding a mask value
// <= level, or `count` when no group from `i` on has one; `i` steps by 16.
int32_t NextRevealedGroup(const uint8_t* mask, int32_t i, int32_t count, int32_t level, int& bits) {
  const __m128i lv = _mm_set1_epi8(char(uint8_t(level)));
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    // v <= level exactly where min(v, level) is v.
    bits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, lv), v));
    if (bits) return i;
  }
  // Zero bits tell MaskWipeRow that the whole groups are used up. The index returned is then where
  // the tail of fewer than 16 pixels begins: for 40 pixels it is 32.
  bits = 0;
  return i;
}

// Eight pixels a round: two groups of four, each widened in its lane. The
// upper load reads 4 bytes past the 24 it uses, so the loop keeps them
// inside the row.
AVX2 int32_t BgrToPictureAvx2(uint32_t* dst, const uint8_t* src, int32_t count) {
  // An index of -128 has its top bit set, which makes the shuffle write zero; that gives each
  // pixel its empty top byte. The shuffle works within 128-bit lanes, hence the same pattern
  // twice.
  const __m256i widen = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,  //
                                         0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  int32_t x = 0;
  // A round touches 28 bytes from 3 * x, so it needs ten pixels left though it converts eight.
  // With count 10 it reads bytes 0 to 27 of 30 and leaves two pixels to the caller.
  for (; x + 10 <= count; x += 8) {
    const uint8_t* p = src + 3 * size_t(x);
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_shuffle_epi8(v, widen));
  }
  return x;
}

#endif

// Writing 255 into the mask is what retires the pixel: levels stop at 254, so no later comparison
// can match it. The tiled mask has three bytes per pixel, and only its blue byte is changed.
inline void RevealPixel(uint8_t* back, const uint8_t* next, uint8_t* mask, uint8_t* tiled, int32_t x) {
  back[3 * x] = next[3 * x];
  back[3 * x + 1] = next[3 * x + 1];
  back[3 * x + 2] = next[3 * x + 2];
  mask[x] = 255;
  tiled[3 * x] = 255;
}

}  // namespace

// Works on one parity per call, so a full blend of a row takes two calls, one for each parity. The
// old picture is read separately from the work row, so repeated steps do not build on earlier
// blends.
void CrossFadeBytes(uint8_t* w, const uint8_t* n, const uint8_t* o, size_t count, int32_t a, int parity) {
  parity &= 1;
  // The magic multipliers cover the weights 1..254; T[255][b] is b.
  if (a >= 255 || a <= 0) {
    const uint8_t* from = a >= 255 ? n : o;
    for (size_t i = size_t(parity); i < count; i += 2) w[i] = from[i];
    return;
  }
  size_t i = 0;
#if VELM_X86
  i = blit::CpuHasAvx2() ? CrossFadeAvx2(w, n, o, count, a, parity) : CrossFadeSse2(w, n, o, count, a, parity);
#endif
  // The vector loops stop at an even index, so the parity holds.
  const auto& ta = AlphaTable[size_t(a)];
  const auto& tb = AlphaTable[size_t(255 - a)];
  // Table lookups give the same truncated products as the vector multipliers, so no seam shows
  // where the two loops meet.
  for (i += size_t(parity); i < count; i += 2) w[i] = uint8_t(ta[n[i]] + tb[o[i]]);
}

void BgrToPicture(uint32_t* dst, const uint8_t* src, int32_t count) {
  int32_t x = 0;
#if VELM_X86
  if (blit::CpuHasAvx2()) x = BgrToPictureAvx2(dst, src, count);
#endif
  for (; x < count; ++x) {
    const uint8_t* p = src + 3 * size_t(x);
    // Blue comes first in memory and lands in the low byte: the bytes 0x10, 0x20, 0x30 become
    // 0x00302010.
    dst[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
}

void MaskWipeRow(uint8_t* back, const uint8_t* next, uint8_t* mask, uint8_t* tiled, int32_t count, int32_t level) {
  int32_t x = 0;
#if VELM_X86
  for (;;) {
    int bits = 0;
    x = NextRevealedGroup(mask, x, count, level, bits);
    if (!bits) break;
    // Clearing the lowest set bit each time visits just the matching pixels, so a group with one
    // match costs one copy.
    for (; bits; bits &= bits - 1) RevealPixel(back, next, mask, tiled, x + __builtin_ctz(unsigned(bits)));
    x += 16;
  }
#endif
  for (; x < count; ++x) {
    if (mask[x] <= level) RevealPixel(back, next, mask, tiled, x);
  }
}

// A pixel starts to change once the level passes its mask value and is finished 255 levels later.
// Mask value 100 blends from level 101 to 354 and is copied at 355, so a mask value of 255 needs
// level 510 to finish.
void SoftWipeRow(uint8_t* back, const uint8_t* next, const uint8_t* old, const uint8_t* mask, uint8_t* done,
                 int32_t count, int32_t level) {
  for (int32_t x = 0; x < count; ++x) {
    if (done[x]) continue;
    const int32_t d = level - mask[x];
    // The pixel's turn has not come, so the back row keeps what it shows.
    if (d <= 0) continue;
    uint8_t* p = back + 3 * x;
    const uint8_t* q = next + 3 * x;
    if (d >= 255) {
      p[0] = q[0];
      p[1] = q[1];
      p[2] = q[2];
      done[x] = 1;
      continue;
    }
    const uint8_t* r = old + 3 * x;
    const auto& tOld = AlphaTable[size_t(255 - d)];
    const auto& tNext = AlphaTable[size_t(d)];
    // Blending from the old picture, not from the back row, makes the result depend on the level
    // alone. At d = 51, old 200 and next 100 give 160 + 20 = 180.
    p[0] = uint8_t(tOld[r[0]] + tNext[q[0]]);
    p[1] = uint8_t(tOld[r[1]] + tNext[q[1]]);
    p[2] = uint8_t(tOld[r[2]] + tNext[q[2]]);
  }
}

}  // namespace velm::effect
