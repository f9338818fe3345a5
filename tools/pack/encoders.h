// Encoders for the engine's archive formats: LZSS members and spb pictures.
// Tools and tests only; the engine itself only reads these formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::pack {

// Bits most significant first, as both formats read them.
class BitWriter {
 public:
  // The low `bits` bits of `value` (0..32 bits).
  void Put(uint32_t value, int bits);
  // A hand-written bit string: '0' and '1', anything else is ignored
  // ("1 01000001" is a literal 'A').
  void PutString(std::string_view zerosAndOnes);
  size_t bitCount() const { return bytes_.size() * 8 + size_t(pending_); }
  // The bytes, the last one padded with `padBit`.
  std::string Finish(int padBit = 0) const;

 private:
  std::string bytes_;
  uint32_t acc_ = 0;
  int pending_ = 0;
};

struct LzssOptions {
  bool literalsOnly = false;
  // Matches may copy the ring's initial spaces (never its 17 zero bytes,
  // which older readers did not clear between members).
  bool useInitialSpaces = true;
  // Candidates looked at per position (the window is 256 bytes).
  int maxChain = 256;
};
// Greedy longest matches of 2..17 bytes.
std::string LzssEncode(std::string_view data, const LzssOptions& options = {});

// Top-down rows of B, G, R, three bytes per pixel, no padding.
struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::string bgr;
  uint8_t& at(int32_t x, int32_t y, int channel) {
    return reinterpret_cast<uint8_t&>(bgr[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]);
  }
  uint8_t at(int32_t x, int32_t y, int channel) const {
    return uint8_t(bgr[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]);
  }
};
// The smallest field width for every group of four; width and height are
// 1..65535. Pictures one pixel wide are coded down their column; a 1 x 1
// picture has one empty group per plane.
std::string SpbEncode(const RgbImage& image);

}  // namespace velm::pack
