// The constant-alpha and mask row loops, written once over a vector type.
// Included by one file per instruction set, which defines VELM_SIMD_TARGET
// (the target attribute its functions need) and the traits `I`:
//   V, kBytes                    the vector and its size in bytes
//   Load, Store, Zero, Ones, Set8, Set16
//   UnpackLo8, UnpackHi8, Add16, Sub16, MulHi16, PackUs16 (per 128-bit lane)
//   Eq8, AddsU8, And, Or, Xor, Select(mask, ifSet, ifClear)
//   Patch(raw, mask, v): Select(mask, v, raw) where raw is 0 under mask
//   AllOnes(v), AllZero(v)
//   MaskWeights<v>(m, r): for the colour bytes of vector v (0..2) of a step,
//     the blue mask byte of each byte's pixel; `m` the step's mask bytes,
//     `r` the same loaded as three vectors.
// Everything here has internal linkage, so the two instantiations never mix.
#pragma once
#include <algorithm>
#include <cstdint>

#include "graphics/blit_kernels.h"

#ifndef VELM_SIMD_TARGET
#error "define VELM_SIMD_TARGET before including blit_simd.h"
#endif

namespace velm::blit {
namespace {

// Per-byte weights w: T[s][w] = floor(s * M / 65536) with M = w * 257 + 1,
// which is ceil(w * 65536 / 255) and exact for w < 255 (the constant case
// is AlphaMagicFor). M of 255 wraps to 0, so those bytes come out 0 and are
// filled in afterwards; a byte unpacked against itself is w * 257. The
// blends below come out 0 exactly where they need filling in.
template <class I>
VELM_SIMD_TARGET inline typename I::V MagicLo(typename I::V w) {
  return I::Add16(I::UnpackLo8(w, w), I::Set16(1));
}
template <class I>
VELM_SIMD_TARGET inline typename I::V MagicHi(typename I::V w) {
  return I::Add16(I::UnpackHi8(w, w), I::Set16(1));
}

// T[s][w] for every byte, w per byte; `full` marks the bytes where w is 255.
template <class I>
VELM_SIMD_TARGET inline typename I::V Product(typename I::V s, typename I::V w, typename I::V full) {
  const typename I::V zero = I::Zero();
  const typename I::V raw = I::PackUs16(I::MulHi16(I::UnpackLo8(s, zero), MagicLo<I>(w)),
                                        I::MulHi16(I::UnpackHi8(s, zero), MagicHi<I>(w)));
  return I::Patch(raw, full, s);
}

// T[s][w] + T[d][255 - w], with the bytes where w is 255 (`full`) and 0
// (`none`) marked; never above 255, so the bytes add without carry.
template <class I>
VELM_SIMD_TARGET inline typename I::V Blend(typename I::V s, typename I::V d, typename I::V w, typename I::V full,
                                            typename I::V none) {
  const typename I::V zero = I::Zero();
  // The multiplier of 255 - w is (255 - w) * 257 + 1 = 1 - M(w) modulo 65536.
  const typename I::V one = I::Set16(1);
  const typename I::V wl = MagicLo<I>(w), wh = MagicHi<I>(w);
  const typename I::V lo = I::Add16(I::MulHi16(I::UnpackLo8(s, zero), wl),
                                    I::MulHi16(I::UnpackLo8(d, zero), I::Sub16(one, wl)));
  const typename I::V hi = I::Add16(I::MulHi16(I::UnpackHi8(s, zero), wh),
                                    I::MulHi16(I::UnpackHi8(d, zero), I::Sub16(one, wh)));
  // Weight 255 is s itself, weight 0 is d itself: both sums are 0 there.
  return I::Patch(I::Patch(I::PackUs16(lo, hi), full, s), none, d);
}
template <class I>
VELM_SIMD_TARGET inline typename I::V Blend(typename I::V s, typename I::V d, typename I::V w) {
  return Blend<I>(s, d, w, I::Eq8(w, I::Ones()), I::Eq8(w, I::Zero()));
}

// T[s][a] for every byte with the magic multiplier of a (1..254).
template <class I>
VELM_SIMD_TARGET inline typename I::V ProductByConstant(typename I::V s, typename I::V magic) {
  const typename I::V zero = I::Zero();
  return I::PackUs16(I::MulHi16(I::UnpackLo8(s, zero), magic), I::MulHi16(I::UnpackHi8(s, zero), magic));
}

// T[s][a] + T[d][255 - a] with both magic multipliers.
template <class I>
VELM_SIMD_TARGET inline typename I::V BlendByConstant(typename I::V s, typename I::V d, typename I::V ms,
                                                      typename I::V md) {
  const typename I::V zero = I::Zero();
  const typename I::V lo =
      I::Add16(I::MulHi16(I::UnpackLo8(s, zero), ms), I::MulHi16(I::UnpackLo8(d, zero), md));
  const typename I::V hi =
      I::Add16(I::MulHi16(I::UnpackHi8(s, zero), ms), I::MulHi16(I::UnpackHi8(d, zero), md));
  return I::PackUs16(lo, hi);
}

template <class I>
VELM_SIMD_TARGET inline typename I::V AlphaMagic(int32_t a) {
  return I::Set16(int16_t(AlphaMagicFor(a)));
}

template <class I, int v>
VELM_SIMD_TARGET inline void AlphaVector(uint8_t* d, const uint8_t* s, typename I::V ms, typename I::V md) {
  uint8_t* dv = d + v * I::kBytes;
  I::Store(dv, BlendByConstant<I>(I::Load(s + v * I::kBytes), I::Load(dv), ms, md));
}

template <class I>
VELM_SIMD_TARGET int32_t AlphaRowSimd(uint8_t* d, const uint8_t* s, int32_t n, int32_t a) {
  // 0 and 255 are a plain keep and copy; the caller's loop does them.
  if (a <= 0 || a >= 255) return 0;
  constexpr int64_t kStep = 3 * I::kBytes;  // whole pixels: three vectors
  const int64_t bytes = int64_t(n) * 3;
  const typename I::V ms = AlphaMagic<I>(a), md = AlphaMagic<I>(255 - a);
  int64_t k = 0;
  for (; k + kStep <= bytes; k += kStep) {
    AlphaVector<I, 0>(d + k, s + k, ms, md);
    AlphaVector<I, 1>(d + k, s + k, ms, md);
    AlphaVector<I, 2>(d + k, s + k, ms, md);
  }
  return int32_t(k / 3);
}

// `full` and `none` mark the mask bytes 255 and 0.
template <class I, MaskBlend kKind>
VELM_SIMD_TARGET inline typename I::V MaskBlendOne(typename I::V sv, typename I::V dv, typename I::V mw,
                                                   typename I::V full, typename I::V none, typename I::V factor) {
  if constexpr (kKind == MaskBlend::Plain) {  // T[s][255 - m] + T[d][m]
    return Blend<I>(dv, sv, mw, full, none);
  } else if constexpr (kKind == MaskBlend::Premultiplied) {  // min(255, s + T[d][m])
    return I::AddsU8(sv, Product<I>(dv, mw, full));
  } else if constexpr (kKind == MaskBlend::Alpha) {  // e = T[255 - m][A]: T[s][e] + T[d][255 - e]
    return Blend<I>(sv, dv, Product<I>(I::Xor(mw, I::Ones()), factor, I::Eq8(factor, I::Ones())));
  } else {  // min(255, T[s][A] + T[d][m]), factor the magic multiplier of A
    return I::AddsU8(ProductByConstant<I>(sv, factor), Product<I>(dv, mw, full));
  }
}

// A block whose mask is 255 (transparent) or 0 (opaque) throughout, as most
// of a real sprite is: the blend reduces to one of these.
template <class I, MaskBlend kKind>
VELM_SIMD_TARGET inline typename I::V MaskBlendWhole(typename I::V sv, typename I::V dv, bool transparent,
                                                     typename I::V alpha, typename I::V alphaMagic) {
  if constexpr (kKind == MaskBlend::Plain) {
    return transparent ? dv : sv;
  } else if constexpr (kKind == MaskBlend::Premultiplied) {
    return transparent ? I::AddsU8(sv, dv) : sv;
  } else if constexpr (kKind == MaskBlend::Alpha) {
    return transparent ? dv : Blend<I>(sv, dv, alpha);
  } else {
    return transparent ? I::AddsU8(ProductByConstant<I>(sv, alphaMagic), dv) : ProductByConstant<I>(sv, alphaMagic);
  }
}

template <class I, MaskBlend kKind, int v>
VELM_SIMD_TARGET inline void MaskWholeVector(uint8_t* d, const uint8_t* s, bool clear, typename I::V alpha,
                                             typename I::V magic) {
  uint8_t* dv = d + v * I::kBytes;
  I::Store(dv, MaskBlendWhole<I, kKind>(I::Load(s + v * I::kBytes), I::Load(dv), clear, alpha, magic));
}

template <class I, MaskBlend kKind, int v>
VELM_SIMD_TARGET inline void MaskVector(uint8_t* d, const uint8_t* s, const uint8_t* m, const typename I::V* r,
                                        typename I::V factor) {
  const typename I::V w = I::template MaskWeights<v>(m, r);
  uint8_t* dv = d + v * I::kBytes;
  I::Store(dv, MaskBlendOne<I, kKind>(I::Load(s + v * I::kBytes), I::Load(dv), w, I::Eq8(w, I::Ones()),
                                      I::Eq8(w, I::Zero()), factor));
}

template <class I, MaskBlend kKind>
VELM_SIMD_TARGET int32_t MaskRowsSimd(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, int32_t a) {
  using V = typename I::V;
  constexpr int32_t kPixels = I::kBytes;  // three vectors a step
  const V alpha = I::Set8(int8_t(a));
  const V magic = AlphaMagic<I>(std::clamp(a, 0, 254));
  const V factor = kKind == MaskBlend::PremultipliedAlpha ? magic : alpha;
  int32_t j = 0;
  for (; j + kPixels <= n; j += kPixels) {
    const int64_t k = int64_t(j) * 3;
    uint8_t* d0 = d + k;
    const uint8_t* s0 = s + k;
    // Cheapest test first, on the mask pixels as they lie: all 255 or all 0
    // in every channel is all of them in blue, the channel that counts.
    const V r[3] = {I::Load(m + k), I::Load(m + k + I::kBytes), I::Load(m + k + 2 * I::kBytes)};
    const bool clear = I::AllOnes(I::And(I::And(r[0], r[1]), r[2]));
    const bool solid = !clear && I::AllZero(I::Or(I::Or(r[0], r[1]), r[2]));
    if (clear || solid) {
      if (kKind == MaskBlend::Plain && clear) continue;
      MaskWholeVector<I, kKind, 0>(d0, s0, clear, alpha, magic);
      MaskWholeVector<I, kKind, 1>(d0, s0, clear, alpha, magic);
      MaskWholeVector<I, kKind, 2>(d0, s0, clear, alpha, magic);
      continue;
    }
    MaskVector<I, kKind, 0>(d0, s0, m + k, r, factor);
    MaskVector<I, kKind, 1>(d0, s0, m + k, r, factor);
    MaskVector<I, kKind, 2>(d0, s0, m + k, r, factor);
  }
  return j;
}

template <class I>
VELM_SIMD_TARGET int32_t MaskRowSimd(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, MaskBlend kind,
                                     int32_t a) {
  // T[s][255] = s: the premultiplied blend without opacity.
  if (kind == MaskBlend::PremultipliedAlpha && a >= 255) kind = MaskBlend::Premultiplied;
  switch (kind) {
    case MaskBlend::Plain: return MaskRowsSimd<I, MaskBlend::Plain>(d, s, m, n, a);
    case MaskBlend::Premultiplied: return MaskRowsSimd<I, MaskBlend::Premultiplied>(d, s, m, n, a);
    case MaskBlend::Alpha: return MaskRowsSimd<I, MaskBlend::Alpha>(d, s, m, n, a);
    default: return MaskRowsSimd<I, MaskBlend::PremultipliedAlpha>(d, s, m, n, a);
  }
}

}  // namespace
}  // namespace velm::blit
