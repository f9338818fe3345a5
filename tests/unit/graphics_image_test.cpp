/*
 * Takes an image string through the stages that turn it into the pixels of a Surface: parsing, the
 * search on disk and in archives, decoding, and the masks and filters applied afterwards. The
 * helpers build BMP and GIF bytes in memory, so a case can claim sizes and header fields that its
 * data does not match. ImageTest makes a temporary folder the current directory and sets the
 * global switches that LoadImageToSurface obeys, so a test changes a switch just before the load
 * it concerns. FakeSources replaces the imageSources callbacks with ones that log each call, which
 * turns the order of look-ups into something to compare. Fatal returns the recorded message box of
 * a load that must fail. Colours are compared in blue, green, red order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include "archive/archive.h"
#include "core/engine.h"
#include "core/variables.h"
#include "graphics/bmp.h"
#include "graphics/image_load.h"
#include "graphics/image_spec.h"
#include "graphics_test_util.h"
#include "pack/encoders.h"
#include "platform/files.h"
#include "save/log_list.h"
#include "test_support.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;
using test::Sjis;

// ---- fixtures made here ----------------------------------------------------------

void Put16(std::string& s, size_t at, uint32_t v) {
  // Low byte first, as BMP headers store numbers. The string must already reach at + 2, because
  // operator[] does not grow it.
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}
// Little-endian like Put16: 0x01020304 is stored as 04, 03, 02, 01. It overwrites four existing
// bytes.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// The defaults describe an uncompressed 2x2 picture at 24 bits that lacks only its rows. MakeBmp
// does not check the fields against each other, so a case may claim more pixels than it stores.
// The rows are copied as they are and must already be padded to 4 bytes.
struct BmpSpec {
  int32_t width = 2, height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  // Zero means the full palette of the depth, as the BMP format has it: the plain 8-bit case
  // leaves it at 0 and expects 256 entries.
  uint32_t clrUsed = 0;
  uint32_t headerSize = 40;
  std::string palette;  // raw entries
  std::string extra;    // between the header and the palette (bit masks)
  std::string pixels;   // raw rows
};

// Joins the 14-byte file header, the info header, the bit masks, the palette and the rows. The
// buffer starts with at least 54 bytes so that the writes at fixed offsets, the last one covering
// bytes 46 to 49, stay inside it even for a 12-byte header. The total size and the pixel offset
// come last because they depend on all the pieces.
std::string MakeBmp(const BmpSpec& b) {
  std::string s(14 + std::max<uint32_t>(b.headerSize, 40), '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 14, b.headerSize);
  Put32(s, 18, uint32_t(b.width));
  Put32(s, 22, uint32_t(b.height));
  Put16(s, 26, 1);
  Put16(s, 28, b.bitCount);
  Put32(s, 30, b.compression);
  Put32(s, 46, b.clrUsed);
  s.resize(14 + b.headerSize);  // a short header keeps only its first bytes
  s += b.extra + b.palette + b.pixels;
  Put32(s, 2, uint32_t(s.size()));
  // With a 40-byte header and nothing before the rows this is 54; three bit masks add 12 bytes and
  // make it 66.
  Put32(s, 10, uint32_t(14 + b.headerSize + b.extra.size() + b.palette.size()));
  return s;
}

// A 24-bit BMP whose pixel (x, y) from the top is `colour(x, y)`.
std::string Bmp24(int32_t w, int32_t h, const std::function<Bgr(int, int)>& colour) {
  BmpSpec b;
  b.width = w;
  b.height = h;
  // Rows are padded to a multiple of 4 bytes: a width of 2 has 6 colour bytes, and (6 + 3) / 4 * 4
  // = 8.
  const int32_t stride = (w * 3 + 3) / 4 * 4;
  b.pixels.assign(size_t(stride * h), '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgr c = colour(x, y);
      // A positive height means the bottom row is stored first, so row y from the top goes to
      // stored row h - 1 - y. With h = 2 the top row is the second one in the file.
      std::memcpy(&b.pixels[size_t((h - 1 - y) * stride + 3 * x)], c.data(), 3);
    }
  }
  return MakeBmp(b);
}

std::string SolidBmp(int32_t w, int32_t h, Bgr c) {
  return Bmp24(w, h, [c](int, int) { return c; });
}

// The output callback for giflib. UserData is the string given to EGifOpen, and returning the full
// length reports that all the bytes were taken.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
  return length;
}

// An interlaced GIF: row y has colour index y % 4; index 3 is transparent.
std::string EncodeInterlacedGif(int32_t w, int32_t h) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWrite, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Transparency needs the GIF89a extension block. The version has to be chosen before
  // EGifPutScreenDesc, which writes the file's signature.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  // Bit 0 of the first byte switches transparency on, and the two middle bytes are a delay of
  // zero.
  const GifByteType control[4] = {1, 0, 0, 3};  // transparent index 3
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  EGifPutImageDesc(gif, 0, 0, w, h, true, nullptr);
  std::vector<GifPixelType> line(size_t(w), 0);
  // The four interlace passes. For 11 rows the file order is 0, 8, then 4, then 2, 6, 10, then 1,
  // 3, 5, 7, 9. Each line is coloured by its final row y, so a decoder that kept the file order
  // would show the wrong colours.
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < h; y += step[pass]) {
      std::fill(line.begin(), line.end(), GifPixelType(y % 4));
      EGifPutLine(gif, line.data(), w);
    }
  }
  // Closing writes the trailer through GifWrite, so the string is complete only after this call
  // and has to outlive it.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

// One 1x1 frame (colour index 0, red) on a logical screen of w x h.
std::string EncodeScreenGif(int32_t w, int32_t h) {
  // The decoded picture takes the size of the logical screen, not that of the frame. A file of a
  // few dozen bytes can therefore ask for a very large bitmap; 65535 is the largest side the
  // 16-bit fields hold.
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWrite, &error);
  GifColorType colours[2] = {{255, 0, 0}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(gif, w, h, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
  GifPixelType index = 0;
  EGifPutLine(gif, &index, 1);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

// ---- the fixture ----------------------------------------------------------------

class ImageTest : public ::testing::Test {
 protected:
  // The switches set here are globals that outlive a test, and some tests or loads change them: a
  // JPEG that fails in memory turns oleMemoryJpeg off, for example. Setting them all before each
  // test keeps the results independent of the order in which the tests run.
  ImageTest() : cwd_(dir_.path()) {
    ScreenSize = ScreenSizeT{};
    enginePtr = nullptr;
    jpegRetry = ignoreLoadErrors = systemImageLoading = 0;
    defaultTransMode = 0;
    oleMemoryJpeg = 1;
    archivesEnabled = false;
    LogFlags = LogFlagsT{};
    pictureLoaderCount = 0;
    tempFolder = dir_.path() + "/";
    imageSources = DefaultImageSources();
  }
  ~ImageTest() override {
    // Takes the callbacks of FakeSources out again; otherwise a later test outside this fixture
    // would still search the fake table.
    imageSources = DefaultImageSources();
    archivesEnabled = false;
    LogFlags = LogFlagsT{};
    FileLogList.Reset("Velmflog.dat");
    tempFolder.clear();
  }
  template <typename F>
  test::RecordedBox Fatal(F f) {
    return test::ExpectFatal(scope_, f);
  }
  // Tests of quiet loading take this count before and after a load to show that no message
  // appeared.
  size_t Boxes() const { return scope_.backend.boxes.size(); }

  // The order of declaration matters: the folder must exist before cwd_ is built from its path,
  // and members are destroyed in reverse, so cwd_ goes before the folder does.
  test::TempDir dir_;
  test::CurrentDirScope cwd_;
  test::BackendScope scope_;
};

// ---- the image string ------------------------------------------------------

struct SpecRow {
  const char* spec;  // UTF-8
  const char* error = nullptr;  // the message, when the row is fatal
  // Called without a test for null, so each row without an error has to supply it; an empty
  // std::function would throw.
  std::function<void(const ImageSpecParts&)> check = nullptr;
};

// A string has up to three parts in order: filters in angle brackets, a tag part from ':' to ';',
// and the file name. The rows cover each part alone, combinations of them, and the cuts and wrong
// separators that must end in a message.
TEST_F(ImageTest, ImageStringTable) {
  using K = ImageSpecParts::Kind;
  const char* tagError = "タグの指定がおかしいです。";
  const SpecRow rows[] = {
      {"face.bmp", nullptr, [](auto& p) {
         EXPECT_EQ(p.kind, K::File);
         EXPECT_FALSE(p.tagPart);
         // -1 says that no tag chose a mode; LoadImageToSurface then falls back on
         // defaultTransMode.
         EXPECT_EQ(p.transMode, -1);
         EXPECT_EQ(p.fileName, "face.bmp");
       }},
      {"<b128>:a/3,100,0;face.bmp", nullptr, [](auto& p) {
         EXPECT_TRUE(p.brightness);
         EXPECT_EQ(p.brightnessFactor, 128);
         EXPECT_EQ(p.transMode, 1);
         EXPECT_EQ(p.cellCount, 3);
         EXPECT_EQ(p.cellInterval, 100);
         EXPECT_EQ(p.loopMode, 0);
         EXPECT_EQ(p.fileName, "face.bmp");
       }},
      {"<rgb255,128,0>bg.bmp", nullptr, [](auto& p) {
         EXPECT_TRUE(p.rgb);
         EXPECT_EQ(p.factorRed, 255);
         EXPECT_EQ(p.factorGreen, 128);
         EXPECT_EQ(p.factorBlue, 0);
         // A filter alone does not count as a tag part, even though it stands before the name.
         EXPECT_FALSE(p.tagPart);
         EXPECT_EQ(p.fileName, "bg.bmp");
       }},
      {"<B64, RgB1,2,3>:c;x.bmp", nullptr, [](auto& p) {
         // Filter letters match in either case, and a comma with a blank may separate two filters
         // in one pair of brackets.
         EXPECT_EQ(p.brightnessFactor, 64);
         EXPECT_EQ(p.factorBlue, 3);
         EXPECT_EQ(p.transMode, 3);
       }},
      {":l;x.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.transMode, 0); }},
      {":r;x.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.transMode, 4); }},
      {": \ta;x.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.transMode, 1); }},
      {":#ff8000;x.bmp", nullptr, [](auto& p) {
         // The hexadecimal digits are read red first: ff, 80 and 00 become 255, 128 and 0.
         EXPECT_EQ(p.transMode, 2);
         EXPECT_EQ(p.keyRed, 255);
         EXPECT_EQ(p.keyGreen, 128);
         EXPECT_EQ(p.keyBlue, 0);
       }},
      {":!12;x.bmp", nullptr, [](auto& p) {
         // '!' gives the key as a palette index, while '#' gives it as a colour. Both select mode
         // 2.
         EXPECT_EQ(p.transMode, 2);
         EXPECT_EQ(p.keyIndex, 12);
       }},
      {":m mask.bmp;face.bmp", nullptr, [](auto& p) {
         EXPECT_TRUE(p.mask);
         EXPECT_EQ(p.maskFile, " mask.bmp");  // the blank belongs to the name
         // The parser reports mode 3 for a separate mask file. The loader switches the surface to
         // mode 1 once it has joined the two pictures, as MaskFileCombination checks.
         EXPECT_EQ(p.transMode, 3);
         EXPECT_EQ(p.fileName, "face.bmp");
       }},
      {":mmask.bmp/2,50,1;face.bmp", nullptr, [](auto& p) {
         EXPECT_EQ(p.maskFile, "mask.bmp");
         EXPECT_EQ(p.cellCount, 2);
         EXPECT_EQ(p.loopMode, 1);
       }},
      {":m表ソ.bmp;x.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.maskFile, Sjis("表ソ.bmp")); }},
      {":a/4,<10,20,30,40>,2;x.bmp", nullptr, [](auto& p) {
         // -1 marks that the times come from cellIntervals, which holds one number for each of the
         // four cells.
         EXPECT_EQ(p.cellInterval, -1);
         EXPECT_EQ(p.cellIntervals, (std::vector<int32_t>{10, 20, 30, 40}));
         EXPECT_EQ(p.loopMode, 2);
       }},
      {":a/2,<5 6>,0;x.bmp", nullptr, [](auto& p) {  // any one character separates
         EXPECT_EQ(p.cellIntervals, (std::vector<int32_t>{5, 6}));
       }},
      {":a/2,100,3;x.bmp", nullptr, [](auto& p) {
         // Loop mode 3 overrides the interval: the 100 in the string is replaced by 16777215, the
         // same pair of values that a string image gets.
         EXPECT_EQ(p.loopMode, 3);
         EXPECT_EQ(p.cellInterval, 16777215);
       }},
      {":a/0,10,0;x.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.cellCount, 1); }},
      {":x;y.bmp", nullptr, [](auto& p) {
         // An unknown letter is accepted: the tag part is noted as present, but the mode stays
         // unset.
         EXPECT_TRUE(p.tagPart);
         EXPECT_EQ(p.transMode, -1);
         EXPECT_EQ(p.fileName, "y.bmp");
       }},
      {":/3,50,0;y.bmp", nullptr, [](auto& p) {
         EXPECT_EQ(p.transMode, -1);
         EXPECT_EQ(p.cellCount, 3);
       }},
      {":;y.bmp", nullptr, [](auto& p) { EXPECT_EQ(p.fileName, "y.bmp"); }},
      {":a anything at all;z.bmp", nullptr, [](auto& p) {
         // Text between the letter and ';' is skipped when no '/' introduces cell numbers.
         EXPECT_EQ(p.transMode, 1);
         EXPECT_EQ(p.fileName, "z.bmp");
       }},
      {"*3", nullptr, [](auto& p) { EXPECT_EQ(p.kind, K::Placeholder); }},
      {":s/24,24,2;#ffffff#ff0000$5", nullptr, [](auto& p) {
         // A string image has no file name. After the sizes come one or more colours, and '$' with
         // a number takes the text from that string variable.
         EXPECT_EQ(p.kind, K::String);
         EXPECT_TRUE(p.sized);
         EXPECT_EQ(p.charWidth, 24);
         EXPECT_EQ(p.charHeight, 24);
         EXPECT_EQ(p.spacing, 2);
         EXPECT_FALSE(p.glyphTypeGiven);
         EXPECT_EQ(p.colours, (std::vector<int32_t>{0xFFFFFF, 0xFF0000}));
         EXPECT_EQ(p.textVariable, 5);
       }},
      {":s/10x,-12,1,2;#000000abc", nullptr, [](auto& p) {
         // Reading a number stops at the first other character, so "10x" is 10, and a negative
         // height is kept. The colour takes exactly six digits: "abc" would also be valid
         // hexadecimal but is left over as the text.
         EXPECT_EQ(p.charWidth, 10);
         EXPECT_EQ(p.charHeight, -12);
         EXPECT_EQ(p.glyphType, 2);
         EXPECT_EQ(p.text, "abc");
       }},
      {":s#102030名前", nullptr, [](auto& p) {
         EXPECT_FALSE(p.sized);
         EXPECT_EQ(p.colours, (std::vector<int32_t>{0x102030}));
         EXPECT_EQ(p.text, Sjis("名前"));
       }},
      {":a;", nullptr, [](auto& p) { EXPECT_EQ(p.fileName, ""); }},
      {"<b128", tagError},
      {"<x>a.bmp", tagError},
      {"<r128>a.bmp", tagError},
      {"<rgb1,2>a.bmp", tagError},
      {"<rgb1 2 3>a.bmp", tagError},
      {"<b>a.bmp", tagError},
      {":a/3,100", tagError},
      {":a/3,<1,2,3,0;x.bmp", tagError},
      {":a/3,<1,2", tagError},
      {":ax.bmp", tagError},  // no ';' ends the tag part
      {":s/24,24", tagError},
      {":s/24,24,2,1", tagError},
      {":sabc", "画像タグ:sの次は色指定#rrggbbです。"},
  };
  for (const SpecRow& row : rows) {
    // The parser gets Shift-JIS bytes. In that encoding the second byte of both 表 and ソ is 0x5C,
    // the backslash, so the row with that mask name shows that the name passes through such bytes
    // unchanged.
    const std::string spec = Sjis(row.spec);
    ImageSpecParts parts;
    if (row.error) {
      const test::RecordedBox box = Fatal([&] { ParseImageSpec(spec, parts); });
      EXPECT_EQ(test::Message(box), row.error) << row.spec;
      // The malformed tags share one message under a title of their own, while the missing colour
      // after ":s" comes under the general title.
      EXPECT_EQ(box.title, std::string(row.error) == tagError ? "タグエラー" : "エラー") << row.spec;
      continue;
    }
    ParseImageSpec(spec, parts);
    SCOPED_TRACE(row.spec);
    row.check(parts);
  }
}

// ---- BMP reader -----------------------------------------------------------------

struct BmpRow {
  const char* what;
  std::string bytes;
  // When this is false the sizes and the check are not used; the row just expects the load to fail
  // and the Dib to end up empty.
  bool loads;
  int32_t width = 0, height = 0, bitCount = 0;
  std::function<void(const Dib&)> check = nullptr;
};

// One call makes one row, because the padding goes after the last pixel: two pixels are 6 bytes
// and get two zeros. A picture of several rows needs one call for each.
std::string Row24(std::initializer_list<Bgr> pixels) {
  std::string s;
  for (const Bgr& p : pixels) s.append(reinterpret_cast<const char*>(p.data()), 3);
  while (s.size() % 4) s.push_back('\0');
  return s;
}

std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// DibPixelBgr resolves palettes, so the same comparison serves 1, 8 and 24 bits. Here y counts
// from the top.
Bgr Pixel(const Dib& d, int x, int y) {
  uint8_t c[3];
  DibPixelBgr(d, x, y, c);
  return {c[0], c[1], c[2]};
}

TEST_F(ImageTest, MalformedAndUnusualBmpFiles) {
  const std::string bottomUp = Row24({{1, 2, 3}, {4, 5, 6}}) + Row24({{7, 8, 9}, {10, 11, 12}});
  // Starts from a file that loads and lets f change just what the case is about. The 16 bytes of
  // pixels stay unless f replaces them, whatever width or height it claims.
  auto with = [](std::function<void(BmpSpec&)> f) {
    BmpSpec b;
    b.pixels = Row24({{1, 2, 3}, {4, 5, 6}}) + Row24({{7, 8, 9}, {10, 11, 12}});
    f(b);
    return MakeBmp(b);
  };
  std::string palette8;
  // Entry i is (i, i, 255 - i), so a pixel reveals both its index and the order of the channels:
  // index 6 has to come out as (6, 6, 249).
  for (int i = 0; i < 256; ++i) palette8 += std::string{char(i), char(i), char(255 - i), 0};
  std::vector<BmpRow> rows = {
      {"24-bit", with([](BmpSpec&) {}), true, 2, 2, 24,
       [](const Dib& d) {
         EXPECT_EQ(Pixel(d, 0, 1), (Bgr{1, 2, 3}));  // the first stored row is the bottom
         EXPECT_EQ(Pixel(d, 1, 0), (Bgr{10, 11, 12}));
       }},
      {"top-down rows", with([](BmpSpec& b) { b.height = -2; }), true, 2, 2, 24,
       [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 0), (Bgr{1, 2, 3})); }},
      {"8-bit", with([&](BmpSpec& b) {
         b.bitCount = 8;
         b.palette = palette8;
         // Two rows of two indices and two padding bytes. The brace list keeps the zeros, where a
         // string literal would be cut at the first of them.
         b.pixels = std::string{5, 6, 0, 0, 7, 8, 0, 0};
       }),
       true, 2, 2, 8,
       [](const Dib& d) {
         EXPECT_EQ(d.paletteSize, 256);
         EXPECT_EQ(Pixel(d, 1, 1), (Bgr{6, 6, 249}));
       }},
      {"8-bit with 3 palette entries", with([&](BmpSpec& b) {
         b.bitCount = 8;
         b.clrUsed = 3;
         // Three entries of 4 bytes, so the rows start at 14 + 40 + 12 = 66. Skipping a full
         // palette of 1024 bytes would run past the end of the file.
         b.palette = palette8.substr(0, 12);
         b.pixels = std::string{2, 1, 0, 0, 0, 2, 0, 0};
       }),
       true, 2, 2, 8, [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 1), (Bgr{2, 2, 253})); }},
      {"8-bit claiming 300 entries", with([&](BmpSpec& b) {
         b.bitCount = 8;
         b.clrUsed = 300;
         // An 8-bit index reaches 256 entries; the 44 beyond them are filler that has to be
         // stepped over. Rows read from the filler would give index 0x77 instead of 9.
         b.palette = palette8 + std::string(44 * 4, '\x77');
         b.pixels = std::string{9, 9, 0, 0, 9, 9, 0, 0};
       }),
       true, 2, 2, 8, [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 0), (Bgr{9, 9, 246})); }},
      {"palette count past the end", with([](BmpSpec& b) {
         b.bitCount = 8;
         // At 4 bytes an entry this count does not fit into 32 bits, so a size calculated in 32
         // bits would wrap. The load has to fail without reading a palette.
         b.clrUsed = 0xFFFFFFFF;
       }),
       false},
      {"1-bit", with([](BmpSpec& b) {
         b.bitCount = 1;
         b.palette = std::string{0, 0, 0, 0, char(255), char(255), char(255), 0};
         // The highest bit is the leftmost pixel: 0x80 sets x = 0 in the bottom row and 0x40 sets
         // x = 1 in the top row. Each row takes 4 bytes even for two pixels.
         b.pixels = std::string{char(0x80), 0, 0, 0, char(0x40), 0, 0, 0};
       }),
       true, 2, 2, 1,
       [](const Dib& d) {
         EXPECT_EQ(Pixel(d, 0, 1), (Bgr{255, 255, 255}));
         EXPECT_EQ(Pixel(d, 1, 0), (Bgr{255, 255, 255}));
         EXPECT_EQ(Pixel(d, 0, 0), (Bgr{0, 0, 0}));
       }},
      {"16-bit 5-5-5", with([](BmpSpec& b) {
         b.bitCount = 16;
         // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. 0x0200 is green 16 of 31,
         // and widening it to 8 bits gives 16 * 8 + 16 / 4 = 132. Two pixels already fill 4 bytes,
         // so the rows have no padding.
         b.pixels = Le16(0x7C00) + Le16(0x001F) + Le16(0x0200) + Le16(0x7FFF);
       }),
       true, 2, 2, 24,
       [](const Dib& d) {
         EXPECT_EQ(Pixel(d, 0, 1), (Bgr{0, 0, 255}));
         EXPECT_EQ(Pixel(d, 1, 1), (Bgr{255, 0, 0}));
         EXPECT_EQ(Pixel(d, 0, 0), (Bgr{0, 132, 0}));  // green 16 -> 132
         EXPECT_EQ(Pixel(d, 1, 0), (Bgr{255, 255, 255}));
       }},
      {"16-bit 5-6-5 bit fields", with([](BmpSpec& b) {
         b.bitCount = 16;
         b.compression = 3;
         // With compression 3 the red, green and blue masks follow the 40-byte header in this
         // order. Green has six bits here, so 0x07E0 is full green, which the 5-5-5 layout would
         // read differently.
         b.extra = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
         b.pixels = Le16(0x07E0) + Le16(0xF800) + Le16(0x001F) + Le16(0);
       }),
       true, 2, 2, 24,
       [](const Dib& d) {
         EXPECT_EQ(Pixel(d, 0, 1), (Bgr{0, 255, 0}));
         EXPECT_EQ(Pixel(d, 1, 1), (Bgr{0, 0, 255}));
       }},
      {"bit fields after an odd 42-byte header", with([](BmpSpec& b) {
         // The masks now begin at 14 + 42 = 56. A reader that assumed 40 bytes would take them two
         // bytes early and get other values.
         b.headerSize = 42;
         b.bitCount = 16;
         b.compression = 3;
         b.extra = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
         b.pixels = Le16(0xF800) + Le16(0) + Le16(0) + Le16(0);
       }),
       true, 2, 2, 24, [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 1), (Bgr{0, 0, 255})); }},
      {"bit fields cut off", with([](BmpSpec& b) {
         b.bitCount = 16;
         b.compression = 3;
         // One mask of the three, after which the file ends at byte 58, eight bytes short of what
         // compression 3 needs.
         b.extra = Le32(0xF800);
         b.pixels.clear();
       }),
       false},
      {"32-bit", with([](BmpSpec& b) {
         b.bitCount = 32;
         // The fourth byte of each pixel is dropped, since the result has 24 bits; the 99s must
         // not show up in any colour.
         b.pixels = std::string{1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
       }),
       true, 2, 2, 24, [](const Dib& d) { EXPECT_EQ(Pixel(d, 1, 0), (Bgr{10, 11, 12})); }},
      {"V5 header", with([](BmpSpec& b) { b.headerSize = 124; }), true, 2, 2, 24,
       [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 1), (Bgr{1, 2, 3})); }},
      {"V4 header with bit fields inside", with([](BmpSpec& b) {
         b.headerSize = 108;
         b.bitCount = 32;
         b.compression = 3;
         // A header of this length holds the masks itself, at bytes 54 to 65, which MakeBmp leaves
         // zero. A mask without a set bit yields 0 for its channel, so these pixels come out black
         // despite their 0x40 bytes.
         b.pixels = std::string(16, '\x40');
       }),
       true, 2, 2, 24, [](const Dib& d) { EXPECT_EQ(Pixel(d, 0, 0), (Bgr{0, 0, 0})); }},  // masks all 0
      {"core header", with([](BmpSpec& b) { b.headerSize = 12; }), false},
      {"run-length compression", with([](BmpSpec& b) {
         b.bitCount = 8;
         b.compression = 1;
         b.palette = std::string(1024, '\x11');
       }),
       true, 2, 2, 8, [](const Dib& d) { EXPECT_EQ(d.bits[0], 0); }},  // made, pixels not read
      {"bit fields on 24 bits", with([](BmpSpec& b) { b.compression = 3; }), false},
      {"depth 7", with([](BmpSpec& b) { b.bitCount = 7; }), false},
      {"width 0", with([](BmpSpec& b) { b.width = 0; }), false},
      {"negative width", with([](BmpSpec& b) { b.width = -2; }), false},
      {"height 0", with([](BmpSpec& b) { b.height = 0; }), false},
      {"height INT32_MIN", with([](BmpSpec& b) { b.height = INT32_MIN; }), false},
      {"over the image limit", with([](BmpSpec& b) {
         // The rows would need 40000 * 3 * 40000 = 4.8 billion bytes, more than 32 bits can count,
         // although each side is an ordinary positive number.
         b.width = 40000;
         b.height = 40000;
       }),
       false},
      // Row bytes times the height past 2^63: a negative signed size.
      {"16-bit sizes whose product wraps", with([](BmpSpec& b) {
         b.bitCount = 16;
         b.width = b.height = INT32_MAX;
       }),
       false},
      {"24-bit sizes whose product wraps", with([](BmpSpec& b) { b.width = b.height = INT32_MAX; }), false},
      {"32-bit top-down sizes whose product wraps", with([](BmpSpec& b) {
         b.bitCount = 32;
         b.width = INT32_MAX;
         // Rows of 4 * (2^31 - 1) bytes times 2^31 - 1 rows make 2^64 - 2^34 + 4, which signed
         // 64-bit arithmetic would see as negative. Unlike INT32_MIN, this height still has a
         // positive counterpart.
         b.height = -INT32_MAX;
       }),
       false},
      {"truncated header", with([](BmpSpec&) {}).substr(0, 40), false},
      {"truncated rows", with([](BmpSpec&) {}).substr(0, 54 + 10), true, 2, 2, 24,
       [](const Dib& d) {
         // Ten of the 16 pixel bytes are left: the whole first row of 8 and two bytes of the next.
         // What is there is kept and the rest stays zero, so a short file still counts as loaded.
         EXPECT_EQ(Pixel(d, 0, 1), (Bgr{1, 2, 3}));
         EXPECT_EQ(Pixel(d, 1, 0), (Bgr{0, 0, 0}));  // the missing row is black
       }},
      {"empty", std::string(), false},
  };
  (void)bottomUp;
  for (const BmpRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Exactly the bytes, so the sanitizers see any read past them.
    std::vector<uint8_t> bytes(row.bytes.begin(), row.bytes.end());
    Dib dib;
    dib.CreateDib(3, 3, 24);  // a previous bitmap is always released
    // The empty case passes a real null pointer, as data() of an empty vector may or may not be
    // null.
    EXPECT_EQ(LoadDibMemory(dib, bytes.empty() ? nullptr : bytes.data(), bytes.size()), row.loads);
    EXPECT_EQ(dib.HasImage(), row.loads);
    if (!row.loads) continue;
    EXPECT_EQ(dib.width, row.width);
    // The top-down case stores -2 but expects 2: the loader turns the height positive and keeps
    // the direction out of the result.
    EXPECT_EQ(dib.height, row.height);
    EXPECT_EQ(dib.BitCount(), row.bitCount);
    EXPECT_EQ(dib.imageSize, dib.Stride() * dib.height);
    if (row.check) row.check(dib);
  }
}

// ---- the search ------------------------------------------------------------------

// Records every look-up the loader makes and answers from a small table.
struct FakeSources {
  // The state is static so that the lambdas need no captures. It survives from test to test, which
  // is why Install clears it.
  static inline std::vector<std::string> log;
  static inline std::map<std::string, ArcEntryInfo> archive;
  static inline std::map<int64_t, std::string> memberBytes;  // by offset
  static inline std::string extractTo;                       // a real file, or empty
  // The member opened last and the position in it. openArchiveMember sets both, so it has to run
  // before a read or an LZSS decode, which take their bytes from here.
  static inline int64_t openOffset = -1;
  static inline size_t readAt = 0;

  // Call this before the first load of a test. It empties the tables and replaces the callbacks,
  // so the entries a test wants have to be added afterwards.
  static void Install() {
    log.clear();
    archive.clear();
    memberBytes.clear();
    extractTo.clear();
    imageSources.findFile = [](const std::string& name) -> std::string {
      log.push_back("disk " + name);
      return platform::FileExists(name) ? platform::FindPath(name) : std::string();
    };
    imageSources.findArchiveEntry = [](const std::string& name, ArcEntryInfo& out) -> int64_t {
      log.push_back("archive " + name);
      auto it = archive.find(name);
      // -1 means that the name is in no archive, and out is left as it was. A hit returns the
      // entry's offset.
      if (it == archive.end()) return -1;
      out = it->second;
      return out.offset;
    };
    imageSources.openArchiveMember = [](const ArcEntryInfo& e) {
      log.push_back("open " + std::to_string(e.offset));
      openOffset = e.offset;
      readAt = 0;
      return true;
    };
    imageSources.closeArchiveInput = [] { log.push_back("close"); };
    imageSources.readArchiveInput = [](uint8_t* buffer, int64_t count) -> int64_t {
      log.push_back("read " + std::to_string(count));
      const std::string& b = memberBytes[openOffset];
      // Clamped so that the subtraction cannot fall below zero and a read at the end gives 0
      // bytes. With 10 bytes stored and 8 already read, a request for 5 returns 2.
      const size_t n = std::min<size_t>(size_t(count), b.size() - std::min(readAt, b.size()));
      std::memcpy(buffer, b.data() + readAt, n);
      readAt += n;
      return int64_t(n);
    };
    imageSources.lzssDecodeToMemory = [](uint8_t* buffer, int64_t packed, int64_t capacity) {
      log.push_back("lzss " + std::to_string(packed) + " " + std::to_string(capacity));
      // Nothing is unpacked: memberBytes already holds the finished picture, and the packed length
      // is just logged. The copy is limited by the capacity the loader offers.
      const std::string& b = memberBytes[openOffset];
      std::memcpy(buffer, b.data(), std::min<size_t>(b.size(), size_t(capacity)));
    };
    imageSources.decodeSpbStream = [](DecodedPicture& out, int64_t packed) {
      log.push_back("spb " + std::to_string(packed));
      out.width = 1;
      out.height = 1;
      // One pixel and one padding byte, a full 4-byte row.
      out.bits = {7, 8, 9, 0};
      return true;
    };
    imageSources.extractArchivedFile = [](std::string& name) {
      log.push_back("extract " + name);
      if (extractTo.empty()) return false;
      // Extraction answers by replacing the name with that of the extracted file, which the loader
      // then opens in place of the one asked for.
      name = extractTo;
      return true;
    };
  }
};

TEST_F(ImageTest, SearchOrderDiskArchivesExtraction) {
  FakeSources::Install();
  dir_.Write("on_disk.bmp", SolidBmp(2, 1, {1, 2, 3}));
  Surface s;

  // On disk: nothing else is asked.
  LoadImageToSurface(s, "on_disk.bmp");
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk on_disk.bmp"}));
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{1, 2, 3}));

  // Archives off: straight to extraction.
  FakeSources::log.clear();
  // The file exists nowhere, and a loud load would end in a message box; quiet loading lets the
  // log be compared.
  ignoreLoadErrors = 1;
  LoadImageToSurface(s, "gone.bmp");
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk gone.bmp", "extract gone.bmp"}));
  EXPECT_FALSE(s.HasImage());
  ignoreLoadErrors = 0;

  // Archives on: an LZSS member, decoded into length + 20 bytes.
  archivesEnabled = true;
  const std::string packed = SolidBmp(3, 2, {40, 50, 60});
  // The fields are the kind of packing, the offset, the packed length, the full length and the
  // archive. Kind 2 leads to the LZSS decoder, 1 to the spb decoder, and 0 is stored as it is.
  FakeSources::archive["lz.bmp"] = ArcEntryInfo{2, 100, 17, int64_t(packed.size()), "arc.qxa"};
  FakeSources::memberBytes[100] = packed;
  FakeSources::log.clear();
  LoadImageToSurface(s, "lz.bmp");
  // The picture is 54 + 2 * 12 = 78 bytes, so the decoder is offered 98. The close at the end
  // belongs to the open, here as in the spb case.
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk lz.bmp", "archive lz.bmp", "open 100",
                                                        "lzss 17 " + std::to_string(packed.size() + 20), "close"}));
  EXPECT_EQ(s.dib.width, 3);
  EXPECT_EQ(PixelAt(s, 2, 1), (Bgr{40, 50, 60}));

  // An spb member.
  FakeSources::archive["sp.bmp"] = ArcEntryInfo{1, 200, 33, 99, "arc.qxa"};
  FakeSources::log.clear();
  LoadImageToSurface(s, "sp.bmp");
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk sp.bmp", "archive sp.bmp", "open 200", "spb 33", "close"}));
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{7, 8, 9}));

  // Another extension not in the archives: extraction, whose copy is loaded
  // and deleted.
  dir_.Write("copy.bmp", SolidBmp(1, 1, {5, 5, 5}));
  FakeSources::extractTo = dir_ / "copy.bmp";
  FakeSources::log.clear();
  LoadImageToSurface(s, "pic.xyz");
  // The log has no open or read, as extraction does that work itself. The extension xyz cannot be
  // loaded, so the picture shows that the copy's name has taken the place of the old one.
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk pic.xyz", "archive pic.xyz", "extract pic.xyz"}));
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{5, 5, 5}));
  EXPECT_FALSE(dir_.Exists("copy.bmp"));
}

TEST_F(ImageTest, MissingFilesAndTheirMessages) {
  FakeSources::Install();
  Surface s;
  const std::string qxa = "QXAアーカイブからファイルx.bmpがみつかりません";

  // Archives on: a bmp or jpg name is the archive message.
  archivesEnabled = true;
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, "x.bmp"); });
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(test::Message(box), qxa);
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "x.jpg"); });
  EXPECT_EQ(test::Message(box), "QXAアーカイブからファイルx.jpgがみつかりません");
  // Any other name: extraction, then the open message.
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "x.png"); });
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイルx.pngを開けません。");
  // In the archives but no plug-in for it.
  FakeSources::archive["y.png"] = ArcEntryInfo{0, 5, 1, 1, "arc.qxa"};
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "y.png"); });
  EXPECT_EQ(test::Message(box), "ファイルy.pngを開けません。");
  // Stored uncompressed.
  FakeSources::archive["raw.bmp"] = ArcEntryInfo{0, 6, 1, 1, "arc.qxa"};
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "raw.bmp"); });
  EXPECT_EQ(test::Message(box), "BMPが圧縮されていません");
  // ... which quiet loading does not suppress.
  ignoreLoadErrors = 1;
  // The name was tried a moment ago. The reset makes sure that it cannot count as the picture the
  // surface already holds.
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "raw.bmp"); });
  EXPECT_EQ(test::Message(box), "BMPが圧縮されていません");

  // Quiet loading: nothing, without a message, archives on or off.
  const size_t before = Boxes();
  for (bool archives : {true, false}) {
    archivesEnabled = archives;
    for (const char* name : {"x.bmp", "x.jpg", "x.png"}) {
      s.ResetSurface();
      LoadImageToSurface(s, name);
      EXPECT_FALSE(s.HasImage()) << name;
    }
  }
  EXPECT_EQ(Boxes(), before);

  // The built-in cursors: a blank 2x2 image. For bmp names before the quiet
  // rule, for jpg names after it.
  systemImageLoading = 1;
  archivesEnabled = true;
  s.ResetSurface();
  LoadImageToSurface(s, "x.bmp");
  EXPECT_EQ(s.dib.width, 2);
  s.ResetSurface();
  // ignoreLoadErrors is still 1 from the block above, so the jpg name gives nothing here and the
  // blank image after the switch goes back to 0.
  LoadImageToSurface(s, "x.jpg");
  EXPECT_FALSE(s.HasImage());
  ignoreLoadErrors = 0;
  s.ResetSurface();
  LoadImageToSurface(s, "x.jpg");
  EXPECT_EQ(s.dib.height, 2);
  archivesEnabled = false;
  s.ResetSurface();
  LoadImageToSurface(s, "x.png");
  EXPECT_EQ(s.dib.width, 2);
  EXPECT_EQ(Boxes(), before);
}

TEST_F(ImageTest, FilesOnDiskThatDoNotLoad) {
  Surface s;
  dir_.Write("x.xyz", "whatever");
  dir_.Write("noext", "whatever");
  dir_.Write("bad.bmp", "BM not really");
  // The first three bytes are a JPEG signature, so the content looks right up to the point where
  // decoding starts.
  dir_.Write("bad.jpg", "\xFF\xD8\xFF garbage");
  // The files exist, but without a known extension they get the same message as a missing file.
  for (const char* name : {"x.xyz", "noext"}) {
    s.ResetSurface();
    test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, name); });
    EXPECT_EQ(box.title, "ロードエラー");
    EXPECT_EQ(test::Message(box), std::string("ファイル") + name + "を開けません。");
  }
  s.ResetSurface();
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, "bad.bmp"); });
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(test::Message(box), "ロード失敗!");
  // A JPEG that does not decode is fatal even when quiet.
  ignoreLoadErrors = 1;
  s.ResetSurface();
  box = Fatal([&] { LoadImageToSurface(s, "bad.jpg"); });
  EXPECT_EQ(test::Message(box), "JPEGがロード出来ません。OLEが使えません");
  s.ResetSurface();
  LoadImageToSurface(s, "bad.bmp");
  EXPECT_FALSE(s.HasImage());
}

TEST_F(ImageTest, PicturesClaimingHugeSizesAreFailedLoads) {
  // 70 bytes claiming 0x7fffffff x 0x7fffffff pixels at 24 bits.
  BmpSpec b;
  b.width = b.height = INT32_MAX;
  b.pixels = std::string(16, '\x55');
  const std::string huge = MakeBmp(b);
  ASSERT_EQ(huge.size(), 70u);
  pack::BitWriter spb;
  // The spb stream claims 65535 by 65535 pixels and ends there. At 3 bytes a pixel that is about
  // 12.9 billion bytes.
  spb.Put(65535, 16);
  spb.Put(65535, 16);
  dir_.Write("huge.bmp", huge);
  dir_.Write("huge.jpg", huge);  // the picture decoder goes by the content
  dir_.Write("huge.spb", spb.Finish());
  dir_.Write("screen.jpg", EncodeScreenGif(65535, 65535));
  const char* const failed = "ロード失敗!";
  const char* const ole = "JPEGがロード出来ません。OLEが使えません";
  const struct {
    const char* name;
    const char* message;  // loud
    bool boxWhenQuiet;    // the picture decoder's failure is fatal even then
  } cases[] = {
      {"huge.bmp", failed, false}, {":a;huge.bmp", failed, false}, {"huge.spb", failed, false},
      {"huge.jpg", ole, true},     {"screen.jpg", ole, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ignoreLoadErrors = 0;
    Surface s;
    const test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, c.name); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), c.message);
    EXPECT_FALSE(s.HasImage());
    ignoreLoadErrors = 1;
    Surface quiet;
    if (c.boxWhenQuiet) {
      EXPECT_EQ(test::Message(Fatal([&] { LoadImageToSurface(quiet, c.name); })), c.message);
    } else {
      const size_t before = Boxes();
      LoadImageToSurface(quiet, c.name);
      EXPECT_EQ(Boxes(), before);
    }
    EXPECT_FALSE(quiet.HasImage());
  }
}

// A decoder's rows become the bitmap itself, so a picture needs its decoded
// size once. The child runs with room for one and a half copies.
TEST(PictureMemoryTest, ADecodedPictureTakesItsRowsOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
#else
  const struct {
    const char* what;
    std::string bytes;
    int32_t side;
  } cases[] = {
      {"a GIF's logical screen", EncodeScreenGif(6000, 6000), 6000},
      {"a 24-bit BMP under a picture name", SolidBmp(3000, 3000, {0, 0, 255}), 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides give row lengths divisible by 4, 18000 and 9000 bytes, so there is no padding to
    // add: the pictures take 108,000,000 and 27,000,000 bytes.
    const int64_t rows = int64_t(c.side) * 3 * c.side;
    const auto decodeWithLittleRoom = [&] {
      long pages = 0;
      if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
      }
      // The first number in statm is the size of the address space in pages. Half a picture more
      // than one copy leaves room for the decoder's own needs, while a second full copy cannot be
      // allocated.
      const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(rows + rows / 2);
      const rlimit limit{room, room};
      // Exit code 2 means the limit could not be set and 3 that the picture failed or came out
      // wrong, so the two can be told apart. _Exit ends the child without running destructors or
      // exit handlers under the tight limit.
      if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
      Dib dib;
      const bool ok = DecodeOlePicture(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), dib);
      std::_Exit(ok && dib.width == c.side && Pixel(dib, 0, 0) == (Bgr{0, 0, 255}) ? 0 : 3);
    };
    // EXPECT_EXIT runs the statement in a child process. The limit lowers the hard value too,
    // which an ordinary process cannot raise again, so it must not reach the process that runs the
    // other tests.
    EXPECT_EXIT(decodeWithLittleRoom(), ::testing::ExitedWithCode(0), "");
  }
#endif
}

TEST_F(ImageTest, JpegModeRetriesWithTheJpegName) {
  dir_.Write("x.jpg", test::EncodeJpeg(4, 2, {0, 0, 255}));
  jpegRetry = 1;
  Surface s;
  LoadImageToSurface(s, ":a;x.bmp");
  EXPECT_TRUE(s.HasImage());
  // The retry changes the extension inside the whole image string and keeps the tag part, which is
  // why the mode is still that of ":a".
  EXPECT_EQ(s.name, ":a;x.jpg");
  EXPECT_EQ(s.transMode, 1);
  // Upper case is not the extension bmp: retried unchanged, and still missing.
  Surface t;
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(t, "X.BMP"); });
  EXPECT_EQ(box.title, "ロードエラー(JPEGMODE)");
  EXPECT_EQ(test::Message(box), "X.BMP");
}

TEST_F(ImageTest, JpegAndInterlacedGifDecodedByTheirContent) {
  // Neither side is a multiple of 8, so the last JPEG blocks are partly outside the picture; the
  // corner (16, 8) lies in such a block. Compression is lossy, hence the tolerance of 3.
  dir_.Write("photo.jpg", test::EncodeJpeg(17, 9, {30, 120, 200}));
  dir_.Write("anim.jpg", EncodeInterlacedGif(5, 11));  // a GIF under a JPEG name
  Surface s;
  LoadImageToSurface(s, ":c;photo.jpg");
  ASSERT_TRUE(s.HasImage());
  EXPECT_EQ(s.dib.width, 17);
  EXPECT_EQ(s.dib.height, 9);
  EXPECT_EQ(s.dib.BitCount(), 24);
  for (auto [x, y] : {std::pair{0, 0}, {16, 8}, {8, 4}}) {
    const Bgr p = PixelAt(s, x, y);
    EXPECT_NEAR(p[0], 30, 3);
    EXPECT_NEAR(p[1], 120, 3);
    EXPECT_NEAR(p[2], 200, 3);
  }
  LoadImageToSurface(s, "anim.jpg");
  ASSERT_TRUE(s.HasImage());
  EXPECT_EQ(s.dib.width, 5);
  EXPECT_EQ(s.dib.height, 11);
  // The GIF's table is in red, green, blue order and is turned round here. If transparency were
  // ignored, rows 3 and 7 would show the table's (9, 9, 9) instead of black.
  const Bgr byRow[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}};  // index 3 transparent: black
  for (int y = 0; y < 11; ++y) EXPECT_EQ(PixelAt(s, 4, y), byRow[y % 4]) << y;
}

TEST_F(ImageTest, ArchivedJpegFromMemoryThenThroughDmJpgForGood) {
  FakeSources::Install();
  archivesEnabled = true;
  const std::string good = test::EncodeJpeg(3, 3, {255, 255, 255});
  // The packed length is what the file copy takes; the memory path reads
  // the length.
  FakeSources::archive["a.jpg"] = ArcEntryInfo{0, 10, int64_t(good.size()), int64_t(good.size()), "arc.qxa"};
  FakeSources::memberBytes[10] = good;
  FakeSources::archive["bad.jpg"] = ArcEntryInfo{0, 20, 4, 4, "arc.qxa"};
  FakeSources::memberBytes[20] = "\xFF\xD8\xFF\x00";
  // The packed and full lengths differ on purpose: the log can then tell which of them the copy
  // through dm.jpg asks for.
  FakeSources::archive["b.jpg"] = ArcEntryInfo{0, 30, int64_t(good.size()), 12345, "arc.qxa"};
  FakeSources::memberBytes[30] = good;
  Surface s;
  LoadImageToSurface(s, ":c;a.jpg");
  EXPECT_EQ(s.dib.width, 3);
  EXPECT_EQ(oleMemoryJpeg, 1);

  // A member that does not decode turns memory decoding off, then fails
  // through the file as well.
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, "bad.jpg"); });
  EXPECT_EQ(test::Message(box), "JPEGがロード出来ません。OLEが使えません");
  EXPECT_EQ(oleMemoryJpeg, 0);
  // The temporary file is gone even though the load through it ended in a fatal error.
  EXPECT_FALSE(dir_.Exists("dm.jpg"));

  // From now on every archived JPEG goes through dm.jpg with its packed length.
  FakeSources::log.clear();
  s.ResetSurface();
  LoadImageToSurface(s, "b.jpg");
  EXPECT_EQ(s.dib.width, 3);
  EXPECT_EQ(FakeSources::log, (std::vector<std::string>{"disk b.jpg", "archive b.jpg", "open 30",
                                                        "read " + std::to_string(good.size()), "close"}));
  EXPECT_FALSE(dir_.Exists("dm.jpg"));
  oleMemoryJpeg = 1;
}

TEST_F(ImageTest, SameImageStringKeepsTheImageAndRewindsTheCell) {
  dir_.Write("c.bmp", SolidBmp(6, 2, {1, 1, 1}));
  Surface s;
  LoadImageToSurface(s, ":l/3,100,0;c.bmp");
  // The address of the pixels serves as proof: if it is the same after the second load, the bitmap
  // was not built again.
  const uint8_t* bits = s.dib.bits.data();
  s.cell = 2;
  LoadImageToSurface(s, ":l/3,100,0;c.bmp");
  EXPECT_EQ(s.cell, 0);
  EXPECT_EQ(s.dib.bits.data(), bits);
  EXPECT_EQ(s.cellCount, 3);
  EXPECT_EQ(s.cellInterval, 100);
  EXPECT_EQ(s.lastFrameTime, scope_.backend.clock);
  // Without a tag letter the default mode applies.
  defaultTransMode = 1;
  // Without the tag part this is a different image string, so the picture is loaded afresh and the
  // mode is chosen anew.
  LoadImageToSurface(s, "c.bmp");
  EXPECT_EQ(s.transMode, 1);
}

TEST_F(ImageTest, PlaceholderAndStringImage) {
  Surface s;
  s.alpha = 7;
  LoadImageToSurface(s, "*3");
  EXPECT_EQ(s.name, "*3");
  EXPECT_EQ(s.transMode, 0);
  EXPECT_EQ(s.dib.width, 1);
  EXPECT_EQ(s.dib.height, 1);
  EXPECT_EQ(s.alpha, -1);  // every load starts from the defaults

  WriteStrVariable(5, Sjis("名前"));
  LoadImageToSurface(s, ":s/24,24,2;#ffffff#ff0000$5");
  EXPECT_EQ(s.premultiplied, 1);
  EXPECT_EQ(s.transMode, 1);
  // Two colours give two cells, one for each way of drawing the text.
  EXPECT_EQ(s.cellCount, 2);
  EXPECT_EQ(s.cell, 0);
  EXPECT_EQ(s.cellInterval, 16777215);
  EXPECT_EQ(s.loopMode, 3);
  EXPECT_EQ(s.lastFrameTime, scope_.backend.clock);
  // String variables are global, so the text is cleared for the tests that follow.
  WriteStrVariable(5, "");
}

TEST_F(ImageTest, MaskFileCombination) {
  dir_.Write("face.bmp", Bmp24(2, 2, [](int x, int y) { return Bgr{uint8_t(10 + x), uint8_t(20 + y), 30}; }));
  dir_.Write("mask.bmp", SolidBmp(1, 1, {128, 128, 128}));  // smaller than the image
  dir_.Write("multi.bmp", SolidBmp(4, 1, {1, 1, 1}));
  Surface s;
  LoadImageToSurface(s, ":mmask.bmp;face.bmp");
  ASSERT_TRUE(s.HasImage());
  EXPECT_EQ(s.transMode, 1);
  EXPECT_EQ(s.name, "");  // the combined surface forgets its name
  // The result is twice as wide as the image: columns 0 and 1 hold the picture, columns 2 and 3
  // its mask. The 1x1 mask therefore covers just (2, 0).
  EXPECT_EQ(s.dib.width, 4);
  EXPECT_EQ(PixelAt(s, 1, 1), (Bgr{11, 21, 30}));
  EXPECT_EQ(PixelAt(s, 2, 0), (Bgr{128, 128, 128}));
  EXPECT_EQ(PixelAt(s, 3, 1), (Bgr{0, 0, 0}));  // not covered by the mask: black
  // A missing mask under quiet loading leaves the image opaque.
  ignoreLoadErrors = 1;
  LoadImageToSurface(s, ":mnone.bmp;face.bmp");
  // A mask value of 0 draws the pixel opaque in mode 1, so an unfilled mask half leaves the whole
  // picture visible.
  EXPECT_EQ(PixelAt(s, 2, 0), (Bgr{0, 0, 0}));
  ignoreLoadErrors = 0;
  s.ResetSurface();
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, ":mmask.bmp/2,10,0;multi.bmp"); });
  EXPECT_EQ(test::Message(box), "画像指定タグ:mファイル名のときは複数セル画像はサポートしていません。");
}

TEST_F(ImageTest, FiltersScaleTheFirstCellsImageHalf) {
  dir_.Write("m.bmp", SolidBmp(12, 1, {200, 100, 255}));
  Surface s;
  // Three mask cells of 4 columns: only columns 0 and 1 are filtered.
  LoadImageToSurface(s, "<b128>:a/3,100,0;m.bmp");
  // Each channel is scaled by 128 / 255: 200 gives 100, 100 gives 50 and 255 gives 128. Column 2
  // belongs to the mask and must keep its values, or the filter would change the transparency.
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{100, 50, 128}));
  EXPECT_EQ(PixelAt(s, 1, 0), (Bgr{100, 50, 128}));
  EXPECT_EQ(PixelAt(s, 2, 0), (Bgr{200, 100, 255}));
  LoadImageToSurface(s, "<rgb510,255,0>:c;m.bmp");  // red factor 255 x 2 saturates
  // The factors are in red, green, blue order and the pixel in the reverse: blue 255 * 0 = 0,
  // green 100 unchanged, and red 255 * 2 = 510 limited to 255.
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{0, 100, 255}));
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), 0, 0, 0};
  BmpSpec eight;
  eight.width = 1;
  eight.height = 1;
  eight.bitCount = 8;
  eight.palette = palette;
  eight.pixels = std::string(4, '\0');
  dir_.Write("p.bmp", MakeBmp(eight));
  test::RecordedBox box = Fatal([&] { LoadImageToSurface(s, "<b10>p.bmp"); });
  EXPECT_EQ(test::Message(box), "フルカラー画像以外ではフィルタはかけられません");
}

TEST_F(ImageTest, FileLogTakesEveryNameLoaded) {
  LogFlags.fileLog = 1;
  FileLogList.Reset("Velmflog.dat");
  ignoreLoadErrors = 1;
  Surface s;
  // The file does not exist, yet its name is logged; quiet loading keeps the failed load from
  // ending in a message box.
  LoadImageToSurface(s, ":a;chara/Face.bmp");
  LoadImageToSurface(s, ":s#ffffff$1");  // string images are not files
  EXPECT_EQ(FileLogList.count(), 1);
  // The name is stored without its tag part, in lower case and with a backslash for the slash, so
  // different spellings of one file share an entry.
  EXPECT_TRUE(FileLogList.Contains("chara\\face.bmp"));
}

}  // namespace
}  // namespace velm
