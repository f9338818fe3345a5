// The BMP reader and the picture decoder (BMP, JPEG and GIF by content)
// over arbitrary bytes. A refused file is a correct outcome; a crash, an
// overrun or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/blit.h"
#include "graphics/bmp.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "platform/picture_codec.h"

using namespace velm;

namespace {

// Reads every pixel the Dib claims, so an inconsistent one shows.
void Touch(const Dib& dib) {
  if (!dib.HasImage()) return;
  if (int64_t(dib.bits.size()) < int64_t(dib.Stride()) * dib.height) __builtin_trap();
  uint8_t bgr[3];
  DibPixelBgr(dib, 0, 0, bgr);
  DibPixelBgr(dib, dib.width - 1, dib.height - 1, bgr);
}

}  // namespace

int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Pictures near the image limit are legal and only slow the search down
// (the unit tests cover the limit itself).
constexpr int64_t kFuzzPixels = int64_t(1) << 22;
constexpr int64_t kFuzzBytes = int64_t(16) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The BMP reader takes any bytes for a header; its claimed size only
  // matters for what is read as a BMP, so JPEG and GIF data always go on.
  bool largeBmpHeader = false;
  if (size >= 26) {
    const int64_t w = Le32(data + 18), h = Le32(data + 22);
    largeBmpHeader = (w < 0 ? -w : w) * (h < 0 ? -h : h) > kFuzzPixels;
  }
  const platform::PictureFormat format = platform::SniffPicture(data, size);
  if (largeBmpHeader && format == platform::PictureFormat::Bmp) return 0;
  // An exact copy, so that a read past the input is caught.
  std::vector<uint8_t> bytes(data, data + size);
  Dib dib;
  if (!largeBmpHeader) {
    LoadDibMemory(dib, bytes.data(), bytes.size());
    Touch(dib);
    Dib converted;
    if (ConvertDibTo24(dib, converted)) Touch(converted);
  }
  Dib picture;
  if (format == platform::PictureFormat::Bmp) {
    DecodeOlePicture(bytes.data(), bytes.size(), picture);
    Touch(picture);
  } else if (format != platform::PictureFormat::Unknown) {
    // The codecs under a smaller limit, then into a bitmap as the loader
    // makes one.
    platform::PictureBits bits;
    const bool ok = format == platform::PictureFormat::Jpeg ? platform::DecodeJpeg(bytes.data(), bytes.size(), kFuzzBytes, bits)
                                                            : platform::DecodeGif(bytes.data(), bytes.size(), kFuzzBytes, bits);
    if (ok && (bits.width <= 0 || bits.height <= 0 ||
               int64_t(bits.bits.size()) < (int64_t(bits.width) * 3 + 3) / 4 * 4 * bits.height)) {
      __builtin_trap();
    }
    if (ok && (!DibFromBgrRows(picture, bits.width, bits.height, std::move(bits.bits)) || !picture.HasImage())) {
      __builtin_trap();
    }
    Touch(picture);
  }
  // Draw whatever loaded onto a small screen.
  Dib& shown = dib.HasImage() ? dib : picture;
  if (shown.HasImage() && shown.width <= 4096 && shown.height <= 4096) {
    Surface src, dst;
    src.dib = std::move(shown);
    src.dc = true;
    src.transMode = size % 6;
    src.cellCount = 1 + int32_t(size % 3);
    dst.CreateSurface(64, 48, 24);
    BlitSprite(src, dst, nullptr, -3, -2);
  }
  return 0;
}
