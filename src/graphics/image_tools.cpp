#include "graphics/image_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/sjis_text.h"
#include "graphics/bmp.h"
#include "graphics/compose.h"
#include "graphics/image_load.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace velm {
namespace {

// The area of the screen the histogram tool shows and was made for.
constexpr int32_t kHistogramWidth = 640, kHistogramHeight = 480;
// Differences run from -255 to 255; the table has one spare counter.
constexpr int32_t kDeltaCounters = 512, kDeltaBias = 255;
constexpr uint8_t kTransparent = 255;

void NoteRefusedName(std::string_view name) {
  if (!DebugWindowOpen()) return;
  const std::string line = "image tool: \"" + std::string(name) + "\" is not a name inside the game folder";
  DebugLogWrite(line.c_str());
}

// A BMP read from disk only (no archives), as 24 bits; false when the file
// is missing or holds no picture.
bool LoadBmp24(const std::string& path, Surface& out) {
  Surface raw;
  raw.LoadSurfaceBmp(path);
  return ConvertDibTo24(raw.dib, out.dib);
}

bool SameSize(const Dib& a, const Dib& b) { return a.width == b.width && a.height == b.height; }

// W becomes the grey mask of the pair, pixel by pixel.
void MaskInto(const Dib& black, Dib& white) {
  for (int32_t y = 0; y < white.height; ++y) {
    const uint8_t* b = black.Row(y);
    uint8_t* w = white.Row(y);
    for (int32_t x = 0; x < white.width; ++x, b += 3, w += 3) w[0] = w[1] = w[2] = MaskFromPair(b, w);
  }
}

bool ColumnTransparent(const Dib& mask, int32_t x) {
  for (int32_t y = 0; y < mask.height; ++y) {
    if (mask.Row(y)[3 * int64_t(x)] != kTransparent) return false;
  }
  return true;
}

bool RowTransparent(const Dib& mask, int32_t y) {
  const uint8_t* row = mask.Row(y);
  for (int32_t x = 0; x < mask.width; ++x) {
    if (row[3 * int64_t(x)] != kTransparent) return false;
  }
  return true;
}

// The picture's rectangle (x, y, w, h) at the left, the mask's same
// rectangle at the right, written as out/name. The sizes are checked in 64
// bits: a rectangle that is empty or too large writes nothing.
void SavePictureAndMask(const Surface& picture, const Surface& mask, int32_t x, int32_t y, int32_t w, int32_t h,
                        const std::string& name) {
  if (platform::PictureBytes(2 * int64_t(w), h, 24, kMaxImageBytes) < 0) return;
  const std::string outName = "out/" + name;
  if (platform::GameOutputPath(outName).empty()) {
    NoteRefusedName(outName);
    return;
  }
  Surface out;
  out.CreateSurface(2 * w, h, 24);
  out.BltIntoSurface(0, 0, w, h, picture, x, y);
  out.BltIntoSurface(w, 0, w, h, mask, x, y);
  // The folder is made beside the files, never entered.
  if (!platform::MakeFolder(platform::GameOutputPath("out"))) return;
  SaveToolBmp(out.dib, outName);
}

// The top-left of a 24-bit picture in the window at (0, 0), at most w x h;
// the back buffer is not touched, so the next repaint takes it away.
void ShowInWindow(const Dib& dib, int32_t w, int32_t h) {
  if (!enginePtr || !enginePtr->window || !dib.HasImage() || dib.BitCount() != 24) return;
  platform::WindowPicture& p = platform::GetWindowPicture(enginePtr->window);
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height)) return;
  const int32_t cw = std::min({w, dib.width, p.width}), ch = std::min({h, dib.height, p.height});
  for (int32_t y = 0; y < ch; ++y) {
    const uint8_t* src = dib.Row(y);
    uint32_t* dst = p.pixels.data() + size_t(y) * size_t(p.width);
    for (int32_t x = 0; x < cw; ++x, src += 3) dst[x] = uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
  }
  platform::PresentWindow(enginePtr->window);
}

}  // namespace

uint8_t MaskFromPair(const uint8_t black[3], const uint8_t white[3]) {
  if (black[0] == white[0] && black[1] == white[1] && black[2] == white[2]) return 0;
  const int32_t lighter = int32_t(white[0]) + white[1] + white[2] - black[0] - black[1] - black[2];
  // A white rendering darker than the black one is no transparency: opaque,
  // where the low byte of a negative mean would read as almost transparent.
  return uint8_t(std::clamp(lighter / 3, 0, 255));
}

int32_t PanoramaCut(int32_t x, int32_t width) {
  if (width <= 0) return 0;
  const double angle = double(x - width / 2) * 3.14 / double(width);
  return std::abs(int32_t((1.0 - std::cos(angle)) * double(width) * 0.041666666666666664));
}

void StretchColumnHalftone(const uint8_t* src, int32_t srcRows, uint8_t* dst, int32_t dstRows) {
  if (srcRows <= 0 || dstRows <= 0) return;
  // In units of 1 / dstRows of a source row, source row j spans
  // [j dstRows, (j + 1) dstRows) and destination row y spans
  // [y srcRows, (y + 1) srcRows).
  const int64_t n = srcRows, m = dstRows;
  for (int64_t y = 0; y < m; ++y) {
    const int64_t from = y * n, to = (y + 1) * n;
    int64_t sum[3] = {0, 0, 0};
    for (int64_t j = from / m; j < n && j * m < to; ++j) {
      const int64_t weight = std::min(to, (j + 1) * m) - std::max(from, j * m);
      for (int c = 0; c < 3; ++c) sum[c] += weight * src[3 * j + c];
    }
    for (int c = 0; c < 3; ++c) dst[3 * y + c] = uint8_t((sum[c] + n / 2) / n);
  }
}

bool SaveToolBmp(const Dib& dib, std::string_view name) {
  const std::string path = platform::GameOutputPath(name);
  if (path.empty()) {
    NoteRefusedName(name);
    return false;
  }
  return dib.SaveDibFile(path);
}

void ComposeAlphaFromPair(const std::string& name, int32_t whiteFill) {
  Surface black, white;
  if (!LoadBmp24(name + "_b.bmp", black)) return;
  if (whiteFill) {
    white.CreateSurface(black.dib.width, black.dib.height, 24);
    std::fill(white.dib.bits.begin(), white.dib.bits.end(), uint8_t(0xFF));
  } else if (!LoadBmp24(name + "_w.bmp", white) || !SameSize(black.dib, white.dib)) {
    return;
  }
  MaskInto(black.dib, white.dib);
  const Dib& mask = white.dib;
  const int32_t w = mask.width, h = mask.height;
  int32_t t = 0;
  while (t < w / 2 && ColumnTransparent(mask, t) && ColumnTransparent(mask, w - 1 - t)) ++t;
  // Only the top: a transparent band at the bottom keeps the picture's
  // baseline where the renderings put it.
  int32_t r = 0;
  while (r < h && RowTransparent(mask, r)) ++r;
  SavePictureAndMask(black, white, t, r, w - 2 * t, h - r, name + ".bmp");
}

void ComposeAlphaFromFolders(const std::string& name) {
  Surface black, white;
  if (!LoadBmp24("b/" + name, black) || !LoadBmp24("w/" + name, white) || !SameSize(black.dib, white.dib)) return;
  MaskInto(black.dib, white.dib);
  SavePictureAndMask(black, white, 0, 0, white.dib.width, white.dib.height, name);
}

void ImageDeltaHistogram(const std::string& spec) {
  Surface image;
  LoadImageToSurface(image, spec);
  Dib pixels;
  if (!ConvertDibTo24(image.dib, pixels)) return;
  ShowInWindow(pixels, kHistogramWidth, kHistogramHeight);
  // Every pixel of the image, rows in the order they are stored (bottom
  // first), chained: each pass starts from 0.
  std::array<int64_t, kDeltaCounters> counts{};
  const int64_t stride = pixels.Stride();
  for (int channel = 0; channel < 3; ++channel) {
    int32_t previous = 0;
    for (int32_t stored = 0; stored < pixels.height; ++stored) {
      const uint8_t* p = pixels.bits.data() + stride * stored + channel;
      for (int32_t x = 0; x < pixels.width; ++x, p += 3) {
        ++counts[size_t(*p - previous + kDeltaBias)];
        previous = *p;
      }
    }
  }
  std::string text = "\"" + spec + "\" " + SJ("解析結果") + "\r\n";
  for (int32_t i = 0; i < kDeltaCounters; ++i) {
    if (counts[size_t(i)] == 0) continue;
    text += std::to_string(i - kDeltaBias) + " = " + std::to_string(counts[size_t(i)]) + "\r\n";
  }
  const std::string path = platform::GameOutputPath("out.txt");
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void ConvertGifToBackground(const std::string& path) {
  Surface picture;
  LoadOlePicture(picture, path);
  BackgroundSurface.BltIntoSurface(0, 0, picture.SurfaceCellWidth(), picture.dib.height, picture, 0, 0);
}

void PanoramaTest() {
  ComposeRect(nullptr);
  Dib& next = NextImage.dib;
  if (!NextImage.HasImage() || next.BitCount() != 24) return;
  const int32_t width = next.width, height = next.height;
  std::vector<uint8_t> strip(3 * size_t(height)), column(3 * size_t(height));
  for (int32_t x = 0; x < width; ++x) {
    const int32_t k = PanoramaCut(x, width);
    if (height - 2 * int64_t(k) <= 0) continue;
    for (int32_t y = 0; y < height; ++y) std::memcpy(&strip[3 * size_t(y)], next.Row(y) + 3 * int64_t(x), 3);
    StretchColumnHalftone(&strip[3 * size_t(k)], height - 2 * k, column.data(), height);
    for (int32_t y = 0; y < height; ++y) std::memcpy(next.Row(y) + 3 * int64_t(x), &column[3 * size_t(y)], 3);
  }
  ShowInWindow(next, width, height);
}

}  // namespace velm
