// The rotation, scaling and affine renderers.
//
// Both walk a bounding box of the destination row by row (top row first),
// carrying the source point in 16.16 fixed point, and draw the source pixel
// it falls on through a one-pixel cache. The floating point happens once
// per call, in the order of the formulas; this file is built with
// -ffp-contract=off (CMakeLists.txt) so that no compiler fuses a multiply
// and an add and the steps and start values are the same on every machine.
//
// Instead of testing every pixel of the box, each row first computes, in
// exact integer arithmetic, the run of columns whose source point lies
// inside the picture; the pixels before and after it are exactly those the
// per-pixel test would reject, and they never touch the cache.
// Inside the run the loop is specialised per mode, depth, opacity and
// additive form, and a rule whose result does not depend on the destination
// (a plain copy, keyed or not) goes without the cache, which could only
// give the same colour again.
//
// Two walks have whole rows of one source row, which go through the row
// kernels of the unrotated renderer, whose rules are these:
// angle 0 at 100% (and the identity matrix), where a row is a run of
// consecutive source pixels and the cache never answers; and angle 0 or 180
// at any other scale, where every row reads the same columns, the cache
// answers exactly the pixels whose column repeats the previous one's, and
// those are given their predecessor's colour. Both are exact, not
// approximations: the tests compare every path with a plain per-pixel
// reference.
//
// Fixed-point values are carried in 64 bits. For every input whose values
// fit 32 bits the result is the same; beyond (absurd scales or
// matrices) the steps saturate at the 32-bit range and the start values at
// 2^62 instead of overflowing.
#include "graphics/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/blit_kernels.h"

namespace velm {
namespace {

constexpr int64_t kOne = 65536;
constexpr double kDegree = 0.017453292519943278;

// trunc(v) toward zero, saturated at +-2^62.
int64_t Trunc(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!(v > -kLimit)) return -(int64_t(1) << 62);
  if (v >= kLimit) return int64_t(1) << 62;
  return int64_t(v);
}

// fix(v) = trunc(v x 65536), for a step: saturated at the 32-bit range.
int64_t FixStep(double v) { return std::clamp<int64_t>(Trunc(v * 65536.0), INT32_MIN, INT32_MAX); }

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// [lo, hi): the j of [0, n) with 0 <= v + j * s < lim (lim > 0), exactly.
void InsideRun(int64_t v, int64_t s, int64_t lim, int64_t n, int64_t& lo, int64_t& hi) {
  if (s == 0) {
    const bool in = v >= 0 && v < lim;
    lo = 0;
    hi = in ? n : 0;
    return;
  }
  int64_t first, last;  // inclusive, unbounded
  if (s > 0) {
    first = CeilDiv(-v, s);
    last = FloorDiv(lim - 1 - v, s);
  } else {
    first = CeilDiv(v - (lim - 1), -s);
    last = FloorDiv(v, -s);
  }
  lo = std::max<int64_t>(first, 0);
  hi = std::min<int64_t>(last + 1, n);
}

// The box and the fixed-point walk over it.
struct Walk {
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // columns x0..x1-1, rows y0..y1-1
  int64_t startX = 0, startY = 0;          // the source point of (x0, y0)
  int64_t stepX = 0, stepY = 0;            // per destination pixel
  int64_t rowX = 0, rowY = 0;              // per destination row
  int64_t limX = 0, limY = 0;              // inside: 0 <= X < limX, 0 <= Y < limY
  bool translation = false;                // see IsTranslation
  bool sentinelInside = false;             // see SentinelInside

  // The box of half-extents rx, ry around (cx, cy), inside the destination;
  // false when it is empty.
  bool SetBox(int64_t cx, int64_t cy, int64_t rx, int64_t ry, int64_t extW, int64_t extH) {
    x0 = std::max<int64_t>(0, cx - rx);
    x1 = std::min<int64_t>(extW, cx + rx);
    y0 = std::max<int64_t>(0, cy - ry);
    y1 = std::min<int64_t>(extH, cy + ry);
    return x0 < x1 && y0 < y1;
  }
};

// The source's rows counted from the top and the first column of the cell.
struct Source {
  const uint8_t* top = nullptr;
  int64_t stride = 0;
  int64_t c0 = 0;
  const uint8_t* end = nullptr;  // one past the bitmap's last byte
  const uint8_t* Row(int64_t y) const { return top - y * stride; }
};

inline const uint8_t* Table(int32_t a) { return AlphaTable[size_t(a)].data(); }
inline uint8_t Sat(int v) { return uint8_t(v > 255 ? 255 : v); }

// ---- how one source colour s meets the destination d ----------------------

struct Copy {
  static constexpr bool kReadsDest = false;
  void operator()(const uint8_t* s, uint8_t* d) const {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
};
// T[A][s] + T[255 - A][d]
struct Blend {
  static constexpr bool kReadsDest = true;
  const uint8_t* ta;
  const uint8_t* tb;
  void operator()(const uint8_t* s, uint8_t* d) const {
    d[0] = uint8_t(ta[s[0]] + tb[d[0]]);
    d[1] = uint8_t(ta[s[1]] + tb[d[1]]);
    d[2] = uint8_t(ta[s[2]] + tb[d[2]]);
  }
};
// min(255, d + s)
struct Add {
  static constexpr bool kReadsDest = true;
  void operator()(const uint8_t* s, uint8_t* d) const {
    d[0] = Sat(d[0] + s[0]);
    d[1] = Sat(d[1] + s[1]);
    d[2] = Sat(d[2] + s[2]);
  }
};
// min(255, d + T[A][s])
struct AddBlend {
  static constexpr bool kReadsDest = true;
  const uint8_t* ta;
  void operator()(const uint8_t* s, uint8_t* d) const {
    d[0] = Sat(d[0] + ta[s[0]]);
    d[1] = Sat(d[1] + ta[s[1]]);
    d[2] = Sat(d[2] + ta[s[2]]);
  }
};

// ---- where the colour comes from, and what is a key ------------------------

struct NoKey {
  bool operator()(const uint8_t*, int64_t) const { return false; }
};
struct Key24 {
  uint8_t b, g, r;
  bool operator()(const uint8_t* row, int64_t col) const {
    const uint8_t* p = row + 3 * col;
    return p[0] == b && p[1] == g && p[2] == r;
  }
};
struct Key8 {
  int32_t index;
  bool operator()(const uint8_t* row, int64_t col) const { return row[col] == index; }
};

struct Fetch24 {
  const uint8_t* operator()(const uint8_t* row, int64_t col) const { return row + 3 * col; }
};
struct Fetch8 {
  const uint8_t* palette;
  const uint8_t* operator()(const uint8_t* row, int64_t col) const { return palette + 4 * size_t(row[col]); }
};

// A pixel rule: false when the pixel is skipped (a key), else d is written.
template <class Fetch, class Key, class Op>
struct Rule {
  static constexpr bool kReadsDest = Op::kReadsDest;
  static constexpr bool kKeyed = !std::is_same_v<Key, NoKey>;
  Fetch fetch;
  Key key;
  Op op;
  bool operator()(const uint8_t* row, int64_t col, uint8_t* d) const {
    if (key(row, col)) return false;
    op(fetch(row, col), d);
    return true;
  }
};

// Mask images: m is the blue byte `offset` columns to the right; with
// e = T[255 - m][A] (255 - m when opaque): T[e][s] + T[255 - e][d], or
// additively min(255, d + T[e][s]). At A = 255 these are the opaque
// forms T[m][d] + T[255 - m][s] and min(255, d + T[255 - m][s]) exactly.
template <bool kOpaque, bool kAdditive>
struct MaskRule {
  static constexpr bool kReadsDest = true;
  static constexpr bool kKeyed = false;
  int64_t offset;  // bytes
  const uint8_t* ta;
  bool operator()(const uint8_t* row, int64_t col, uint8_t* d) const {
    const uint8_t* s = row + 3 * col;
    const int m = s[offset];
    // Mask 255: e = 0 whatever A, and both forms leave d as it is.
    if (m == 255) return true;
    // Mask 0 without opacity or addition: e = 255, a copy of s.
    if (kOpaque && !kAdditive && m == 0) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      return true;
    }
    const int e = kOpaque ? 255 - m : ta[255 - m];
    const uint8_t* te = Table(e);
    if (kAdditive) {
      d[0] = Sat(d[0] + te[s[0]]);
      d[1] = Sat(d[1] + te[s[1]]);
      d[2] = Sat(d[2] + te[s[2]]);
    } else {
      const uint8_t* tf = Table(255 - e);
      d[0] = uint8_t(te[s[0]] + tf[d[0]]);
      d[1] = uint8_t(te[s[1]] + tf[d[1]]);
      d[2] = uint8_t(te[s[2]] + tf[d[2]]);
    }
    return true;
  }
};

// ---- the walk ---------------------------------------------------------------

// Every destination pixel of the box whose source point is inside, in
// order, through the cache: the integer source pixel of the last handled
// pixel (9999, 9999 at first) and what was written there or that it was
// skipped. A rule whose result does not depend on the destination writes
// the same thing whether the cache answers or not, so it goes without.
template <bool kCache, class R>
void Visit(const Walk& w, const Source& src, Dib& dst, const R& rule) {
  // Cell-relative columns are compared, so the sentinel is shifted by c0.
  int64_t lastX = 9999 - src.c0, lastY = 9999;
  // The remembered colour is where it was written: every destination pixel
  // is visited once, so nothing writes there again. Null: the remembered
  // pixel was skipped (or nothing is remembered yet: the sentinel writes
  // nothing).
  const uint8_t* remembered = nullptr;
  const int64_t n = w.x1 - w.x0;
  int64_t rx = w.startX, ry = w.startY;
  for (int64_t py = w.y0; py < w.y1; ++py, rx += w.rowX, ry += w.rowY) {
    int64_t lo, hi;
    InsideRun(rx, w.stepX, w.limX, n, lo, hi);
    if (lo >= hi) continue;
    int64_t loY, hiY;
    InsideRun(ry, w.stepY, w.limY, n, loY, hiY);
    lo = std::max(lo, loY);
    hi = std::min(hi, hiY);
    if (lo >= hi) continue;
    uint8_t* d = dst.Row(int32_t(py)) + 3 * (w.x0 + lo);
    int64_t X = rx + lo * w.stepX, Y = ry + lo * w.stepY;
    const int64_t sx = w.stepX, sy = w.stepY;
    for (int64_t j = lo; j < hi; ++j, d += 3, X += sx, Y += sy) {
      const int64_t px = X >> 16, pyy = Y >> 16;
      if constexpr (kCache) {
        if (px == lastX && pyy == lastY) {
          if (remembered) {
            d[0] = remembered[0];
            d[1] = remembered[1];
            d[2] = remembered[2];
          }
          continue;
        }
        lastX = px;
        lastY = pyy;
        remembered = rule(src.Row(pyy), src.c0 + px, d) ? d : nullptr;
      } else {
        rule(src.Row(pyy), src.c0 + px, d);
      }
    }
  }
}

// The row kernels of the unrotated renderer where they compute the same
// rule (the unrotated forms are these with T[a][b] = T[b][a]); each does a
// prefix of the row and says how much.
struct NoKernel {
  int32_t operator()(uint8_t*, const uint8_t*, int32_t) const { return 0; }
};
struct CopyKernel {
  int32_t operator()(uint8_t* d, const uint8_t* s, int32_t n) const {
    std::memcpy(d, s, size_t(n) * 3);
    return n;
  }
};
struct AlphaKernel {
  int32_t a;
  int32_t operator()(uint8_t* d, const uint8_t* s, int32_t n) const { return blit::AlphaRowAvx2(d, s, n, a); }
};
struct KeyKernel {
  uint32_t key;
  int32_t a;  // -1: copy
  int32_t operator()(uint8_t* d, const uint8_t* s, int32_t n) const { return blit::KeyRowAvx2(d, s, n, key, a); }
};
struct MaskKernel {
  int64_t offset;  // bytes
  blit::MaskBlend kind;
  int32_t a;
  int32_t operator()(uint8_t* d, const uint8_t* s, int32_t n) const {
    return blit::MaskRowAvx2(d, s, s + offset, n, kind, a);
  }
};

bool UseKernels() { return CurrentBlitPath() == BlitPath::Fast && blit::CpuHasAvx2(); }

// Angle 0 at 100%: each destination row is a run of consecutive source
// pixels of one source row, and the source rows grow from one destination
// row to the next, so no pixel meets the cache's remembered one (the caller
// makes sure the first cannot be the starting 9999, 9999) and whole runs go
// through the row kernels.
bool IsTranslation(const Walk& w) { return w.stepX == kOne && w.stepY == 0 && w.rowX == 0 && w.rowY == kOne; }
// Whether a pixel of the picture (columns c0.., w wide, h tall) is the
// cache's starting (9999, 9999).
bool SentinelInside(int64_t c0, int64_t w, int64_t h) { return h > 9999 && c0 <= 9999 && 9999 < c0 + w; }

template <class R, class K>
void VisitTranslation(const Walk& w, const Source& src, Dib& dst, const R& rule, const K& kernel) {
  const int64_t n = w.x1 - w.x0;
  int64_t rx = w.startX, ry = w.startY;
  for (int64_t py = w.y0; py < w.y1; ++py, ry += w.rowY) {
    if (ry < 0 || ry >= w.limY) continue;
    int64_t lo, hi;
    InsideRun(rx, w.stepX, w.limX, n, lo, hi);
    if (lo >= hi) continue;
    uint8_t* d = dst.Row(int32_t(py)) + 3 * (w.x0 + lo);
    const uint8_t* row = src.Row(ry >> 16);
    const int64_t col = src.c0 + ((rx + lo * w.stepX) >> 16);
    const int32_t count = int32_t(hi - lo);
    const int32_t done = kernel(d, row + 3 * col, count);
    for (int32_t k = done; k < count; ++k) rule(row, col + k, d + 3 * k);
  }
}

// Angle 0 or 180 at any scale: stepY and rowX are 0, so every destination
// row reads one source row, and every row the same columns (its start X
// never changes). The inside run is the same for each row, and so is the
// list of pixels that meet the cache's remembered source pixel: exactly
// those whose column equals the previous pixel's (the first pixel of a row
// cannot, as long as the run spans two columns: the remembered one is then
// the previous row's last column, not its first). A row is drawn by
// gathering its source pixels (and mask pixels) into a line, once per
// source row, running the row kernel on the line as for an unrotated
// picture, and then giving every pixel that the cache would answer the
// colour its predecessor got (or leaving it, when that pixel was a key).
//
// The gathering goes up to five pixels at a time, as many consecutive ones
// as have their source pixels within five columns (five when enlarged,
// three at half size, one when the picture is reduced to a fifth or less):
// one 16-byte load and one byte shuffle each, the shuffles made once per
// call. A mask pixel is gathered as its blue byte three times, the only
// byte any mask rule reads (the row kernel tests whole mask pixels for 0
// and 255 only to take a shortcut to the same result).
struct ScaledRows {
  // Consecutive pixels of the run from one 16-byte window.
  struct Group {
    int64_t base;        // source byte offset of the window
    int64_t start;       // the first pixel's byte in the line
    uint8_t colour[16];  // line byte start + i <- window byte colour[i]
    uint8_t mask[16];    // the same for the mask line (blue bytes)
  };
  int64_t lo = 0, count = 0;
  std::vector<int64_t> offsets;   // source byte offset of each pixel of the run
  std::vector<int32_t> repeated;  // run pixels whose column is the previous one's
  std::vector<Group> groups;      // every pixel of the run, in order
  int64_t reach = 0;              // bytes read past a row's start by the windows
  std::vector<uint8_t> line;      // the gathered colours, then the gathered mask pixels
};

#if defined(__x86_64__) || defined(__i386__)
#define VELM_ROTATE_X86 1
#define VELM_AVX2 __attribute__((target("avx2")))
VELM_AVX2 void GatherWindows(const uint8_t* row, int64_t maskOffset, const ScaledRows& rows, uint8_t* line,
                             uint8_t* maskLine) {
  // In order: each store's bytes past its pixels are overwritten by the next.
  for (const ScaledRows::Group& group : rows.groups) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + group.base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + group.start),
                     _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.colour))));
  }
  if (!maskLine) return;
  for (const ScaledRows::Group& group : rows.groups) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + group.base + maskOffset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(maskLine + group.start),
                     _mm_shuffle_epi8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.mask))));
  }
}
#endif

// Fills `rows` for the walk; false when the general walk must be used.
bool PlanScaledRows(const Walk& w, const Source& src, ScaledRows& rows) {
  if (w.stepY != 0 || w.rowX != 0) return false;
  int64_t lo, hi;
  InsideRun(w.startX, w.stepX, w.limX, w.x1 - w.x0, lo, hi);
  if (hi - lo < 2) return false;
  rows.lo = lo;
  rows.count = hi - lo;
  rows.offsets.resize(size_t(rows.count));
  rows.repeated.clear();
  int64_t previous = -1;
  for (int64_t k = 0; k < rows.count; ++k) {
    const int64_t col = (w.startX + (lo + k) * w.stepX) >> 16;
    rows.offsets[size_t(k)] = 3 * (src.c0 + col);
    if (col == previous) rows.repeated.push_back(int32_t(k));
    previous = col;
  }
  // One column only: the first pixel of a row would meet the last of the row before.
  if (rows.offsets.front() == rows.offsets.back()) return false;
  // The windows: greedily, up to five pixels within five columns.
  rows.groups.clear();
  rows.reach = 0;
  for (int64_t k = 0; k < rows.count;) {
    const int64_t* o = rows.offsets.data() + k;
    int64_t low = o[0], high = o[0], n = 1;
    while (n < 5 && k + n < rows.count && std::max(high, o[n]) - std::min(low, o[n]) <= 12) {
      low = std::min(low, o[n]);
      high = std::max(high, o[n]);
      ++n;
    }
    ScaledRows::Group group;
    group.base = low;
    group.start = 3 * k;
    std::memset(group.colour, 0x80, 16);
    std::memset(group.mask, 0x80, 16);
    for (int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) {
        group.colour[3 * i + c] = uint8_t(o[i] - low + c);
        group.mask[3 * i + c] = uint8_t(o[i] - low);
      }
    }
    rows.groups.push_back(group);
    rows.reach = std::max(rows.reach, low + 16);
    k += n;
  }
  return true;
}

template <class R, class K>
void VisitScaledRows(const Walk& w, const Source& src, Dib& dst, const R& rule, const K& kernel, ScaledRows& rows) {
  const int64_t count = rows.count;
  // The mask pixels follow the colours in the line.
  constexpr bool mask = requires { rule.offset; };
  int64_t maskOffset = 0;
  if constexpr (mask) maskOffset = rule.offset;
  // The colours, 16 bytes of slack for the last window's store, the mask
  // pixels and their slack.
  const int64_t maskStart = 3 * count + 16;
  rows.line.resize(size_t(mask ? 2 * maskStart : maskStart));
  uint8_t* line = rows.line.data();
  uint8_t* maskLine = mask ? line + maskStart : nullptr;
  const uint8_t* srcEnd = src.end;
  R lineRule = rule;
  K lineKernel = kernel;
  if constexpr (requires { lineRule.offset; }) lineRule.offset = maskStart;
  if constexpr (requires { lineKernel.offset; }) lineKernel.offset = maskStart;
  const int64_t* offsets = rows.offsets.data();
  int64_t gathered = -1;
  int64_t ry = w.startY;
  for (int64_t py = w.y0; py < w.y1; ++py, ry += w.rowY) {
    if (ry < 0 || ry >= w.limY) continue;
    const int64_t sy = ry >> 16;
    if (sy != gathered) {
      const uint8_t* row = src.Row(sy);
      // The windows, unless one would read past the bitmap's end; else pixel by pixel.
      bool done = false;
#if VELM_ROTATE_X86
      if (rows.reach + maskOffset <= srcEnd - row) {
        GatherWindows(row, maskOffset, rows, line, maskLine);
        done = true;
      }
#endif
      for (int64_t k = 0; !done && k < count; ++k) {
        const uint8_t* p = row + offsets[k];
        uint8_t* q = line + 3 * k;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        if (mask) maskLine[3 * k] = maskLine[3 * k + 1] = maskLine[3 * k + 2] = p[maskOffset];
      }
      gathered = sy;
    }
    uint8_t* d = dst.Row(int32_t(py)) + 3 * (w.x0 + rows.lo);
    auto repeat = [d](int32_t k) {
      uint8_t* p = d + 3 * int64_t(k);
      p[0] = p[-3];
      p[1] = p[-2];
      p[2] = p[-1];
    };
    // Without keys, a pixel the cache answers gets the colour its run's
    // first pixel gets from the same source pixel and that pixel's
    // destination: give it that destination first, and the rule makes the
    // colour (also where it leaves the destination as it is).
    if constexpr (R::kReadsDest && !R::kKeyed) {
      for (const int32_t k : rows.repeated) repeat(k);
    }
    const int32_t done = lineKernel(d, line, int32_t(count));
    for (int64_t k = done; k < count; ++k) lineRule(line, k, d + 3 * k);
    // With keys, afterwards: a key pixel leaves its own destination.
    if constexpr (R::kReadsDest && R::kKeyed) {
      for (const int32_t k : rows.repeated) {
        if (!rule.key(line, k)) repeat(k);
      }
    }
  }
}

template <class R, class K = NoKernel>
void Run(const Walk& w, const Source& src, Dib& dst, const R& rule, bool aliased, const K& kernel = K{}) {
  if (w.translation && !aliased) {
    if (UseKernels()) VisitTranslation(w, src, dst, rule, kernel);
    else VisitTranslation(w, src, dst, rule, NoKernel{});
    return;
  }
  if constexpr (!std::is_same_v<K, NoKernel>) {
    if (!aliased && !w.sentinelInside && UseKernels()) {
      thread_local ScaledRows rows;
      if (PlanScaledRows(w, src, rows)) {
        VisitScaledRows(w, src, dst, rule, kernel, rows);
        return;
      }
    }
  }
  // The same bitmap as source and destination: what is read may have been
  // written, so the cache always answers.
  if (R::kReadsDest || aliased) {
    Visit<true>(w, src, dst, rule);
  } else {
    Visit<false>(w, src, dst, rule);
  }
}

// The kernels of a 24-bit rule without addition; none for 8 bits.
template <class Fetch, class Key>
struct Kernels {
  static NoKernel Copy(const Key&) { return {}; }
  static NoKernel Alpha(const Key&, int32_t) { return {}; }
};
template <>
struct Kernels<Fetch24, NoKey> {
  static CopyKernel Copy(const NoKey&) { return {}; }
  static AlphaKernel Alpha(const NoKey&, int32_t a) { return {a}; }
};
template <>
struct Kernels<Fetch24, Key24> {
  static uint32_t Packed(const Key24& k) { return uint32_t(k.b) | uint32_t(k.g) << 8 | uint32_t(k.r) << 16; }
  static KeyKernel Copy(const Key24& k) { return {Packed(k), -1}; }
  static KeyKernel Alpha(const Key24& k, int32_t a) { return {Packed(k), a}; }
};

template <class Fetch, class Key>
void RunOp(const Walk& w, const Source& src, Dib& dst, Fetch fetch, Key key, int32_t a, bool additive,
           bool aliased) {
  if (additive) {
    if (a >= 255) {
      Run(w, src, dst, Rule<Fetch, Key, Add>{fetch, key, Add{}}, aliased);
    } else {
      Run(w, src, dst, Rule<Fetch, Key, AddBlend>{fetch, key, AddBlend{Table(a)}}, aliased);
    }
  } else if (a >= 255) {
    // T[255][s] + T[0][d] = s
    Run(w, src, dst, Rule<Fetch, Key, Copy>{fetch, key, Copy{}}, aliased, Kernels<Fetch, Key>::Copy(key));
  } else {
    Run(w, src, dst, Rule<Fetch, Key, Blend>{fetch, key, Blend{Table(a), Table(255 - a)}}, aliased,
        Kernels<Fetch, Key>::Alpha(key, a));
  }
}

void RunMask(const Walk& w, const Source& src, Dib& dst, int64_t offsetColumns, int32_t a, bool additive,
             bool aliased) {
  const int64_t off = 3 * offsetColumns;
  const uint8_t* ta = Table(a);
  if (a >= 255) {
    if (additive) Run(w, src, dst, MaskRule<true, true>{off, ta}, aliased);
    else Run(w, src, dst, MaskRule<true, false>{off, ta}, aliased, MaskKernel{off, blit::MaskBlend::Plain, -1});
  } else {
    if (additive) Run(w, src, dst, MaskRule<false, true>{off, ta}, aliased);
    else Run(w, src, dst, MaskRule<false, false>{off, ta}, aliased, MaskKernel{off, blit::MaskBlend::Alpha, a});
  }
}

bool Is24(const Dib& d) { return d.HasImage() && d.BitCount() == 24 && d.paletteSize == 0; }
bool Is8(const Dib& d) { return d.HasImage() && d.BitCount() == 8 && d.paletteSize == 256; }

// The destination's extent: its width per cell (halved in mode 1), its
// height; false when it cannot be drawn on.
bool Extent(const Surface& destination, int64_t& width, int64_t& height) {
  const Dib& d = destination.dib;
  if (!d.HasImage() || d.BitCount() != 24 || destination.cellCount < 1) return false;
  width = d.width / destination.cellCount;
  if (destination.transMode == 1) width /= 2;
  height = d.height;
  return width > 0 && height > 0;
}

// -1 (no opacity) and anything below reads as 255, anything above as 255.
int32_t Opacity(int32_t alpha) { return alpha < 0 ? 255 : std::min(alpha, 255); }

int64_t CellOf(const Surface& s) { return std::clamp<int64_t>(s.cell, 0, int64_t(s.cellCount) - 1); }

}  // namespace

void BlitSpriteRotZoom(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t scaleX,
                       int32_t scaleY, int32_t angle, int32_t additive) {
  const Dib& src = source.dib;
  Dib& dst = destination.dib;
  int64_t extW, extH;
  if (!Extent(destination, extW, extH)) return;
  const bool eightBit = Is8(src);
  if (!eightBit && !Is24(src)) return;  // 1- and 4-bit pictures
  if (scaleX == 0 || scaleY == 0 || source.cellCount < 1) return;
  const int32_t mode = source.transMode;
  if (mode == 1 && eightBit) return;

  // Source geometry.
  const int64_t W0 = src.width / source.cellCount;
  const int64_t W = mode == 1 ? W0 / 2 : W0, H = src.height;
  if (W <= 0 || H <= 0) return;
  const int64_t cell = CellOf(source);
  const int64_t c0 = mode == 1 ? cell * W * 2 : cell * W;

  // 1.-2. The angle and the factors.
  const double theta = -double(angle % 360) * kDegree;
  const double sx = 100.0 / double(scaleX), sy = 100.0 / double(scaleY);
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  const double ax = cosT * sx, bx = sinT * sx, ay = -sinT * sy, by = cosT * sy;

  // 3.-4. The radius and the box.
  const double w = double(W * scaleX) * 0.01, h = double(H * scaleY) * 0.01;
  const double radius = std::trunc(0.5 * std::sqrt(w * w + h * h));
  // Any radius beyond 2^40 gives the same box as 2^40.
  const int64_t r = radius > 1099511627776.0 ? int64_t(1) << 40 : int64_t(radius);
  Walk walk;
  if (!walk.SetBox(cx, cy, r, r, extW, extH)) return;

  // 5. Steps and start values.
  walk.stepX = FixStep(ax);
  walk.rowX = FixStep(bx);
  walk.stepY = FixStep(ay);
  walk.rowY = FixStep(by);
  const double dx = double(walk.x0 - cx), dy = double(walk.y0 - cy);
  walk.startX = Trunc((double(W / 2) + dx * ax + dy * bx) * 65536.0);
  walk.startY = Trunc((double(H / 2) + dx * ay + dy * by) * 65536.0);
  walk.limX = W * kOne;
  walk.limY = H * kOne;
  walk.sentinelInside = SentinelInside(c0, W, H);
  walk.translation = IsTranslation(walk) && !walk.sentinelInside;

  // 6. The rows, by the rule of the mode.
  const Source s{src.Row(0), int64_t(src.Stride()), c0, src.bits.data() + src.bits.size()};
  const int32_t a = Opacity(source.alpha);
  const bool add = additive != 0;
  const bool aliased = &src == &dst;
  if (mode == 1) {
    RunMask(walk, s, dst, W, a, add, aliased);
    return;
  }
  const bool keyed = mode == 0 || mode == 2 || mode == 4;
  // The keys of this renderer: the corners of the current cell.
  const int64_t keyCol = mode == 4 ? (cell + 1) * W0 - 1 : c0;
  if (eightBit) {
    const Fetch8 fetch{src.palette()};
    if (keyed) {
      const int32_t index = mode == 2 ? source.keyIndex : src.Row(0)[keyCol];
      RunOp(walk, s, dst, fetch, Key8{index}, a, add, aliased);
    } else {
      RunOp(walk, s, dst, fetch, NoKey{}, a, add, aliased);
    }
  } else if (keyed) {
    Key24 key;
    if (mode == 2) {
      key = Key24{uint8_t(source.keyBlue), uint8_t(source.keyGreen), uint8_t(source.keyRed)};
    } else {
      const uint8_t* p = src.Row(0) + 3 * keyCol;
      key = Key24{p[0], p[1], p[2]};
    }
    RunOp(walk, s, dst, Fetch24{}, key, a, add, aliased);
  } else {
    RunOp(walk, s, dst, Fetch24{}, NoKey{}, a, add, aliased);
  }
}

void BlitSpriteAffine(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t m11, int32_t m12,
                      int32_t m21, int32_t m22) {
  // 1. The determinant; a nearly singular matrix draws nothing.
  const double D = double(int64_t(m11) * m22 - int64_t(m12) * m21) * 1e-6;
  if (std::fabs(D) < 0.001) return;

  // 2. Geometry as for a mask image, then mode 1 for good.
  const Dib& src = source.dib;
  const bool wasMask = source.transMode == 1;
  source.transMode = 1;
  Dib& dst = destination.dib;
  int64_t extW, extH;
  if (!Extent(destination, extW, extH)) return;
  if (!Is24(src) || source.cellCount < 1) return;  // a mask needs 24 bits
  const int64_t W0 = src.width / source.cellCount;
  const int64_t W = wasMask ? W0 / 2 : W0, H = src.height;
  const int64_t cell = CellOf(source);
  const int64_t c0 = cell * W * 2, maskOffset = W0 / 2;
  // A source that was not a mask image yet can put the cell or its mask
  // beyond the bitmap: such columns count as outside the picture.
  const int64_t readable = std::min<int64_t>(W, int64_t(src.width) - c0 - maskOffset);
  if (W <= 0 || H <= 0 || readable <= 0) return;

  // 3. Half-extents and the box.
  const int64_t hx = std::llabs(int64_t(m11) * W / 2000) + std::llabs(int64_t(m12) * H / 2000) + 2;
  const int64_t hy = std::llabs(int64_t(m22) * H / 2000) + std::llabs(int64_t(m21) * W / 2000) + 2;
  Walk walk;
  if (!walk.SetBox(cx, cy, hx, hy, extW, extH)) return;

  // 4. Steps and start values.
  const double k = 1.0 / D * 0.001;
  walk.stepX = FixStep(m22 * k);
  walk.stepY = FixStep(m21 * k);
  walk.rowX = FixStep(m12 * k);
  walk.rowY = FixStep(m11 * k);
  const double dx = double(walk.x0 - cx), dy = double(walk.y0 - cy);
  walk.startX = Trunc((double(W / 2) + m22 * k * dx + m12 * k * dy) * 65536.0);
  walk.startY = Trunc((double(H / 2) + m21 * k * dx + m11 * k * dy) * 65536.0);
  walk.limX = readable * kOne;
  walk.limY = H * kOne;
  walk.sentinelInside = SentinelInside(c0, readable, H);
  walk.translation = IsTranslation(walk) && !walk.sentinelInside;

  // 5.-6. The visit with the mask rule.
  const Source s{src.Row(0), int64_t(src.Stride()), c0, src.bits.data() + src.bits.size()};
  RunMask(walk, s, dst, maskOffset, Opacity(source.alpha), false, &src == &dst);
}

}  // namespace velm
