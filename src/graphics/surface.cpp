/*
 * Makes, copies, fills and writes out the pixel memory behind surfaces. A bitmap's header exists
 * twice, as the struct infoHeader and as bytes in front of the palette in info; MakeDibHeader
 * fills both, and CreateDib and CreateDibFromRows then add the pixels, from zeros or from a
 * handed-over vector. HasImage asks whether info is empty, so the drawing methods test it before
 * they touch Row. A Surface adds the dc flag, which has to be set for FreeSurfaceDC to let the
 * bitmap go.
 */
#include "graphics/surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics/bmp.h"
#include "platform/files.h"

namespace velm {

Surface BackBuffer;
Surface NextImage;
Surface BackgroundSurface;
Surface WorkSurface;

namespace {

// Low byte first, the order BMP files use, whatever the host's own order is: 0x4D42 becomes 0x42,
// 0x4D, the letters "BM".
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Written field by field, so struct padding cannot slip in: nine 4-byte and two 2-byte fields give
// the 40 bytes that MakeDibHeader copies.
void PutInfoHeader(std::vector<uint8_t>& out, const BmpInfoHeader& h) {
  Put32(out, h.size);
  Put32(out, uint32_t(h.width));
  Put32(out, uint32_t(h.height));
  Put16(out, h.planes);
  Put16(out, h.bitCount);
  Put32(out, h.compression);
  Put32(out, h.sizeImage);
  Put32(out, uint32_t(h.xPelsPerMeter));
  Put32(out, uint32_t(h.yPelsPerMeter));
  Put32(out, h.clrUsed);
  Put32(out, h.clrImportant);
}

// The palette index nearest to a colour (fills of 8-bit surfaces).
uint8_t NearestIndex(const Dib& dib, uint8_t b, uint8_t g, uint8_t r) {
  const uint8_t* pal = dib.palette();
  if (!pal) return 0;
  int best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int i = 0; i < dib.paletteSize; ++i) {
    const int db = pal[4 * i] - b, dg = pal[4 * i + 1] - g, dr = pal[4 * i + 2] - r;
    const int32_t d = db * db + dg * dg + dr * dr;
    // Strictly smaller, so of equally near entries the lowest index wins. The largest distance is
    // 3 * 255 * 255 = 195075, well inside 32 bits.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return uint8_t(best);
}

}  // namespace

// infoHeader keeps its old values, so BitCount still tells the former depth afterwards; HasImage
// is the test to use.
void Dib::Free() {
  info.clear();
  info.shrink_to_fit();
  bits.clear();
  bits.shrink_to_fit();
  width = height = imageSize = paletteSize = 0;
}

namespace {

// Everything of CreateDib but the pixels: the size of the rows, or -1 (and
// no bitmap) for sizes the platform would refuse.
int64_t MakeDibHeader(Dib& dib, int32_t w, int32_t h, int32_t bitCount) {
  dib.Free();
  dib.infoHeader = BmpInfoHeader{};
  dib.infoHeader.width = w;
  dib.infoHeader.height = h;
  dib.infoHeader.bitCount = uint16_t(bitCount);
  const int64_t size = DibImageBytes(w, h, bitCount);
  // infoHeader already holds the refused sizes here, but info is empty and width and height are 0,
  // so the Dib counts as having no image.
  if (size < 0) return -1;
  dib.infoHeader.sizeImage = uint32_t(size);
  dib.paletteSize = PaletteSizeFor(bitCount);
  dib.width = w;
  dib.height = h;
  dib.imageSize = int32_t(size);
  // 40 + 4 * 256 = 1064 bytes for 8 bits, 40 for 24 bits. The palette starts as zeros, so an 8-bit
  // bitmap is black until its entries are filled in.
  dib.info.assign(kBmpInfoHeaderBytes + 4 * size_t(dib.paletteSize), 0);
  std::vector<uint8_t> header;
  PutInfoHeader(header, dib.infoHeader);
  std::memcpy(dib.info.data(), header.data(), kBmpInfoHeaderBytes);
  return size;
}

}  // namespace

void Dib::CreateDib(int32_t w, int32_t h, int32_t bitCount) {
  const int64_t size = MakeDibHeader(*this, w, h, bitCount);
  if (size >= 0) bits.assign(size_t(size), 0);
}

// On refusal `rows` has not been moved from, so the caller still has its bytes.
bool Dib::CreateDibFromRows(int32_t w, int32_t h, int32_t bitCount, std::vector<uint8_t>&& rows) {
  const int64_t size = MakeDibHeader(*this, w, h, bitCount);
  if (size < 0 || uint64_t(rows.size()) < uint64_t(size)) {
    Free();
    return false;
  }
  // The size test above means this can only shrink, which needs no new memory.
  rows.resize(size_t(size));
  bits = std::move(rows);
  return true;
}

bool Dib::EncodeDibFile(std::vector<uint8_t>& out) const {
  const int32_t depth = infoHeader.bitCount;
  if (!HasImage() || (depth != 24 && depth != 8)) return false;
  // Worked out anew from infoHeader, since its fields are public and are what the file will state;
  // more rows than bits holds are refused rather than read.
  const int64_t size = DibImageBytes(infoHeader.width, infoHeader.height, depth);
  if (size < 0 || size > int64_t(bits.size())) return false;
  BmpInfoHeader h = infoHeader;
  h.planes = 1;
  h.compression = 0;
  h.clrImportant = 0;
  h.sizeImage = 0;
  uint32_t entries = 0;
  if (depth == 24) {
    h.clrUsed = 0;
  } else {
    // A count of 0 means the full palette in a BMP. The file then keeps the 0 but still carries
    // 256 entries.
    entries = h.clrUsed ? h.clrUsed : 256;
    // The palette holds 256 entries; a larger count would read past it.
    entries = std::min<uint32_t>(entries, uint32_t(paletteSize));
    h.clrUsed = h.clrUsed ? entries : 0;
  }
  // 14 bytes of file header and 40 of info header come first: pixels start at 54 for 24 bits and
  // at 54 + 1024 = 1078 with a full palette.
  const uint32_t offBits = 54 + 4 * entries;
  out.clear();
  out.reserve(offBits + size_t(size));
  Put16(out, 0x4D42);
  Put32(out, offBits + uint32_t(size));
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offBits);
  PutInfoHeader(out, h);
  if (entries) out.insert(out.end(), palette(), palette() + 4 * entries);
  out.insert(out.end(), bits.begin(), bits.begin() + size);
  return true;
}

bool Dib::SaveDibFile(const std::string& path) const {
  std::vector<uint8_t> out;
  // Encoding comes before fopen, because "wb" would already have emptied an existing file when the
  // bitmap is refused.
  if (!EncodeDibFile(out)) return false;
  const std::string p = platform::ForwardSlashes(path);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that it runs even after a failed write; it also flushes, so its own
  // failure counts as a failed save.
  return std::fclose(f) == 0 && ok;
}

// x and y are not checked: the caller has to keep them inside a bitmap that exists.
void DibPixelBgr(const Dib& dib, int32_t x, int32_t y, uint8_t bgr[3]) {
  const uint8_t* row = dib.Row(y);
  const int32_t depth = dib.BitCount();
  if (depth == 24) {
    std::memcpy(bgr, row + 3 * int64_t(x), 3);
    return;
  }
  // Packed depths hold the leftmost pixel in the highest bits: at 4 bits x = 5 is the low half of
  // byte 2, at 1 bit x = 10 is bit 5 of byte 1. Other depths have no palette and end as black
  // below.
  int index = 0;
  if (depth == 8) index = row[x];
  else if (depth == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  else if (depth == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
  const uint8_t* pal = dib.palette();
  if (!pal || index >= dib.paletteSize) {
    bgr[0] = bgr[1] = bgr[2] = 0;
    return;
  }
  std::memcpy(bgr, pal + 4 * index, 3);
}

void Surface::FreeSurfaceDC() {
  if (!dc) return;
  dib.Free();
  dc = false;
  premultiplied = 0;
  name.clear();
}

void Surface::ResetSurface() {
  FreeSurfaceDC();
  cellStep = 1;
  cellCount = 1;
  premultiplied = 0;
  lastFrameTime = 0;
  dc = false;
  alpha = -1;
  transMode = 3;
  cell = 0;
  cellInterval = 0;
  loopMode = 0;
  name.clear();
  cellIntervals.clear();
}

void Surface::CreateSurface(int32_t width, int32_t height, int32_t bitCount) {
  FreeSurfaceDC();
  dc = true;
  dib.CreateDib(width, height, bitCount);
}

bool Surface::LoadSurfaceBmp(const std::string& path) {
  FreeSurfaceDC();
  const bool found = LoadDibFile(dib, path);
  // Set even when the file was not found, so that the next FreeSurfaceDC does its clearing.
  dc = true;
  return found;
}

void Surface::BltIntoSurface(int32_t x, int32_t y, int32_t width, int32_t height,
                             const Surface& source, int32_t sx, int32_t sy) {
  const Dib& s = source.dib;
  if (!dib.HasImage() || !s.HasImage()) return;
  // Clip against both bitmaps, moving both corners together.
  int64_t dx = x, dy = y, sx0 = sx, sy0 = sy, w = width, h = height;
  // A negative start on one side moves the other side by the same amount: a = -10, b = 0, n = 100
  // becomes a = 0, b = 10, n = 90. The 64-bit values keep these sums from overflowing.
  auto clip = [&](int64_t& a, int64_t& b, int64_t& n, int64_t limitA, int64_t limitB) {
    if (a < 0) { b -= a; n += a; a = 0; }
    if (b < 0) { a -= b; n += b; b = 0; }
    n = std::min({n, limitA - a, limitB - b});
  };
  clip(dx, sx0, w, dib.width, s.width);
  clip(dy, sy0, h, dib.height, s.height);
  if (w <= 0 || h <= 0) return;
  const int32_t dDepth = dib.BitCount(), sDepth = s.BitCount();
  for (int64_t r = 0; r < h; ++r) {
    uint8_t* drow = dib.Row(int32_t(dy + r));
    const uint8_t* srow = s.Row(int32_t(sy0 + r));
    if (dDepth == sDepth && (dDepth == 24 || dDepth == 8)) {
      const int64_t bpp = dDepth / 8;
      // Equal depths copy raw bytes, so 8-bit pixels keep their index and take their colour from
      // the destination's palette. memmove allows the two spans to overlap within a row.
      std::memmove(drow + dx * bpp, srow + sx0 * bpp, size_t(w * bpp));
      continue;
    }
    for (int64_t c = 0; c < w; ++c) {
      uint8_t bgr[3];
      DibPixelBgr(s, int32_t(sx0 + c), int32_t(sy0 + r), bgr);
      if (dDepth == 24) std::memcpy(drow + 3 * (dx + c), bgr, 3);
      else if (dDepth == 8) drow[dx + c] = NearestIndex(dib, bgr[0], bgr[1], bgr[2]);
    }
  }
}

void Surface::FillSurfaceRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                              uint32_t colour) {
  name.clear();
  if (!dib.HasImage()) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, dib.width);
  bottom = std::min(bottom, dib.height);
  if (left >= right || top >= bottom) return;
  // A GDI colour has red in its lowest byte: 0x000000FF is pure red.
  const uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
  const int32_t depth = dib.BitCount();
  if (depth == 8) {
    const uint8_t index = NearestIndex(dib, b, g, r);
    for (int32_t y = top; y < bottom; ++y) std::memset(dib.Row(y) + left, index, size_t(right - left));
    return;
  }
  if (depth != 24) return;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = dib.Row(y) + 3 * int64_t(left);
    // Grey has three equal bytes, so the whole span can be set in one call.
    if (r == g && g == b) {
      std::memset(p, r, 3 * size_t(right - left));
      continue;
    }
    for (int32_t x = left; x < right; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

int32_t Surface::SurfaceCellWidth() const {
  if (cellCount < 1) return 0;
  const int32_t w = dib.width / cellCount;
  // CellLeft still steps by the full width: 200 pixels with 2 cells start at 0 and 100, and in
  // mode 1 each is 50 wide.
  return transMode == 1 ? w / 2 : w;
}

int32_t Surface::CellLeft(int32_t c) const {
  return cellCount < 1 ? 0 : c * (dib.width / cellCount);
}

}  // namespace velm
