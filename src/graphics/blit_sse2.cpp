// The sprite renderer's row loops on SSE2, which every x86-64 has: the
// baseline when AVX2 is missing.
#include "graphics/blit_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELM_SIMD_TARGET
#include "graphics/blit_simd.h"
#endif

namespace velm::blit {

#if defined(__SSE2__)

namespace {

// The three vectors of a step, each with its number as a constant.
template <class F>
inline void EachVector(F&& f) {
  f.template operator()<0>();
  f.template operator()<1>();
  f.template operator()<2>();
}

// Byte shifts of the 48 bytes of a step held in three vectors: byte i + c
// (Down) or i - c (Up) moved to byte i of vector k, across the vectors.
template <int c, int k>
__m128i Down(const __m128i* v) {
  if constexpr (k == 2) return _mm_srli_si128(v[k], c);
  else return _mm_or_si128(_mm_srli_si128(v[k], c), _mm_slli_si128(v[k + 1], 16 - c));
}
template <int c, int k>
__m128i Up(const __m128i* v) {
  if constexpr (k == 0) return _mm_slli_si128(v[k], c);
  else return _mm_or_si128(_mm_slli_si128(v[k], c), _mm_srli_si128(v[k - 1], 16 - c));
}

// 0xFF on the blue bytes of vector k of a step.
struct BlueBytes {
  __m128i blue[3];
  BlueBytes() {
    for (int k = 0; k < 3; ++k) {
      alignas(16) uint8_t bytes[16];
      for (int i = 0; i < 16; ++i) bytes[i] = (16 * k + i) % 3 == 0 ? 0xFF : 0;
      blue[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    }
  }
};
const BlueBytes& Places() {
  static const BlueBytes masks;
  return masks;
}

struct Sse2 {
  using V = __m128i;
  static constexpr int kBytes = 16;
  static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Ones() { return _mm_set1_epi8(-1); }
  static V Set8(int8_t v) { return _mm_set1_epi8(v); }
  static V Set16(int16_t v) { return _mm_set1_epi16(v); }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V MulHi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V Eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Select(V mask, V ifSet, V ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
  }
  static V Patch(V raw, V mask, V v) { return _mm_or_si128(raw, _mm_and_si128(mask, v)); }
  static bool AllOnes(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, Ones())) == 0xFFFF; }
  static bool AllZero(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, Zero())) == 0xFFFF; }

  // Each pixel's blue byte, spread to its green and red bytes.
  template <int v>
  static V MaskWeights(const uint8_t*, const V* r) {
    const BlueBytes& places = Places();
    V blue[3];
    if constexpr (v > 0) blue[v - 1] = _mm_and_si128(r[v - 1], places.blue[v - 1]);
    blue[v] = _mm_and_si128(r[v], places.blue[v]);
    return _mm_or_si128(blue[v], _mm_or_si128(Up<1, v>(blue), Up<2, v>(blue)));
  }
};

}  // namespace

int32_t AlphaRowSse2(uint8_t* d, const uint8_t* s, int32_t n, int32_t a) { return AlphaRowSimd<Sse2>(d, s, n, a); }

int32_t MaskRowSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind, int32_t a) {
  return MaskRowSimd<Sse2>(d, s, m, n, kind, a);
}

int32_t KeyRowSse2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t a) {
  const BlueBytes& places = Places();
  // The key's bytes in the places they take in each vector of a step.
  __m128i keys[3];
  for (int k = 0; k < 3; ++k) {
    alignas(16) uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(key >> (8 * ((16 * k + i) % 3)));
    keys[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  const bool copy = a < 0 || a >= 255, keep = a == 0;
  const __m128i ms = AlphaMagic<Sse2>(copy || keep ? 1 : a), md = AlphaMagic<Sse2>(copy || keep ? 1 : 255 - a);
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const int64_t k0 = int64_t(j) * 3;
    __m128i sv[3], dv[3], eq[3], first[3];
    for (int k = 0; k < 3; ++k) {
      sv[k] = Sse2::Load(s + k0 + 16 * k);
      dv[k] = Sse2::Load(d + k0 + 16 * k);
      eq[k] = _mm_cmpeq_epi8(sv[k], keys[k]);
    }
    // A pixel is the key when its three bytes are: found on its blue byte,
    // then spread to its green and red bytes.
    EachVector([&]<int k>() {
      first[k] = _mm_and_si128(_mm_and_si128(eq[k], _mm_and_si128(Down<1, k>(eq), Down<2, k>(eq))), places.blue[k]);
    });
    EachVector([&]<int k>() {
      const __m128i isKey = _mm_or_si128(first[k], _mm_or_si128(Up<1, k>(first), Up<2, k>(first)));
      const __m128i drawn = copy ? sv[k] : keep ? dv[k] : BlendByConstant<Sse2>(sv[k], dv[k], ms, md);
      Sse2::Store(d + k0 + 16 * k, Sse2::Select(isKey, dv[k], drawn));
    });
  }
  return j;
}

#else

int32_t AlphaRowSse2(uint8_t*, const uint8_t*, int32_t, int32_t) { return 0; }
int32_t MaskRowSse2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, MaskBlend, int32_t) { return 0; }
int32_t KeyRowSse2(uint8_t*, const uint8_t*, int32_t, uint32_t, int32_t) { return 0; }

#endif

}  // namespace velm::blit
