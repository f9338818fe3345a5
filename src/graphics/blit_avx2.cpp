#include "graphics/blit_kernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_X86 1
#endif

namespace velm::blit {

#if VELM_X86

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

#define AVX2 __attribute__((target("avx2")))

// Per-byte weights w: T[s][w] = floor(s * M / 65536) with M = w * 257 + 1,
// which is ceil(w * 65536 / 255) and exact for w < 255 (the constant case
// is AlphaMagicFor). M of 255 wraps to 0, so those bytes come out 0 and are
// filled in afterwards; a byte unpacked against itself is w * 257.
AVX2 inline __m256i MagicLo(__m256i w) { return _mm256_add_epi16(_mm256_unpacklo_epi8(w, w), _mm256_set1_epi16(1)); }
AVX2 inline __m256i MagicHi(__m256i w) { return _mm256_add_epi16(_mm256_unpackhi_epi8(w, w), _mm256_set1_epi16(1)); }

// The products of 32 bytes before the weights 255 are filled in.
AVX2 inline __m256i RawProduct(__m256i s, __m256i w) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), MagicLo(w)),
                             _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), MagicHi(w)));
}

// T[s][w] for 32 bytes, w per byte; `full` marks the bytes where w is 255.
AVX2 inline __m256i Product(__m256i s, __m256i w, __m256i full) {
  return _mm256_blendv_epi8(RawProduct(s, w), s, full);
}
AVX2 inline __m256i Product(__m256i s, __m256i w) {
  return Product(s, w, _mm256_cmpeq_epi8(w, _mm256_set1_epi8(-1)));
}

// T[s][w] + T[d][255 - w], with the bytes where w is 255 (`full`) and 0
// (`none`) marked; never above 255, so the bytes add without carry.
AVX2 inline __m256i Blend(__m256i s, __m256i d, __m256i w, __m256i full, __m256i none) {
  const __m256i zero = _mm256_setzero_si256();
  // The multiplier of 255 - w is (255 - w) * 257 + 1 = 1 - M(w) modulo 65536.
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i wl = MagicLo(w), wh = MagicHi(w);
  const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), wl),
                                      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(one, wl)));
  const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), wh),
                                      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(one, wh)));
  // Weight 255 is s itself, weight 0 is d itself.
  return _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), s, full), d, none);
}
AVX2 inline __m256i Blend(__m256i s, __m256i d, __m256i w) {
  return Blend(s, d, w, _mm256_cmpeq_epi8(w, _mm256_set1_epi8(-1)), _mm256_cmpeq_epi8(w, _mm256_setzero_si256()));
}

AVX2 inline __m256i AlphaMagic(int32_t a) { return _mm256_set1_epi16(int16_t(AlphaMagicFor(a))); }

// T[s][a] for 32 bytes with the magic multiplier of a (1..254).
AVX2 inline __m256i ProductByConstant(__m256i s, __m256i magic) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), magic),
                             _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), magic));
}

// T[s][a] + T[d][255 - a] with both magic multipliers.
AVX2 inline __m256i BlendByConstant(__m256i s, __m256i d, __m256i ms, __m256i md) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), ms),
                                      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(d, zero), md));
  const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), ms),
                                      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(d, zero), md));
  return _mm256_packus_epi16(lo, hi);
}

AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The mask byte of every colour byte: for 16 colour bytes starting at
// 16p, the blue bytes of their pixels lie in the 16 bytes from
// 3 * floor(16p / 3); the pattern depends on p mod 3.
AVX2 inline __m256i MaskWeights(const uint8_t* m, int v) {
  alignas(16) static const int8_t kPattern[3][16] = {
      {0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15},
      {0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15},
      {0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15, 15},
  };
  static const int kStart[6] = {0, 15, 30, 48, 63, 78};
  const int p0 = 2 * v, p1 = 2 * v + 1;
  const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + kStart[p0])),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kPattern[p0 % 3])));
  const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + kStart[p1])),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kPattern[p1 % 3])));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

}  // namespace

AVX2 int32_t AlphaRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, int32_t a) {
  // 0 and 255 are a plain keep and copy; the caller's loop does them.
  if (a <= 0 || a >= 255) return 0;
  const int64_t bytes = int64_t(n) * 3;
  const __m256i ms = AlphaMagic(a), md = AlphaMagic(255 - a);
  // Whole pixels only: 32 of them in three vectors.
  int64_t k = 0;
  for (; k + 96 <= bytes; k += 96) {
    Store(d + k, BlendByConstant(Load(s + k), Load(d + k), ms, md));
    Store(d + k + 32, BlendByConstant(Load(s + k + 32), Load(d + k + 32), ms, md));
    Store(d + k + 64, BlendByConstant(Load(s + k + 64), Load(d + k + 64), ms, md));
  }
  return int32_t(k / 3);
}

namespace {

// `full` and `none` mark the mask bytes 255 and 0.
template <MaskBlend kKind>
AVX2 inline __m256i MaskBlendOne(__m256i sv, __m256i dv, __m256i mw, __m256i full, __m256i none, __m256i factor) {
  if constexpr (kKind == MaskBlend::Plain) {  // T[s][255 - m] + T[d][m]
    return Blend(dv, sv, mw, full, none);
  } else if constexpr (kKind == MaskBlend::Premultiplied) {  // min(255, s + T[d][m])
    return _mm256_adds_epu8(sv, Product(dv, mw, full));
  } else if constexpr (kKind == MaskBlend::Alpha) {  // e = T[255 - m][A]: T[s][e] + T[d][255 - e]
    return Blend(sv, dv, Product(_mm256_xor_si256(mw, _mm256_set1_epi8(-1)), factor));
  } else {  // min(255, T[s][A] + T[d][m]), factor the magic multiplier of A
    return _mm256_adds_epu8(ProductByConstant(sv, factor), Product(dv, mw, full));
  }
}

// A block whose mask is 255 (transparent) or 0 (opaque) throughout, as most
// of a real sprite is: the blend reduces to one of these.
template <MaskBlend kKind>
AVX2 inline __m256i MaskBlendWhole(__m256i sv, __m256i dv, bool transparent, __m256i alpha, __m256i alphaMagic) {
  if constexpr (kKind == MaskBlend::Plain) {
    return transparent ? dv : sv;
  } else if constexpr (kKind == MaskBlend::Premultiplied) {
    return transparent ? _mm256_adds_epu8(sv, dv) : sv;
  } else if constexpr (kKind == MaskBlend::Alpha) {
    return transparent ? dv : Blend(sv, dv, alpha);
  } else {
    return transparent ? _mm256_adds_epu8(ProductByConstant(sv, alphaMagic), dv) : ProductByConstant(sv, alphaMagic);
  }
}

template <MaskBlend kKind>
AVX2 int32_t MaskRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, int32_t a) {
  const __m256i alpha = _mm256_set1_epi8(char(a));
  const __m256i magic = AlphaMagic(std::clamp(a, 0, 254));
  const __m256i factor = kKind == MaskBlend::PremultipliedAlpha ? magic : alpha;
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
  int32_t j = 0;
  for (; j + 32 <= n; j += 32) {
    const int64_t k = int64_t(j) * 3;
    uint8_t* d0 = d + k;
    const uint8_t* s0 = s + k;
    // Cheapest test first, on the mask pixels as they lie: all 255 or all 0
    // in every channel is all of them in blue, the channel that counts.
    const __m256i r0 = Load(m + k), r1 = Load(m + k + 32), r2 = Load(m + k + 64);
    const bool clear =
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(_mm256_and_si256(r0, r1), r2), ones)) == -1;
    const bool solid = !clear && _mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(r0, r1), r2), ones);
    if (clear || solid) {
      if (kKind == MaskBlend::Plain && clear) continue;
      Store(d0, MaskBlendWhole<kKind>(Load(s0), Load(d0), clear, alpha, magic));
      Store(d0 + 32, MaskBlendWhole<kKind>(Load(s0 + 32), Load(d0 + 32), clear, alpha, magic));
      Store(d0 + 64, MaskBlendWhole<kKind>(Load(s0 + 64), Load(d0 + 64), clear, alpha, magic));
      continue;
    }
    const __m256i w0 = MaskWeights(m + k, 0), w1 = MaskWeights(m + k, 1), w2 = MaskWeights(m + k, 2);
    Store(d0, MaskBlendOne<kKind>(Load(s0), Load(d0), w0, _mm256_cmpeq_epi8(w0, ones), _mm256_cmpeq_epi8(w0, zero),
                                  factor));
    Store(d0 + 32, MaskBlendOne<kKind>(Load(s0 + 32), Load(d0 + 32), w1, _mm256_cmpeq_epi8(w1, ones),
                                       _mm256_cmpeq_epi8(w1, zero), factor));
    Store(d0 + 64, MaskBlendOne<kKind>(Load(s0 + 64), Load(d0 + 64), w2, _mm256_cmpeq_epi8(w2, ones),
                                       _mm256_cmpeq_epi8(w2, zero), factor));
  }
  return j;
}

}  // namespace

AVX2 int32_t MaskRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind,
                         int32_t a) {
  // T[s][255] = s: the premultiplied blend without opacity.
  if (kind == MaskBlend::PremultipliedAlpha && a >= 255) kind = MaskBlend::Premultiplied;
  switch (kind) {
    case MaskBlend::Plain: return MaskRows<MaskBlend::Plain>(d, s, m, n, a);
    case MaskBlend::Premultiplied: return MaskRows<MaskBlend::Premultiplied>(d, s, m, n, a);
    case MaskBlend::Alpha: return MaskRows<MaskBlend::Alpha>(d, s, m, n, a);
    default: return MaskRows<MaskBlend::PremultipliedAlpha>(d, s, m, n, a);
  }
}

AVX2 int32_t KeyRowAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t a) {
  // Eight pixels at a time from 32-byte loads: every lane gets four pixels
  // as dwords, compared with the key, and the result goes back to 3 bytes.
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i expand = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i compress = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 3);
  const __m256i keyv = _mm256_set1_epi32(int32_t(key & 0xFFFFFF));
  const bool copy = a < 0 || a >= 255, keep = a == 0;
  const __m256i ms = AlphaMagic(copy || keep ? 1 : a), md = AlphaMagic(copy || keep ? 1 : 255 - a);
  int32_t j = 0;
  // 32 bytes must lie inside the row's 3n bytes.
  for (; j + 11 <= n; j += 8) {
    const int64_t k = int64_t(j) * 3;
    const __m256i sv = Load(s + k), dv = Load(d + k);
    const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(sv, spread), expand);
    const __m256i eq = _mm256_cmpeq_epi32(px, keyv);
    const __m256i isKey = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eq, compress), gather);
    const __m256i drawn = copy ? sv : keep ? dv : BlendByConstant(sv, dv, ms, md);
    const __m256i out = _mm256_blendv_epi8(drawn, dv, isKey);
    // 24 bytes: a store over the next load's bytes would stall it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + k + 16), _mm256_extracti128_si256(out, 1));
  }
  return j;
}

#else

bool CpuHasAvx2() { return false; }
int32_t AlphaRowAvx2(uint8_t*, const uint8_t*, int32_t, int32_t) { return 0; }
int32_t MaskRowAvx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, MaskBlend, int32_t) { return 0; }
int32_t KeyRowAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, int32_t) { return 0; }

#endif

}  // namespace velm::blit
