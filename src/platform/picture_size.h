// The one size check of every decoder and every bitmap. Sizes come from
// outside data: a row's bytes times a height can pass 2^63, so each factor
// is bounded before it is multiplied, in unsigned 64 bits.
#pragma once
#include <cstdint>

namespace velm::platform {

// Bytes of `height` rows of `width` pixels of `bitCount` bits (1..32), each
// row padded to a multiple of four bytes; -1 when a size is not positive or
// the rows would take more than `limit` bytes.
constexpr int64_t PictureBytes(int64_t width, int64_t height, int64_t bitCount, int64_t limit) {
  if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32 || limit <= 0) return -1;
  const uint64_t w = uint64_t(width), h = uint64_t(height), bits = uint64_t(bitCount);
  if (w > (UINT64_MAX - 31) / bits) return -1;
  const uint64_t stride = (bits * w + 31) / 32 * 4;
  if (stride > uint64_t(limit) || h > uint64_t(limit) / stride) return -1;
  return int64_t(stride * h);
}

}  // namespace velm::platform
