// JPEG and GIF decoding from memory (the system's picture loader took
// both by their content). Pure codecs: no backend involved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::platform {

// Bottom-up rows of 24-bit B,G,R, each padded to a multiple of four bytes.
struct PictureBits {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};

enum class PictureFormat { Unknown, Bmp, Jpeg, Gif };
PictureFormat SniffPicture(const uint8_t* data, size_t size);

// False for anything but a JPEG or GIF that decodes, and for a picture
// whose rows would take more than `maxBytes`. A GIF gives its first image
// on its logical screen, transparent and uncovered pixels black.
bool DecodeJpeg(const uint8_t* data, size_t size, int64_t maxBytes, PictureBits& out);
bool DecodeGif(const uint8_t* data, size_t size, int64_t maxBytes, PictureBits& out);

}  // namespace velm::platform
