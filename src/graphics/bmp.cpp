/*
 * Decodes BMP data into a Dib and turns other depths into 24-bit pictures. LoadDibFile gets the
 * bytes and hands them to LoadDibMemory, which reads the headers field by field, checks offsets
 * against the buffer, makes the bitmap and then fills in header, palette and rows in that order.
 * 16- and 32-bit pixels go through one Field per channel and end up as B,G,R; rows of the other
 * depths are copied as stored. Both loaders free the Dib first, so a refused load leaves no
 * earlier picture behind.
 */
#include "graphics/bmp.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace velm {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Built low byte first, so neither the machine's byte order nor p's alignment matters; the caller
// checks the bounds.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutInfoHeader(uint8_t* out, const BmpInfoHeader& h) {
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i)); };
  put32(0, h.size);
  put32(4, uint32_t(h.width));
  put32(8, uint32_t(h.height));
  out[12] = uint8_t(h.planes);
  out[13] = uint8_t(h.planes >> 8);
  out[14] = uint8_t(h.bitCount);
  out[15] = uint8_t(h.bitCount >> 8);
  put32(16, h.compression);
  put32(20, h.sizeImage);
  put32(24, uint32_t(h.xPelsPerMeter));
  put32(28, uint32_t(h.yPelsPerMeter));
  put32(32, h.clrUsed);
  put32(36, h.clrImportant);
}

// One channel of a bit-field pixel scaled to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // shift counts the zeros below the lowest set bit, bits the run of ones from there: 0x03E0 gives
  // 5 and 5. A zero mask must return early, as the first loop would never end on it.
  explicit Field(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) { m >>= 1; ++shift; }
    while (m & 1) { m >>= 1; ++bits; }
  }
  uint8_t Get(uint32_t v) const {
    if (!bits) return 0;
    const uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return uint8_t(c >> (bits - 8));
    // The high bits repeated into the low ones, so that 5-bit 31 becomes 255.
    uint32_t out = c << (8 - bits);
    // A 5-bit 16 starts as 16 << 3 = 128; s goes from 3 to -2, so 16 >> 2 = 4 fills the low bits
    // and gives 132. Narrower fields take more rounds: a 1-bit 1 adds one bit per round until s is
    // 0.
    for (int s = 8 - bits; s > 0;) {
      s -= bits;
      out |= s >= 0 ? c << s : c >> -s;
    }
    return uint8_t(out);
  }
};

}  // namespace

bool DibFromBgrRows(Dib& dib, int32_t width, int32_t height, std::vector<uint8_t>&& bits) {
  // The decoder's rows become the bitmap: a picture near the image limit
  // must not need room for two.
  return dib.CreateDibFromRows(width, height, 24, std::move(bits));
}

bool ConvertDibTo24(const Dib& source, Dib& out) {
  // out is emptied before source is read, so the two must be different objects.
  out.Free();
  if (!source.HasImage()) return false;
  out.CreateDib(source.width, source.height, 24);
  if (!out.HasImage()) return false;
  if (source.BitCount() == 24) {
    out.bits = source.bits;
    return true;
  }
  for (int32_t y = 0; y < source.height; ++y) {
    uint8_t* row = out.Row(y);
    for (int32_t x = 0; x < source.width; ++x) DibPixelBgr(source, x, y, row + 3 * int64_t(x));
  }
  return true;
}

bool LoadDibMemory(Dib& dib, const uint8_t* data, size_t size) {
  dib.Free();
  if (!data || size < kBmpFileHeaderBytes + kBmpInfoHeaderBytes) return false;
  BmpFileHeader fh;
  fh.type = Get16(data);
  fh.size = Get32(data + 2);
  fh.reserved1 = Get16(data + 6);
  fh.reserved2 = Get16(data + 8);
  fh.offBits = Get32(data + 10);
  const uint8_t* ih = data + kBmpFileHeaderBytes;
  BmpInfoHeader h;
  h.size = Get32(ih);
  h.width = int32_t(Get32(ih + 4));
  h.height = int32_t(Get32(ih + 8));
  h.planes = Get16(ih + 12);
  h.bitCount = Get16(ih + 14);
  h.compression = Get32(ih + 16);
  h.sizeImage = Get32(ih + 20);
  h.xPelsPerMeter = int32_t(Get32(ih + 24));
  h.yPelsPerMeter = int32_t(Get32(ih + 28));
  h.clrUsed = Get32(ih + 32);
  h.clrImportant = Get32(ih + 36);

  // Core headers (12 bytes) are not read; longer ones (V4, V5) put the
  // palette behind their own length.
  if (h.size < kBmpInfoHeaderBytes || h.size > size) return false;
  const int32_t depth = h.bitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  // INT32_MIN has no positive counterpart in 32 bits, so the negation below would overflow on it.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  const bool topDown = h.height < 0;
  const int32_t height = topDown ? -h.height : h.height;
  const int32_t width = h.width;

  const bool bitfields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
  if (bitfields && depth != 16 && depth != 32) return false;
  // Headers of 52 bytes and more hold the masks; shorter ones are followed
  // by them.
  const bool masksInside = h.size >= 52;
  // 54 is the 14-byte file header plus the 40 bytes of basic info fields; a longer header keeps
  // its masks there.
  const uint64_t maskAt = masksInside ? 54 : kBmpFileHeaderBytes + uint64_t(h.size);
  uint64_t after = kBmpFileHeaderBytes + uint64_t(h.size);
  if (bitfields && !masksInside) after += h.compression == kBiAlphaBitfields ? 16 : 12;
  if (after > size) return false;
  uint32_t rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  if (depth == 32) { rMask = 0xFF0000; gMask = 0xFF00; bMask = 0xFF; }
  if (bitfields) {
    rMask = Get32(data + maskAt);
    gMask = Get32(data + maskAt + 4);
    bMask = Get32(data + maskAt + 8);
  }

  const int32_t fullPalette = PaletteSizeFor(depth);
  // clrUsed 0 stands for the full palette of the depth. The sum is made in 64 bits so that a huge
  // clrUsed cannot wrap past the size check.
  const uint64_t count = h.clrUsed ? h.clrUsed : uint64_t(fullPalette);
  const uint64_t pixelStart = after + 4 * count;
  if (pixelStart > size) return false;

  if (DibImageBytes(width, height, depth) < 0) return false;
  // The file's stride follows its own depth, since a converted row has another length: at width 3
  // a 16-bit row takes 8 bytes, a 24-bit one 12.
  const int64_t srcStride = DibStride(width, depth);
  // 16- and 32-bit pictures are kept as 24-bit ones.
  const bool convert = depth == 16 || depth == 32;
  const int32_t outDepth = convert ? 24 : depth;
  dib.CreateDib(width, height, outDepth);
  if (!dib.HasImage()) return false;
  dib.fileHeader = fh;
  BmpInfoHeader kept = h;
  // From here the header describes the Dib and no longer the file.
  kept.size = kBmpInfoHeaderBytes;
  kept.height = height;
  kept.bitCount = uint16_t(outDepth);
  if (convert) kept.compression = kBiRgb;
  kept.sizeImage = uint32_t(dib.imageSize);
  kept.clrUsed = uint32_t(std::min<uint64_t>(h.clrUsed, uint64_t(dib.paletteSize)));
  dib.infoHeader = kept;
  PutInfoHeader(dib.info.data(), kept);
  if (dib.paletteSize) {
    // The smaller count keeps the copy inside the Dib's palette. With clrUsed 300 and room for
    // 256, 256 entries are copied, yet the pixels still start 1200 bytes on.
    const size_t entries = size_t(std::min<uint64_t>(count, uint64_t(dib.paletteSize)));
    std::memcpy(dib.palette(), data + after, 4 * entries);
  }

  // Other compressions make the bitmap but read no pixels: it stays black.
  if (h.compression != kBiRgb && !bitfields) return true;

  // Rows a short file lacks stay black.
  const uint8_t* pixels = data + pixelStart;
  const int64_t available = int64_t(size - pixelStart);
  const Field fr(rMask), fg(gMask), fb(bMask);
  for (int32_t r = 0; r < height; ++r) {
    const int64_t from = srcStride * int64_t(r);  // r-th stored row
    if (from >= available) break;
    const int64_t have = std::min<int64_t>(srcStride, available - from);
    const uint8_t* src = pixels + from;
    // Stored rows are bottom-up unless the height was negative.
    const int32_t fromTop = topDown ? r : height - 1 - r;
    uint8_t* dst = dib.Row(fromTop);
    if (!convert) {
      std::memcpy(dst, src, size_t(have));
      continue;
    }
    const int32_t bytesPerPixel = depth / 8;
    // have may include row padding or end inside a pixel. At 16 bits and width 3 a full 8-byte row
    // would give 4 pixels, so width limits it to 3.
    const int64_t n = std::min<int64_t>(width, have / bytesPerPixel);
    for (int64_t x = 0; x < n; ++x) {
      const uint8_t* p = src + x * bytesPerPixel;
      const uint32_t v = depth == 16 ? Get16(p) : Get32(p);
      dst[3 * x] = fb.Get(v);
      dst[3 * x + 1] = fg.Get(v);
      dst[3 * x + 2] = fr.Get(v);
    }
  }
  return true;
}

bool LoadDibFile(Dib& dib, const std::string& path) {
  dib.Free();
  std::string found = platform::FindPath(path);
  if (found.empty() || !platform::FileExists(path)) return false;
  const int64_t length = platform::FileLength(found);
  // Nothing past the largest picture can matter.
  const int64_t want = std::min<int64_t>(std::max<int64_t>(length, 0), kMaxImageBytes + (int64_t(1) << 20));
  std::vector<uint8_t> bytes(size_t(want), 0);
  size_t got = 0;
  if (want > 0 && !platform::ReadFileInto(found, reinterpret_cast<char*>(bytes.data()), size_t(want), got)) return true;
  // Passing got rather than want keeps the parser to bytes really read; an empty file arrives with
  // size 0 and is refused there.
  LoadDibMemory(dib, bytes.data(), got);
  return true;
}

}  // namespace velm
