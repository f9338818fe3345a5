/*
 * Runs the alpha, mask and key rows on 32-byte vectors and returns how many pixels were done,
 * leaving the tail to the caller. Alpha and mask rows are the shared templates instantiated with
 * the traits below; the key row has its own loop, because it compares whole pixels rather than
 * bytes. AVX2 is enabled function by function, so CpuHasAvx2 must have said yes before a row
 * function is called. On other architectures the stubs report no pixels done.
 */
#include "graphics/blit_kernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_X86 1
// The intrinsics inline only into functions with this target, so the shared templates need it too.
#define VELM_SIMD_TARGET __attribute__((target("avx2")))
#include "graphics/blit_simd.h"
#endif

namespace velm::blit {

#if VELM_X86

bool CpuHasAvx2() {
  // The processor is asked once and the answer kept, as this is called for every sprite on the
  // fast path.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

#define AVX2 __attribute__((target("avx2")))

struct Avx2 {
  using V = __m256i;
  static constexpr int kBytes = 32;
  AVX2 static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  AVX2 static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  AVX2 static V Zero() { return _mm256_setzero_si256(); }
  AVX2 static V Ones() { return _mm256_set1_epi8(-1); }
  AVX2 static V Set8(int8_t v) { return _mm256_set1_epi8(v); }
  AVX2 static V Set16(int16_t v) { return _mm256_set1_epi16(v); }
  // Unpacking and packing both stay within their 128-bit lanes, so unpack, multiply and pack again
  // returns the bytes in their original order.
  AVX2 static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  AVX2 static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  // The multiply must be unsigned: multipliers go above 32767.
  AVX2 static V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  AVX2 static V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
  AVX2 static V Eq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  AVX2 static V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
  AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
  AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  AVX2 static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  // blendv takes its second operand where the top bit of the mask byte is set, hence the swapped
  // arguments.
  AVX2 static V Select(V mask, V ifSet, V ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
  AVX2 static V Patch(V raw, V mask, V v) { return _mm256_blendv_epi8(raw, v, mask); }
  AVX2 static bool AllOnes(V v) { return _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Ones())) == -1; }
  AVX2 static bool AllZero(V v) { return _mm256_testz_si256(v, v); }

  // For 16 colour bytes starting at 16p, the blue bytes of their pixels lie
  // in the 16 bytes from 3 * floor(16p / 3); the pattern depends on p mod 3.
  template <int v>
  AVX2 static V MaskWeights(const uint8_t* m, const V*) {
    alignas(16) static const int8_t kPattern[3][16] = {
        {0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15},
        {0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15},
        {0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15, 15},
    };
    // These are 3 * floor(16p / 3) for p = 0..5. For p = 2, byte 32 belongs to pixel 10, whose
    // blue byte is at 30. The last load ends at byte 93, inside the step's 96.
    static const int kStart[6] = {0, 15, 30, 48, 63, 78};
    const int p0 = 2 * v, p1 = 2 * v + 1;
    // The two halves are shuffled separately because each needs its own start and pattern.
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + kStart[p0])),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(kPattern[p0 % 3])));
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + kStart[p1])),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(kPattern[p1 % 3])));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
  }
};

}  // namespace

AVX2 int32_t AlphaRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, int32_t a) {
  return AlphaRowSimd<Avx2>(d, s, n, a);
}

AVX2 int32_t MaskRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind,
                         int32_t a) {
  return MaskRowSimd<Avx2>(d, s, m, n, kind, a);
}

AVX2 int32_t KeyRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t a) {
  // Eight pixels at a time from 32-byte loads: every lane gets four pixels
  // as dwords, compared with the key, and the result goes back to 3 bytes.
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  // After `spread` each lane begins with the 12 bytes of its four pixels. The -1 entries give zero
  // top bytes, which is why the key is masked to 24 bits.
  const __m256i expand = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i compress = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // `compress` leaves 12 mask bytes at the start of each lane; this closes the gap between them,
  // so that the mask lines up with the 24 packed pixel bytes.
  const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 3);
  const __m256i keyv = _mm256_set1_epi32(int32_t(key & 0xFFFFFF));
  // Weights 0 and 255 have no usable 16-bit multiplier, so they become keep and copy; the 1 passed
  // below is then never used.
  const bool copy = a < 0 || a >= 255, keep = a == 0;
  const __m256i ms = AlphaMagic<Avx2>(copy || keep ? 1 : a), md = AlphaMagic<Avx2>(copy || keep ? 1 : 255 - a);
  // Eleven pixels are 33 bytes and ten only 30, so a step of eight needs eleven left. With n = 20
  // the steps at 0 and 8 run, 16 is returned and the caller does four.
  int32_t j = 0;
  // 32 bytes must lie inside the row's 3n bytes.
  for (; j + 11 <= n; j += 8) {
    const int64_t k = int64_t(j) * 3;
    const __m256i sv = Avx2::Load(s + k), dv = Avx2::Load(d + k);
    const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(sv, spread), expand);
    const __m256i eq = _mm256_cmpeq_epi32(px, keyv);
    const __m256i isKey = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eq, compress), gather);
    // All 32 bytes are computed, but only the first 24 are stored; the rest belong to the next
    // step.
    const __m256i drawn = copy ? sv : keep ? dv : BlendByConstant<Avx2>(sv, dv, ms, md);
    const __m256i out = _mm256_blendv_epi8(drawn, dv, isKey);
    // 24 bytes: a store over the next load's bytes would stall it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + k + 16), _mm256_extracti128_si256(out, 1));
  }
  return j;
}

#else

bool CpuHasAvx2() { return false; }
// Zero pixels done makes the caller's plain loop take the whole row.
int32_t AlphaRowAvx2(uint8_t*, const uint8_t*, int32_t, int32_t) { return 0; }
int32_t MaskRowAvx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, MaskBlend, int32_t) { return 0; }
int32_t KeyRowAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, int32_t) { return 0; }

#endif

}  // namespace velm::blit
