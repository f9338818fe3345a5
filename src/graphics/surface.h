// Surfaces and DIBs: every picture the engine holds, from the screen buffers
// to the sprites. Rows are stored bottom-up with a 4-byte stride; a 24-bit
// pixel is B, G, R; an 8-bit pixel indexes a B, G, R, reserved palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// kMaxImageBytes: the one limit of every decoder and every bitmap we make.
#include "archive/archive.h"
#include "platform/picture_size.h"

namespace velm {

struct BmpFileHeader {
  uint16_t type = 0;
  uint32_t size = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t offBits = 0;
};

struct BmpInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

constexpr size_t kBmpFileHeaderBytes = 14;
constexpr size_t kBmpInfoHeaderBytes = 40;

// Bytes of one row: ((bitCount * width + 31) / 32) * 4, in 64 bits.
constexpr int64_t DibStride(int64_t width, int64_t bitCount) {
  return (bitCount * width + 31) / 32 * 4;
}
// Bytes of a bitmap's rows; -1 when a size is not positive or the bitmap
// passes the image limit (a product past 2^63 included).
constexpr int64_t DibImageBytes(int64_t width, int64_t height, int64_t bitCount) {
  return platform::PictureBytes(width, height, bitCount, kMaxImageBytes);
}
// 2, 16 and 256 entries for 1, 4 and 8 bits; none for any other depth.
constexpr int32_t PaletteSizeFor(int32_t bitCount) {
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

// A device-independent bitmap: the headers, the header copy with its
// palette the bitmap was made from (`info`), and the pixels (`bits`).
struct Dib {
  BmpFileHeader fileHeader;
  BmpInfoHeader infoHeader;
  // The header copy (40 bytes) and `paletteSize` entries; empty when the
  // Dib holds no bitmap, which is the sign that it holds no image.
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  int32_t width = 0;
  int32_t height = 0;
  int32_t imageSize = 0;
  int32_t paletteSize = 0;

  bool HasImage() const { return !info.empty(); }
  int32_t BitCount() const { return infoHeader.bitCount; }
  int32_t Stride() const { return int32_t(DibStride(width, infoHeader.bitCount)); }
  // The entries inside `info`, null when the depth has none.
  uint8_t* palette() { return paletteSize > 0 && HasImage() ? info.data() + kBmpInfoHeaderBytes : nullptr; }
  const uint8_t* palette() const {
    return paletteSize > 0 && HasImage() ? info.data() + kBmpInfoHeaderBytes : nullptr;
  }
  // Offset of row r counted from the top.
  int64_t DibRowOffset(int32_t r) const { return int64_t(Stride()) * (height - 1 - r); }
  uint8_t* Row(int32_t r) { return bits.data() + DibRowOffset(r); }
  const uint8_t* Row(int32_t r) const { return bits.data() + DibRowOffset(r); }

  // A black bitmap; sizes that are not positive or exceed the image limit
  // leave the Dib without one (it then draws nothing).
  void CreateDib(int32_t width, int32_t height, int32_t bitCount);
  // CreateDib with `rows` as the pixels, taken without a copy (bytes past
  // the bitmap are dropped); false, leaving no bitmap, when CreateDib would
  // refuse the sizes or the rows are too short.
  bool CreateDibFromRows(int32_t width, int32_t height, int32_t bitCount, std::vector<uint8_t>&& rows);
  void Free();
  // The BMP writer; false when the file cannot be written or the depth is
  // neither 8 nor 24 bits (nobody reports it).
  bool SaveDibFile(const std::string& path) const;
  // The bytes SaveDibFile writes; false when it would refuse.
  bool EncodeDibFile(std::vector<uint8_t>& out) const;
};

// The colour of pixel (x, y) from the top, for 1, 4, 8 and 24 bits.
void DibPixelBgr(const Dib& dib, int32_t x, int32_t y, uint8_t bgr[3]);

class Surface {
 public:
  Surface() = default;  // ConstructSurface

  // The image string (ImageSpec) it was loaded from; empty when none.
  std::string name;
  uint32_t lastFrameTime = 0;
  int32_t cellStep = 1;
  int32_t keyRed = 0, keyGreen = 0, keyBlue = 0;
  int32_t keyIndex = 0;
  // The memory device context: set by CreateSurface and every loader, even
  // when the load left no bitmap.
  bool dc = false;
  Dib dib;
  int32_t premultiplied = 0;
  int32_t transMode = 3;
  int32_t alpha = -1;
  int32_t cell = 0;
  int32_t cellCount = 1;
  int32_t cellInterval = 0;
  // One interval per cell while cellInterval is -1; empty otherwise.
  std::vector<int32_t> cellIntervals;
  int32_t loopMode = 0;

  bool HasImage() const { return dib.HasImage(); }

  // Only with a device context: the bitmap goes, premultiplied and the
  // name are cleared. Transparency, opacity and cells stay.
  void FreeSurfaceDC();
  // FreeSurfaceDC and every default back.
  void ResetSurface();
  void DestroySurface() { ResetSurface(); }
  void CreateSurface(int32_t width, int32_t height, int32_t bitCount);
  // The BMP reader into this surface (image tools); false when the file
  // does not exist.
  bool LoadSurfaceBmp(const std::string& path);
  // A copy of width x height pixels from (sx, sy) of `source` to (x, y),
  // both from the top-left; parts outside either bitmap are left alone.
  // 8-bit pictures become colours in a 24-bit destination.
  void BltIntoSurface(int32_t x, int32_t y, int32_t width, int32_t height, const Surface& source,
                      int32_t sx, int32_t sy);
  // [left, right) x [top, bottom) in a GDI colour 0x00bbggrr; forgets the name.
  void FillSurfaceRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
  int32_t SurfaceCellWidth() const;
  // Source column of cell `c` (full cell width times c).
  int32_t CellLeft(int32_t c) const;
};

// Made at the screen size at every run.
extern Surface BackBuffer;
extern Surface NextImage;
extern Surface BackgroundSurface;
extern Surface WorkSurface;

// 0x00RRGGBB (script colours) to a GDI colour value 0x00BBGGRR.
constexpr uint32_t RgbToGdi(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace velm
