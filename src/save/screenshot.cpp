/*
 * Scales the back buffer into a 24-bit surface, along rows and columns in two separate passes, and
 * encodes that surface as a BMP file. The surface is the shared state: TakeScreenshot replaces it,
 * WriteScreenshot reads it and FreeScreenshot drops it. A write therefore saves the last picture
 * taken, not what the screen shows at that moment.
 */
#include "save/screenshot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug_window.h"
#include "graphics/image_tools.h"
#include "platform/files.h"

namespace velm {

Surface ScreenshotSurface;

void TakeScreenshot(int32_t width, int32_t height) {
  ScreenshotSurface.FreeSurfaceDC();
  ScreenshotSurface.CreateSurface(width, height, 24);
  Dib& dst = ScreenshotSurface.dib;
  const Dib& src = BackBuffer.dib;
  // A refused size leaves the destination without an image. The bit count matters because the
  // offsets below assume 3 bytes per source pixel.
  if (!dst.HasImage() || !src.HasImage() || src.BitCount() != 24) return;
  // The area average of the source pixels each destination pixel covers,
  // one direction after the other; the pass that keeps the middle picture
  // smaller goes first, so that neither a tall nor a wide image needs more
  // than the screen or the result.
  const size_t sw = size_t(src.width), sh = size_t(src.height), dw = size_t(dst.width), dh = size_t(dst.height);
  // From 800x600 to 400x60, rows first would need 400 * 600 = 240000 middle pixels and columns
  // first 800 * 60 = 48000, so the columns go first.
  const bool rowsFirst = dw * sh <= sw * dh;
  const size_t midW = rowsFirst ? dw : sw, midH = rowsFirst ? sh : dh;
  std::vector<uint8_t> mid(3 * midW * midH);
  std::vector<uint8_t> column(3 * std::max(sh, dh)), stretched(3 * std::max(sh, dh));
  if (rowsFirst) {
    for (size_t y = 0; y < sh; ++y) StretchColumnHalftone(src.Row(int32_t(y)), int32_t(sw), &mid[3 * midW * y], int32_t(dw));
  } else {
    // The stretcher takes adjacent pixels, so a column is gathered into a packed buffer, scaled
    // from sh to dh pixels and scattered back.
    for (size_t x = 0; x < sw; ++x) {
      for (size_t y = 0; y < sh; ++y) std::memcpy(&column[3 * y], src.Row(int32_t(y)) + 3 * x, 3);
      StretchColumnHalftone(column.data(), int32_t(sh), stretched.data(), int32_t(dh));
      for (size_t y = 0; y < dh; ++y) std::memcpy(&mid[3 * (midW * y + x)], &stretched[3 * y], 3);
    }
  }
  if (rowsFirst) {
    for (size_t x = 0; x < dw; ++x) {
      for (size_t y = 0; y < sh; ++y) std::memcpy(&column[3 * y], &mid[3 * (midW * y + x)], 3);
      StretchColumnHalftone(column.data(), int32_t(sh), stretched.data(), int32_t(dh));
      for (size_t y = 0; y < dh; ++y) std::memcpy(dst.Row(int32_t(y)) + 3 * x, &stretched[3 * y], 3);
    }
  } else {
    for (size_t y = 0; y < dh; ++y) StretchColumnHalftone(&mid[3 * midW * y], int32_t(sw), dst.Row(int32_t(y)), int32_t(dw));
  }
}

bool WriteScreenshot(std::string_view name) {
  std::vector<uint8_t> bmp;
  if (!ScreenshotSurface.dib.EncodeDibFile(bmp)) return false;
  const std::string path = platform::GameOutputPath(name);
  if (path.empty()) {
    if (DebugWindowOpen()) {
      DebugLogWrite(("screenshot: \"" + std::string(name) + "\" is not a name inside the game folder").c_str());
    }
    return false;
  }
  return platform::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
}

void FreeScreenshot() { ScreenshotSurface.ResetSurface(); }

}  // namespace velm
