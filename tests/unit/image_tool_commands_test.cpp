// The image tools in process, in a game folder of their own on a 320x240
// screen: every file they write compared byte for byte with a BMP (or text)
// built here from the rules, the names they refuse to write, and their
// errors as one table.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "graphics/bmp.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/image_tools.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "platform/files.h"
#include "platform/glyphs.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;
using PixelFn = std::function<Bgr(int32_t, int32_t)>;

constexpr int32_t kW = 320, kH = 240;
constexpr Bgr kBlack{0, 0, 0}, kWhite{255, 255, 255};

void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A 24-bit BMP file as the writer lays it out: the 14- and 40-byte headers,
// then the rows bottom first, each padded with zeros to four bytes.
std::string Bmp24(int32_t w, int32_t h, const PixelFn& px) {
  const uint32_t stride = (24 * uint32_t(w) + 31) / 32 * 4;
  std::string b;
  Put16(b, 0x4D42);
  Put32(b, 54 + stride * uint32_t(h));
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      const Bgr c = px(x, y);
      row.append(reinterpret_cast<const char*>(c.data()), 3);
    }
    row.resize(stride, '\0');
    b += row;
  }
  return b;
}

// The mask rule: 0 where both renderings agree, else the mean lightening
// from black to white, truncated, and 0 rather than a wrapped byte when the
// white one is darker.
uint8_t ExpectedMask(Bgr b, Bgr w) {
  if (b == w) return 0;
  const int sum = int(w[0]) + w[1] + w[2] - b[0] - b[1] - b[2];
  return uint8_t(std::max(sum / 3, 0));
}

// What the pair tools write for B and W of w x h: the picture at the left,
// the grey mask at the right; with `trim`, transparent side columns (in
// pairs) and top rows cut.
struct PairResult {
  int32_t width = 0, height = 0;
  int32_t t = 0, r = 0;
  std::string bytes;
};
PairResult ExpectedPair(int32_t w, int32_t h, const PixelFn& b, const PixelFn& wf, bool trim) {
  auto mask = [&](int32_t x, int32_t y) { return ExpectedMask(b(x, y), wf(x, y)); };
  auto columnClear = [&](int32_t x) {
    for (int32_t y = 0; y < h; ++y) {
      if (mask(x, y) != 255) return false;
    }
    return true;
  };
  auto rowClear = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      if (mask(x, y) != 255) return false;
    }
    return true;
  };
  PairResult out;
  if (trim) {
    while (out.t < w / 2 && columnClear(out.t) && columnClear(w - 1 - out.t)) ++out.t;
    while (out.r < h && rowClear(out.r)) ++out.r;
  }
  const int32_t cw = w - 2 * out.t;
  out.width = 2 * cw;
  out.height = h - out.r;
  const int32_t t = out.t, r = out.r;
  out.bytes = Bmp24(out.width, out.height, [&](int32_t x, int32_t y) {
    if (x < cw) return b(x + t, y + r);
    const uint8_t m = mask(x - cw + t, y + r);
    return Bgr{m, m, m};
  });
  return out;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
  return length;
}

// A GIF whose pixel (x, y) has colour index (x + y) % 4 of `colours` (R, G, B).
std::string EncodeGif(int32_t w, int32_t h, const std::array<GifColorType, 4>& colours) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWrite, &error);
  ColorMapObject* map = GifMakeMapObject(4, colours.data());
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) line[size_t(x)] = GifPixelType((x + y) % 4);
    EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

class ImageToolTest : public test::InterpreterTest {
 protected:
  // The game folder is a folder inside the temporary one, so that a name
  // that climbs out of it can be looked for.
  ImageToolTest() : game_(MakeGame(root_)), cwd_(game_) {
    platform::ResetWindows();
    platform::WindowDesc desc;
    desc.proc = test::PaintBackBufferProc;
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kW, kH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    ScreenSize = ScreenSizeT{kW, kH};
    CreateScreenSurfaces();
    GraphicsResetState();
    ignoreLoadErrors = jpegRetry = defaultTransMode = 0;
    imageSources = DefaultImageSources();
    platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
  }
  ~ImageToolTest() override {
    platform::SetSyntheticGlyphSource({});
    ScreenSize = ScreenSizeT{};
  }

  static std::string MakeGame(const test::TempDir& root) {
    root.Write("game/.keep", "");
    return root / "game";
  }

  void Picture(const std::string& name, int32_t w, int32_t h, const PixelFn& px) {
    ASSERT_TRUE(test::WritePicture(game_ + "/" + name, w, h, px));
  }
  std::string Read(const std::string& name) const { return root_.Read("game/" + name); }
  bool Exists(const std::string& name) const { return root_.Exists("game/" + name); }

  Bgr Window(int32_t x, int32_t y) {
    const platform::WindowPicture& p = platform::GetWindowPicture(engine_.window);
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
      ADD_FAILURE() << "no window pixel " << x << "," << y;
      return {};
    }
    const uint32_t v = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
  }

  test::TempDir root_;
  std::string game_;
  test::CurrentDirScope cwd_;
};

// ---- bw2a, bw2a2, bw2a3 --------------------------------------------------------------

// 12 x 7 renderings: a transparent frame of 3 columns at the left, 5 at the
// right, 2 rows at the top and 1 at the bottom, around pixels that agree,
// that are half seen through, that round toward zero and whose white
// rendering is darker (which must not wrap to almost transparent).
constexpr int32_t kPairW = 12, kPairH = 7;
bool InFrame(int32_t x, int32_t y) { return x < 3 || x >= kPairW - 5 || y < 2 || y == kPairH - 1; }
Bgr PairBlack(int32_t x, int32_t y) {
  if (InFrame(x, y)) return kBlack;
  switch ((x + y) % 4) {
    case 0: return {10, 20, 30};
    case 1: return {40, 50, 60};
    case 2: return {0, 0, 0};
    default: return {200, 190, 180};
  }
}
Bgr PairWhite(int32_t x, int32_t y) {
  if (InFrame(x, y)) return kWhite;
  switch ((x + y) % 4) {
    case 0: return {10, 20, 30};
    case 1: return {140, 150, 160};
    case 2: return {2, 2, 0};
    default: return {100, 90, 80};
  }
}

TEST_F(ImageToolTest, Bw2aTrimsTheSideColumnsInPairsAndTheTopRowsButNotTheBottom) {
  Picture("ch_b.bmp", kPairW, kPairH, PairBlack);
  Picture("ch_w.bmp", kPairW, kPairH, PairWhite);
  Main("bw2a \"ch\"\n");
  const PairResult want = ExpectedPair(kPairW, kPairH, PairBlack, PairWhite, true);
  EXPECT_EQ(want.t, 3);
  EXPECT_EQ(want.r, 2);
  EXPECT_EQ(want.width, 2 * (kPairW - 6));
  EXPECT_EQ(want.height, kPairH - 2);
  EXPECT_EQ(Read("out/ch.bmp"), want.bytes);
  // The mask half starts at 6; (3, 2) was half seen through, (4, 3) had the
  // darker white rendering, whose low byte would have read 156.
  Dib out;
  ASSERT_TRUE(LoadDibFile(out, "out/ch.bmp"));
  uint8_t bgr[3];
  DibPixelBgr(out, 6 + 0, 0, bgr);
  EXPECT_EQ(bgr[0], 100);
  DibPixelBgr(out, 6 + 1, 1, bgr);
  EXPECT_EQ(bgr[0], 0);
  EXPECT_FALSE(Exists("ch.bmp")) << "written only inside out";
  EXPECT_EQ(platform::CurrentDirectory(), game_) << "the folder is never entered";
}

TEST_F(ImageToolTest, PairToolsOnOpaqueAndOnLoneRenderings) {
  struct Case {
    const char* name;
    const char* command;
    PixelFn black, white;  // white null: bw2a2's white fill
    int32_t w, h;
    int32_t t, r;
  };
  const PixelFn coded = [](int32_t x, int32_t y) { return Bgr{uint8_t(30 * x), uint8_t(40 * y), 77}; };
  // Black columns at both sides and a black top row: against white they are
  // the transparent parts; the white pixels are opaque.
  const PixelFn lone = [](int32_t x, int32_t y) {
    if (x == 0 || x == 4 || y == 0) return kBlack;
    return y == 2 ? kWhite : Bgr{uint8_t(60 * x), 128, 200};
  };
  const Case cases[] = {
      {"opaque everywhere: no mask and no trimming", "bw2a", coded, coded, 5, 3, 0, 0},
      {"against white", "bw2a2", lone, nullptr, 5, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture("p_b.bmp", c.w, c.h, c.black);
    if (c.white) Picture("p_w.bmp", c.w, c.h, c.white);
    Main(std::string(c.command) + " \"p\"\n");
    const PixelFn white = c.white ? c.white : [](int32_t, int32_t) { return kWhite; };
    const PairResult want = ExpectedPair(c.w, c.h, c.black, white, true);
    EXPECT_EQ(want.t, c.t);
    EXPECT_EQ(want.r, c.r);
    EXPECT_EQ(Read("out/p.bmp"), want.bytes);
  }
}

TEST_F(ImageToolTest, Bw2a3TakesTheFoldersAndWritesTheSameNameUntrimmed) {
  root_.Write("game/b/.keep", "");
  root_.Write("game/w/.keep", "");
  Picture("b/f01.bmp", kPairW, kPairH, PairBlack);
  Picture("w/f01.bmp", kPairW, kPairH, PairWhite);
  Define("bw2a3 \"f01.bmp\"\n");
  const PairResult want = ExpectedPair(kPairW, kPairH, PairBlack, PairWhite, false);
  EXPECT_EQ(want.width, 2 * kPairW);
  EXPECT_EQ(Read("out/f01.bmp"), want.bytes);
}

TEST_F(ImageToolTest, ToolsWithoutUsablePicturesWriteNothing) {
  const PixelFn grey = [](int32_t, int32_t) { return Bgr{9, 9, 9}; };
  Picture("only_b.bmp", 4, 4, grey);
  Picture("odd_b.bmp", 4, 4, grey);
  Picture("odd_w.bmp", 5, 4, grey);
  Picture("clear_b.bmp", 4, 2, [](int32_t, int32_t) { return kBlack; });
  Picture("clear_w.bmp", 4, 2, [](int32_t, int32_t) { return kWhite; });
  // A header claiming more rows than memory holds is no picture.
  root_.Write("game/huge_b.bmp", test::HugeBmp());
  root_.Write("game/huge_w.bmp", test::HugeBmp());
  // Everything transparent trims to nothing at all.
  Main("bw2a \"none\"\nbw2a2 \"none\"\nbw2a \"only\"\nbw2a \"odd\"\nbw2a3 \"x.bmp\"\nbw2a \"clear\"\n"
       "bw2a \"huge\"\nbw2a2 \"huge\"\nchainbmp \"huge_b.bmp\"\n");
  EXPECT_FALSE(Exists("out")) << "no folder for nothing to write";
  EXPECT_FALSE(Exists("out.bmp"));
}

// ---- grptest -----------------------------------------------------------------------

// The histogram as text: the title line, then "delta = count" for every
// delta that occurs, in rising order, with CR LF.
std::string ExpectedHistogram(const std::string& spec, int32_t w, int32_t h, const PixelFn& px) {
  std::array<int64_t, 511> counts{};
  for (int channel = 0; channel < 3; ++channel) {
    int previous = 0;
    for (int32_t y = h - 1; y >= 0; --y) {  // stored bottom row first
      for (int32_t x = 0; x < w; ++x) {
        const int v = px(x, y)[size_t(channel)];
        ++counts[size_t(v - previous + 255)];
        previous = v;
      }
    }
  }
  std::string text = test::Sjis("\"" + spec + "\" 解析結果\r\n");
  for (int i = 0; i < 511; ++i) {
    if (counts[size_t(i)]) text += std::to_string(i - 255) + " = " + std::to_string(counts[size_t(i)]) + "\r\n";
  }
  return text;
}

TEST_F(ImageToolTest, GrptestCountsAUniformScreenAgainstZeroOncePerChannel) {
  Picture("u.bmp", 640, 480, [](int32_t, int32_t) { return Bgr{10, 20, 30}; });
  Exec("grptest \"u.bmp\"");
  const std::string want = test::Sjis("\"u.bmp\" 解析結果\r\n") + "0 = 921597\r\n10 = 1\r\n20 = 1\r\n30 = 1\r\n";
  EXPECT_EQ(Read("out.txt"), want);
  EXPECT_EQ(Window(0, 0), (Bgr{10, 20, 30})) << "the image is shown";
  EXPECT_EQ(Window(kW - 1, kH - 1), (Bgr{10, 20, 30}));
}

TEST_F(ImageToolTest, GrptestWalksTheRowsAsStoredAndShowsOnlyTheWindow) {
  // Every channel varies, so the order of the walk shows in the counts.
  const PixelFn px = [](int32_t x, int32_t y) {
    return Bgr{uint8_t(x * 50 + y), uint8_t(255 - 90 * y), uint8_t((x * y * 37) & 255)};
  };
  Picture("g.bmp", 5, 3, px);
  test::FillBgr(BackBuffer, {1, 2, 3});
  Exec("grptest \"g.bmp\"");
  EXPECT_EQ(Read("out.txt"), ExpectedHistogram("g.bmp", 5, 3, px));
  EXPECT_EQ(Window(4, 2), px(4, 2));
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), (Bgr{1, 2, 3})) << "the back buffer is left alone";
}

// ---- convgif -------------------------------------------------------------------------

TEST_F(ImageToolTest, ConvgifPastesThePictureIntoTheBackgroundAndKeepsItsName) {
  const std::array<GifColorType, 4> colours = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}}};
  root_.Write("game/pic.gif", EncodeGif(6, 4, colours));
  test::FillBgr(BackgroundSurface, {5, 5, 5});
  BackgroundSurface.name = "bg.bmp";
  test::FillBgr(BackBuffer, {1, 2, 3});
  DirtyRect = DirtyRectT{};
  Main("convgif \"PIC.GIF\"\n");
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      Bgr want{5, 5, 5};
      if (x < 6 && y < 4) {
        const GifColorType& c = colours[size_t((x + y) % 4)];
        want = {c.Blue, c.Green, c.Red};
      }
      EXPECT_EQ(PixelAt(BackgroundSurface, x, y), want);
    }
  }
  EXPECT_EQ(BackgroundSurface.name, "bg.bmp");
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), (Bgr{1, 2, 3})) << "nothing is composed";
  EXPECT_TRUE(DirtyRect.IsEmpty());
}

// ---- panoramatest ----------------------------------------------------------------------

// The rows cut at each end of column x, as the tool's formula has it.
int32_t ExpectedCut(int32_t x, int32_t width) {
  return std::abs(int32_t((1 - std::cos((x - width / 2) * 3.14 / width)) * width * 0.041666666666666664));
}

TEST_F(ImageToolTest, PanoramaCutsAboutATwentyFourthAtTheEdgesAndNothingInTheMiddle) {
  struct Case {
    int32_t x, width, k;
  };
  const Case cases[] = {{0, 320, 13}, {160, 320, 0}, {319, 320, 13}, {0, 640, 26}, {320, 640, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PanoramaCut(c.x, c.width), c.k) << c.x << " of " << c.width;
  }
  for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(PanoramaCut(x, kW), ExpectedCut(x, kW)) << x;
}

TEST_F(ImageToolTest, HalftoneStretchAveragesWhatEachRowCovers) {
  // Two source rows over three: the middle row covers half of each.
  const uint8_t two[] = {0, 100, 255, 200, 50, 0};
  uint8_t three[9] = {};
  StretchColumnHalftone(two, 2, three, 3);
  const uint8_t want[] = {0, 100, 255, 100, 75, 128, 200, 50, 0};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), three));
  // The same size copies.
  uint8_t same[6] = {};
  StretchColumnHalftone(two, 2, same, 2);
  EXPECT_TRUE(std::equal(std::begin(two), std::end(two), same));
}

TEST_F(ImageToolTest, PanoramatestStretchesTheComposedColumnsOntoTheWindowOnly) {
  const PixelFn px = [](int32_t x, int32_t y) { return Bgr{uint8_t(y), uint8_t(x), uint8_t((x * 7 + y * 3) & 255)}; };
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) test::SetPixel(BackgroundSurface, x, y, px(x, y));
  }
  test::FillBgr(BackBuffer, {1, 2, 3});
  Exec("panoramatest");
  for (int32_t x = 0; x < kW; ++x) {
    const int32_t k = ExpectedCut(x, kW), n = kH - 2 * k;
    for (int32_t y = 0; y < kH; ++y) {
      // Destination row y spans [y n, (y + 1) n), source row j [j kH, (j + 1) kH).
      int64_t sum[3] = {0, 0, 0};
      for (int32_t j = 0; j < n; ++j) {
        const int64_t overlap = std::min<int64_t>((y + 1) * n, (j + 1) * kH) - std::max<int64_t>(y * n, j * kH);
        if (overlap <= 0) continue;
        const Bgr s = px(x, j + k);
        for (int c = 0; c < 3; ++c) sum[c] += overlap * s[size_t(c)];
      }
      const Bgr want{uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[2] + n / 2) / n)};
      ASSERT_EQ(PixelAt(NextImage, x, y), want) << x << "," << y;
      ASSERT_EQ(Window(x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(PixelAt(NextImage, kW / 2, 0), px(kW / 2, 0)) << "the middle stands";
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), (Bgr{1, 2, 3}));
}

// ---- bmpcut -----------------------------------------------------------------------------

TEST_F(ImageToolTest, BmpcutNamesEachCellByColumnThenRowAfterTheImageString) {
  const PixelFn px = [](int32_t x, int32_t y) { return Bgr{uint8_t(x), uint8_t(y), uint8_t(x ^ y)}; };
  Picture("a.bmp", 100, 40, px);
  Main("bmpcut \"a.bmp\",2,1\n");
  for (int32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(Read("_a.bmp" + std::to_string(c) + "0.bmp"),
              Bmp24(50, 40, [&](int32_t x, int32_t y) { return px(x + 50 * c, y); }));
  }
  // 3 x 2 cells of a 7 x 5 image: 2 x 2 pixels each, the rest left over.
  Picture("s.bmp", 7, 5, px);
  Main("bmpcut \"s.bmp\",3,2\n");
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::to_string(c) + std::to_string(r));
      EXPECT_EQ(Read("_s.bmp" + std::to_string(c) + std::to_string(r) + ".bmp"),
                Bmp24(2, 2, [&](int32_t x, int32_t y) { return px(x + 2 * c, y + 2 * r); }));
    }
  }
  EXPECT_FALSE(Exists("_s.bmp30.bmp"));
  EXPECT_FALSE(Exists("_s.bmp02.bmp"));
}

TEST_F(ImageToolTest, BmpcutCutsTheShownCellOfAMaskedImage) {
  // `:a` halves the width: the mask half is never cut.
  const PixelFn px = [](int32_t x, int32_t y) { return Bgr{uint8_t(x * 9), uint8_t(y * 9), 1}; };
  Picture("m.bmp", 8, 3, px);
  Main("bmpcut \":a;m.bmp\",2,1\n");
  EXPECT_EQ(Read("_:a;m.bmp10.bmp"), Bmp24(2, 3, [&](int32_t x, int32_t y) { return px(x + 2, y); }));
}

TEST_F(ImageToolTest, BmpcutWithoutCellsWritesNothing) {
  Picture("z.bmp", 4, 4, [](int32_t, int32_t) { return kWhite; });
  Main("bmpcut \"z.bmp\",0,1\nbmpcut \"z.bmp\",1,0\nbmpcut \"z.bmp\",-2,-2\n"
       "bmpcut \"z.bmp\",5,1\nbmpcut \"z.bmp\",1,9\n");
  for (const char* name : {"_z.bmp00.bmp", "_z.bmp0-1.bmp", "_z.bmp-10.bmp"}) EXPECT_FALSE(Exists(name)) << name;
}

// ---- chainbmp ----------------------------------------------------------------------------

TEST_F(ImageToolTest, ChainbmpExtendsOutBmpToTheRightAtTheNewImagesHeight) {
  auto colour = [](int i) {
    return [i](int32_t x, int32_t y) { return Bgr{uint8_t(i * 60), uint8_t(x), uint8_t(y)}; };
  };
  Picture("c1.bmp", 10, 8, colour(1));
  Picture("c2.bmp", 20, 6, colour(2));
  Picture("c3.bmp", 30, 7, colour(3));
  Main("chainbmp \"c1.bmp\"\n");
  EXPECT_EQ(Read("out.bmp"), Read("c1.bmp")) << "the first image as it was";
  Main("chainbmp \"c2.bmp\"\nchainbmp \"missing.bmp\"\nchainbmp \"c3.bmp\"\n");
  // After c2 the chain is 6 rows; c3 is 7, and the chain's missing row stays black.
  EXPECT_EQ(Read("out.bmp"), Bmp24(60, 7, [&](int32_t x, int32_t y) {
              if (x < 30) return y < 6 ? (x < 10 ? colour(1)(x, y) : colour(2)(x - 10, y)) : kBlack;
              return colour(3)(x - 30, y);
            }));
}

// ---- createdummy --------------------------------------------------------------------------

TEST_F(ImageToolTest, CreatedummyWritesItsNameBlackOnWhite) {
  Define("createdummy \"bg01.bmp\"\n");
  // Synthetic glyphs fill their whole cell: 50 x 100 per character.
  EXPECT_EQ(Read("bg01.bmp"), Bmp24(640, 480, [](int32_t x, int32_t y) {
              return x < 8 * 50 && y >= 180 && y < 280 ? kBlack : kWhite;
            }));
}

// ---- names -----------------------------------------------------------------------------

TEST_F(ImageToolTest, OutputNamesStayInsideTheGameFolder) {
  root_.Write("game/Sub/Old.bmp", "x");
  struct Case {
    std::string name;
    std::string path;  // empty: refused
  };
  const Case cases[] = {
      {"a.bmp", "a.bmp"},
      {"sub\\new.bmp", "Sub/new.bmp"},
      {"SUB/OLD.BMP", "Sub/Old.bmp"},
      {"...bmp", "...bmp"},
      {"..a", "..a"},
      {"a\\\\b", "a//b"},
      {test::Sjis("ソ.bmp"), test::Sjis("ソ.bmp")},  // 0x5C as a second byte is no separator
      {test::Sjis("ソ\\x.bmp"), test::Sjis("ソ/x.bmp")},
      {"", ""},
      {"..", ""},
      {"../a.bmp", ""},
      {"..\\a.bmp", ""},
      {"sub/../a.bmp", ""},
      {"sub/..", ""},
      {"/tmp/a.bmp", ""},
      {"\\a.bmp", ""},
      {test::Sjis("ソ\\..\\x"), ""},
      {std::string("a\0b", 3), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::GameOutputPath(c.name), c.path);
  }
}

TEST_F(ImageToolTest, ToolsRefuseNamesThatLeaveTheGameFolder) {
  ASSERT_TRUE(test::WritePicture(root_ / "up_b.bmp", 2, 2, [](int32_t, int32_t) { return Bgr{1, 2, 3}; }));
  ASSERT_TRUE(test::WritePicture(root_ / "up_w.bmp", 2, 2, [](int32_t, int32_t) { return Bgr{4, 5, 6}; }));
  Picture("k.bmp", 2, 2, [](int32_t, int32_t) { return kWhite; });
  Define("createdummy \"..\\dummy.bmp\"\ncreatedummy \"sub/../../dummy2.bmp\"\nbw2a \"../up\"\n"
         "bmpcut \"k.bmp\",1,1\n");
  for (const char* name : {"dummy.bmp", "dummy2.bmp", "up.bmp", "out"}) EXPECT_FALSE(root_.Exists(name)) << name;
  EXPECT_FALSE(Exists("out")) << "nothing to write, no folder";
  EXPECT_TRUE(Exists("_k.bmp00.bmp")) << "a name inside is written";
}

// ---- errors ---------------------------------------------------------------------------------

TEST_F(ImageToolTest, Errors) {
  root_.Write("game/text.gif", "GIF89a but not really");
  Picture("k.bmp", 2, 2, [](int32_t, int32_t) { return kWhite; });
  struct Case {
    const char* script;
    bool define;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
      {"grptest \"nofile.bmp\"", false, "ロードエラー", "ファイルnofile.bmpを開けません。"},
      {"bmpcut \"nofile.bmp\",1,1", false, "ロードエラー", "ファイルnofile.bmpを開けません。"},
      {"bmpcut \"k.bmp\" 1,1", false, "構文エラー", "コンマが必要なところにコンマが有りません。"},
      {"bmpcut \"k.bmp\",1", false, "構文エラー", "コンマが必要なところにコンマが有りません。"},
      {"convgif \"nofile.gif\"", false, "エラー", "JPEGがロード出来ません。OLEが使えません"},
      {"convgif \"text.gif\"", true, "エラー", "JPEGがロード出来ません。OLEが使えません"},
      {"bw2a ch", false, "構文エラー", nullptr},
      {"createdummy \"x.bmp\"", false, "構文エラー", "不正な命令\"createdummy\"です。"},
      {"panoramatest", true, "構文エラー", "不正な命令\"panoramatest\"です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const test::RecordedBox box = c.define ? DefineError(c.script) : MainError(c.script);
    EXPECT_EQ(box.title, c.title);
    if (c.message) {
      EXPECT_EQ(test::Message(box), c.message);
    }
  }
}

}  // namespace
}  // namespace velm
