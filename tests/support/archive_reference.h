// Plain readers of LZSS members and spb pictures, one bit at a time with an
// explicit ring and visit position, for the tests and fuzzers to hold the
// engine's decoders against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive.h"

namespace velm::test {

// Bits most significant first; past the end `Next` gives -1.
class ReferenceBits {
 public:
  explicit ReferenceBits(std::string_view bytes) : bytes_(bytes) {}
  int Next() {
    if (mask_ == 0) {
      if (at_ >= bytes_.size()) return -1;
      cur_ = uint8_t(bytes_[at_++]);
      mask_ = 0x80;
    }
    int bit = (cur_ & mask_) ? 1 : 0;
    mask_ >>= 1;
    return bit;
  }
  // n bits, or -1 when the bytes end first.
  int32_t Read(int n) {
    int32_t v = 0;
    for (int i = 0; i < n; ++i) {
      int b = Next();
      if (b < 0) return -1;
      v = v << 1 | b;
    }
    return v;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  uint8_t cur_ = 0;
  int mask_ = 0;
};

// The ring as the format describes it: spaces at 0..238, zeros at 239..255,
// written from 239; a decode stops at the first item the bytes cannot
// complete, or after `capacity` bytes.
inline std::string ReferenceLzss(std::string_view packed, size_t capacity = SIZE_MAX) {
  uint8_t ring[256];
  for (int i = 0; i < 256; ++i) ring[i] = i < 239 ? 0x20 : 0;
  unsigned w = 239;
  std::string out;
  ReferenceBits in(packed);
  auto emit = [&](uint8_t b) {
    out.push_back(char(b));
    ring[w] = b;
    w = (w + 1) & 255;
  };
  while (out.size() < capacity) {
    int32_t flag = in.Read(1);
    if (flag < 0) break;
    if (flag == 1) {
      int32_t b = in.Read(8);
      if (b < 0) break;
      emit(uint8_t(b));
      continue;
    }
    int32_t p = in.Read(8);
    if (p < 0) break;
    int32_t c = in.Read(4);
    if (c < 0) break;
    for (int32_t i = 0; i < c + 2 && out.size() < capacity; ++i) emit(ring[(p + i) & 255]);
  }
  return out;
}

// The visit order walked pixel by pixel; bits past the end read as 1.
inline bool ReferenceSpb(std::string_view bytes, DecodedPicture& out) {
  out = DecodedPicture{};
  ReferenceBits in(bytes);
  auto bits = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      int b = in.Next();
      v = v << 1 | uint32_t(b < 0 ? 1 : b);
    }
    return v;
  };
  const int32_t width = int32_t(bits(16)), height = int32_t(bits(16));
  const int64_t stride = (int64_t(width) * 3 + 3) / 4 * 4;
  if (width == 0 || height == 0 || stride * height > kMaxImageBytes) return false;
  out.width = width;
  out.height = height;
  out.bits.assign(size_t(stride * height), 0);
  auto pixel = [&](int32_t x, int32_t r, int p) -> uint8_t& {
    return out.bits[size_t((height - 1 - r) * stride + x * 3 + p)];
  };
  for (int p = 0; p < 3; ++p) {
    uint8_t c = uint8_t(bits(8));
    pixel(0, 0, p) = c;
    int32_t r = 0, x = 1, dir = 1;
    if (x == width) {  // one pixel wide: down the column
      r = 1;
      x = width - 1;
      dir = -1;
    }
    // The end is looked for after each group: one pixel still reads one.
    do {
      const uint32_t k = bits(3);
      int m = 0;
      if (k >= 1 && k <= 6) m = int(k) + 2;
      if (k == 7) m = bits(1) ? 2 : 1;
      for (int i = 0; i < 4; ++i) {
        if (m > 0) {
          uint32_t v = bits(m);
          if (m == 8)
            c = uint8_t(v);
          else if (v & 1)
            c = uint8_t(c + (v + 1) / 2);
          else
            c = uint8_t(c - v / 2);
        }
        if (r < height) pixel(x, r, p) = c;
        x += dir;
        if (x < 0) {
          ++r;
          x = 0;
          dir = 1;
        }
        if (x == width) {
          ++r;
          x = width - 1;
          dir = -1;
        }
      }
    } while (r < height);
  }
  return true;
}

}  // namespace velm::test
