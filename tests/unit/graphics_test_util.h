// Small pictures for the graphics tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "graphics/graphics.h"
#include "graphics/surface.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "test_backend.h"

namespace velm::test {

using Bgr = std::array<uint8_t, 3>;

// A window procedure that paints BackBuffer and does nothing else.
inline platform::LResult PaintBackBufferProc(platform::WindowHandle w, uint32_t message, platform::WParam,
                                             platform::LParam) {
  // Any other message is answered with 0, without default handling.
  if (message == platform::WM_PAINT) {
    platform::BeginPaint(w);
    PaintBackBuffer(platform::GetWindowPicture(w));
    platform::EndPaint(w);
  }
  return 0;
}

// Works on 24-bit surfaces only, at three bytes per pixel, and checks no range: x and y must lie
// inside the image. Row 0 is the top.
inline Bgr PixelAt(const Surface& s, int32_t x, int32_t y) {
  const uint8_t* p = s.dib.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}
// Has the same preconditions as PixelAt.
inline void SetPixel(Surface& s, int32_t x, int32_t y, Bgr c) {
  uint8_t* p = s.dib.Row(y) + 3 * x;
  p[0] = c[0];
  p[1] = c[1];
  p[2] = c[2];
}
inline void FillBgr(Surface& s, Bgr c) {
  for (int32_t y = 0; y < s.dib.height; ++y) {
    for (int32_t x = 0; x < s.dib.width; ++x) SetPixel(s, x, y, c);
  }
}
inline void Make24(Surface& s, int32_t w, int32_t h, Bgr c = {0, 0, 0}) {
  s.CreateSurface(w, h, 24);
  FillBgr(s, c);
}
// A 24-bit BMP file; `colour` gives each pixel.
inline bool WritePicture(const std::string& path, int32_t w, int32_t h,
                         const std::function<Bgr(int32_t, int32_t)>& colour) {
  Surface s;
  s.CreateSurface(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) SetPixel(s, x, y, colour(x, y));
  }
  // False when the file cannot be written, so callers should assert on it.
  return s.dib.SaveDibFile(path);
}
// An 8-bit surface whose palette entry i is (i, 255 - i, i / 2).
inline void Make8(Surface& s, int32_t w, int32_t h) {
  s.CreateSurface(w, h, 8);
  // Fetched after CreateSurface, which sets up the palette storage.
  uint8_t* pal = s.dib.palette();
  for (int i = 0; i < 256; ++i) {
    pal[4 * i] = uint8_t(i);
    pal[4 * i + 1] = uint8_t(255 - i);
    pal[4 * i + 2] = uint8_t(i / 2);
    pal[4 * i + 3] = 0;
  }
}

// A baseline JPEG of one colour at quality 100.
inline std::string EncodeJpeg(int32_t w, int32_t h, Bgr c) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // Must be in place before jpeg_create_compress, which can already report errors. The standard
  // handler ends the process on a fatal one.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself and leaves freeing it to
  // the caller.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so it has to follow the lines that describe the input.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int x = 0; x < w; ++x) {
    // Bgr stores blue first while JCS_RGB wants red first.
    row[3 * x] = c[2];
    row[3 * x + 1] = c[1];
    row[3 * x + 2] = c[0];
  }
  // The library advances next_scanline, and the one row serves for every line.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // out and size are final only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress does not release the output buffer.
  std::free(out);
  return bytes;
}

}  // namespace velm::test
