// Image tools for the game's authors: images with transparency masks, an
// image cut into cells, images chained side by side, placeholder images, a
// difference histogram, a picture pasted into the background and a
// distortion test. None changes the script's state; the files they write
// stay inside the game folder, and a file that cannot be written is not
// reported.
#include <string>
#include <vector>

#include "commands/families.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/sjis_text.h"
#include "graphics/bmp.h"
#include "graphics/image_load.h"
#include "graphics/image_tools.h"
#include "graphics/surface.h"
#include "platform/files.h"
#include "platform/glyphs.h"

namespace velm {
namespace {

// What `chainbmp` extends.
constexpr char kChainFile[] = "out.bmp";
constexpr int32_t kDummyWidth = 640, kDummyHeight = 480;
constexpr int32_t kDummyTextY = 180;
constexpr uint32_t kWhite = 0xFFFFFF;

// Columns and rows of `bmpcut`: the cells of the image's first cell width,
// each written as "_" + spec + column + row + ".bmp". No columns or rows,
// or more of them than pixels, write nothing.
void CutIntoCells(const Surface& image, const std::string& spec, int32_t columns, int32_t rows) {
  if (!image.HasImage() || columns <= 0 || rows <= 0) return;
  const int32_t cw = image.SurfaceCellWidth() / columns, ch = image.dib.height / rows;
  if (cw <= 0 || ch <= 0) return;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      Surface cell;
      cell.CreateSurface(cw, ch, 24);
      cell.BltIntoSurface(0, 0, cw, ch, image, c * cw, r * ch);
      const std::string name = "_" + spec + std::to_string(c) + std::to_string(r) + ".bmp";
      // The numbers only lengthen the last name: a refused name is refused
      // for every cell.
      if (!SaveToolBmp(cell.dib, name) && platform::GameOutputPath(name).empty()) return;
    }
  }
}

// The BMP writer takes 8 and 24 bits; other depths are written as 24.
bool SaveAsLoaded(const Dib& dib, const std::string& name) {
  if (dib.BitCount() == 8 || dib.BitCount() == 24) return SaveToolBmp(dib, name);
  Dib wide;
  return ConvertDibTo24(dib, wide) && SaveToolBmp(wide, name);
}

// The placeholder's own name in black on white, in the fixed-pitch gothic
// at 50 x 100.
void DrawDummyName(Surface& dummy, const std::string& text) {
  platform::FontDesc desc;
  desc.face = SJ("ＭＳ ゴシック");
  desc.height = 100;
  desc.width = 50;
  desc.weight = 1000;
  desc.fixedPitch = true;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (!font) return;
  Dib& dib = dummy.dib;
  std::vector<uint8_t> coverage(size_t(dib.width) * size_t(dib.height), 0);
  platform::GlyphTarget target;
  target.top = coverage.data();
  target.stride = dib.width;
  target.width = dib.width;
  target.height = dib.height;
  target.bitCount = 8;
  platform::TextOutOptions options;
  options.opaque = true;
  platform::TextOut(font, target, 0, kDummyTextY, text, options);
  platform::DeleteFont(font);
  for (int32_t y = 0; y < dib.height; ++y) {
    uint8_t* p = dib.Row(y);
    const uint8_t* cov = coverage.data() + size_t(y) * size_t(dib.width);
    for (int32_t x = 0; x < dib.width; ++x, p += 3) p[0] = p[1] = p[2] = uint8_t(255 - cov[x]);
  }
}

// ---- everywhere ----------------------------------------------------------------

void Bw2a() { ComposeAlphaFromPair(ReadStringArgument(), 0); }

void Bw2a2() { ComposeAlphaFromPair(ReadStringArgument(), 1); }

void Bw2a3() { ComposeAlphaFromFolders(ReadStringArgument()); }

void GrpTest() { ImageDeltaHistogram(ReadStringArgument()); }

void ConvGif() { ConvertGifToBackground(ReadStringArgument()); }

// The image is loaded before the numbers are read, so its load error comes
// first.
void BmpCut() {
  const std::string spec = ReadStringArgument();
  Surface image;
  LoadImageToSurface(image, spec);
  ExpectComma();
  const int32_t columns = EvalIntExpr();
  ExpectComma();
  const int32_t rows = EvalIntExpr();
  CutIntoCells(image, spec, columns, rows);
}

// Extends "out.bmp" to the right by the image; where "out.bmp" is taller it
// is cut to the image's height. A missing image leaves it as it was.
void ChainBmp() {
  const std::string file = ReadStringArgument();
  Surface added;
  added.LoadSurfaceBmp(file);
  if (!added.HasImage()) return;
  if (!platform::FileExists(kChainFile)) {
    SaveAsLoaded(added.dib, kChainFile);
    return;
  }
  Surface chain;
  chain.LoadSurfaceBmp(kChainFile);
  const int64_t left = chain.HasImage() ? chain.SurfaceCellWidth() : 0;
  const int64_t width = left + added.SurfaceCellWidth(), height = added.dib.height;
  if (platform::PictureBytes(width, height, 24, kMaxImageBytes) < 0) return;
  Surface joined;
  joined.CreateSurface(int32_t(width), int32_t(height), 24);
  joined.BltIntoSurface(0, 0, int32_t(left), chain.dib.height, chain, 0, 0);
  joined.BltIntoSurface(int32_t(left), 0, added.SurfaceCellWidth(), added.dib.height, added, 0, 0);
  SaveToolBmp(joined.dib, kChainFile);
}

// ---- main script -----------------------------------------------------------------

void PanoramaTestCommand() { PanoramaTest(); }

// ---- define block ----------------------------------------------------------------

void CreateDummy() {
  const std::string file = ReadStringArgument();
  Surface dummy;
  dummy.CreateSurface(kDummyWidth, kDummyHeight, 24);
  dummy.FillSurfaceRect(0, 0, kDummyWidth, kDummyHeight, kWhite);
  DrawDummyName(dummy, file);
  SaveToolBmp(dummy.dib, file);
}

constexpr CommandDef kCommands[] = {
    {"bw2a", CommandGroup::A, Bw2a},
    {"bw2a2", CommandGroup::A, Bw2a2},
    {"bw2a3", CommandGroup::A, Bw2a3},
    {"grptest", CommandGroup::A, GrpTest},
    {"convgif", CommandGroup::A, ConvGif},
    {"bmpcut", CommandGroup::A, BmpCut},
    {"chainbmp", CommandGroup::A, ChainBmp},
    {"panoramatest", CommandGroup::R, PanoramaTestCommand},
    {"createdummy", CommandGroup::D, CreateDummy},
};

}  // namespace

extern const CommandFamily kImageToolCommands{"image_tool", kCommands};

}  // namespace velm
