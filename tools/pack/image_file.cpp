/*
 * Loads a whole picture file into memory and turns it into an RgbImage, picking the reader by the
 * first two bytes rather than the file name. Both readers check the header and the pixel byte
 * count before they touch the output, so a failed read leaves out unchanged and puts the reason in
 * error. Rows end up top-down and pixels blue first, whatever the source order.
 */
#include "image_file.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace velm::pack {
namespace {

// Little-endian, so it starts from the highest byte: 36 00 00 00 gives 54. Callers must have
// checked the length.
uint32_t LE(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

bool ReadBmp(const std::string& b, RgbImage& out, std::string& error) {
  if (b.size() < 54) return error = "short BMP header", false;
  const uint32_t offBits = LE(b, 10, 4);
  const int32_t width = int32_t(LE(b, 18, 4));
  int32_t height = int32_t(LE(b, 22, 4));
  const uint32_t bpp = LE(b, 28, 2), compression = LE(b, 30, 4);
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (bpp != 24 && bpp != 32) return error = "only 24- and 32-bit BMP files", false;
  if (compression != 0 && !(bpp == 32 && compression == 3)) return error = "compressed BMP", false;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return error = "BMP size out of range", false;
  const size_t bytesPerPixel = bpp / 8;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, a stride of
  // 16.
  const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
  // The offset is tested first so that the subtraction cannot wrap; dividing by the stride avoids
  // a product that could overflow.
  if (offBits > b.size() || (b.size() - offBits) / stride < size_t(height)) return error = "short BMP pixels", false;
  out.width = width;
  out.height = height;
  out.bgr.assign(size_t(width) * size_t(height) * 3, '\0');
  for (int32_t y = 0; y < height; ++y) {
    // With bottom-up storage and a height of 3, output row 0 comes from stored row 2.
    const size_t row = offBits + stride * size_t(topDown ? y : height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      for (int ch = 0; ch < 3; ++ch) out.at(x, y, ch) = uint8_t(b[row + size_t(x) * bytesPerPixel + size_t(ch)]);
    }
  }
  return true;
}

bool ReadPpm(const std::string& b, RgbImage& out, std::string& error) {
  size_t at = 2;
  auto number = [&](long& v) {
    for (;;) {
      while (at < b.size() && std::isspace(uint8_t(b[at]))) ++at;
      if (at < b.size() && b[at] == '#') {
        while (at < b.size() && b[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= b.size() || !std::isdigit(uint8_t(b[at]))) return false;
    // Reading stops once v reaches a million, so it cannot overflow, and a value that large is
    // turned down by the checks below.
    v = 0;
    while (at < b.size() && std::isdigit(uint8_t(b[at])) && v < 1000000) v = v * 10 + (b[at++] - '0');
    return true;
  };
  long w, h, maxval;
  if (!number(w) || !number(h) || !number(maxval) || at >= b.size()) return error = "bad PPM header", false;
  ++at;  // the one blank after maxval
  if (maxval != 255) return error = "only 8-bit PPM files", false;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return error = "PPM size out of range", false;
  if ((b.size() - at) / 3 / size_t(w) < size_t(h)) return error = "short PPM pixels", false;
  out.width = int32_t(w);
  out.height = int32_t(h);
  out.bgr.assign(size_t(w) * size_t(h) * 3, '\0');
  for (int32_t y = 0; y < out.height; ++y) {
    for (int32_t x = 0; x < out.width; ++x) {
      const size_t p = at + (size_t(y) * size_t(w) + size_t(x)) * 3;
      // PPM stores red first, the image blue first.
      out.at(x, y, 0) = uint8_t(b[p + 2]);
      out.at(x, y, 1) = uint8_t(b[p + 1]);
      out.at(x, y, 2) = uint8_t(b[p]);
    }
  }
  return true;
}

}  // namespace

bool ReadImageFile(const std::string& path, RgbImage& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read " + path, false;
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ReadBmp(b, out, error);
  if (b.size() >= 2 && b[0] == 'P' && b[1] == '6') return ReadPpm(b, out, error);
  return error = path + ": not a BMP or binary PPM file", false;
}

}  // namespace velm::pack
