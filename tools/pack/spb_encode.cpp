#include <vector>

#include "encoders.h"

namespace velm::pack {
namespace {

// The change from a to b, -128..127.
int Step(uint8_t a, uint8_t b) { return int(int8_t(uint8_t(b - a))); }

// Fields of m < 8 bits reach -(2^(m-1) - 1) .. 2^(m-1); 8 bits set the value.
bool Fits(int d, int m) {
  const int half = 1 << (m - 1);
  return d <= half && d >= -(half - 1);
}

uint32_t Field(int d) { return d > 0 ? uint32_t(2 * d - 1) : uint32_t(-2 * d); }

void EncodePlane(const RgbImage& img, int plane, BitWriter& out) {
  std::vector<uint8_t> order;
  order.reserve(size_t(img.width) * size_t(img.height));
  for (int32_t y = 0; y < img.height; ++y) {
    if (y % 2 == 0) {
      for (int32_t x = y == 0 ? 1 : 0; x < img.width; ++x) order.push_back(img.at(x, y, plane));
    } else {
      for (int32_t x = img.width - 1; x >= 0; --x) order.push_back(img.at(x, y, plane));
    }
  }
  uint8_t c = img.at(0, 0, plane);
  out.Put(c, 8);
  // Readers look for the end after each group, so a single pixel still
  // needs one (all four values surplus).
  for (size_t g = 0; g == 0 || g < order.size(); g += 4) {
    uint8_t v[4];
    for (size_t i = 0; i < 4; ++i) v[i] = g + i < order.size() ? order[g + i] : (i ? v[i - 1] : c);
    int d[4];
    uint8_t prev = c;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
      d[i] = Step(prev, v[i]);
      same = same && d[i] == 0;
      prev = v[i];
    }
    if (same) {
      out.Put(0, 3);
      continue;
    }
    int m = 1;
    for (; m < 8; ++m) {
      if (Fits(d[0], m) && Fits(d[1], m) && Fits(d[2], m) && Fits(d[3], m)) break;
    }
    if (m <= 2) {
      out.Put(7, 3);
      out.Put(uint32_t(m - 1), 1);
    } else {
      out.Put(uint32_t(m - 2), 3);
    }
    for (int i = 0; i < 4; ++i) out.Put(m == 8 ? v[i] : Field(d[i]), m);
    c = v[3];
  }
}

}  // namespace

std::string SpbEncode(const RgbImage& image) {
  BitWriter out;
  out.Put(uint32_t(image.width), 16);
  out.Put(uint32_t(image.height), 16);
  for (int plane = 0; plane < 3; ++plane) EncodePlane(image, plane, out);
  return out.Finish();
}

}  // namespace velm::pack
