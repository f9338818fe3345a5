// The 20 functions plug-ins call, driven end to end by a real exec_dll
// plug-in (tests/plugins/exec.c) loaded into this process: what each one
// reports, what it draws and where, what it keeps in the sprite, and that
// numbers outside the tables and null pointers do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/menu_words.h"
#include "platform/files.h"
#include "plugin_world.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Bgr;
using test::kPluginH;
using test::kPluginW;
using test::PixelAt;

// gtest builds a new fixture for each test, so every test starts with the plug-in installed. A
// test sends a command string, compares the text the plug-in writes back, then looks at the
// globals the exports changed.
class ExportsTest : public test::PluginTest {
 protected:
  ExportsTest() { Install("exec", "exec.dll"); }

  // The plug-in's answer to `params`.
  std::string Exec(const std::string& params) {
    // Emptied first, so that an answer left over from an earlier call cannot pass for this one.
    retString[0] = '\0';
    // The host cuts the string at the first slash, so "exec.dll/size" calls exec.dll with the
    // parameters "size".
    ExecDll("exec.dll/" + params);
    return retString;
  }

  // Sprite n: `cells` cells of 10 x 10 pixels, cell i all `colours[i]`.
  void Cells(int32_t n, const std::vector<Bgr>& colours, int32_t transMode = 3) {
    // Cell and alpha are not set here: after the reset a sprite is expected to have cell 0 and
    // alpha -1, which the last test of this suite relies on.
    Surface& s = SpriteTable.surface[n];
    s.ResetSurface();
    s.CreateSurface(10 * int32_t(colours.size()), 10, 24);
    for (int32_t y = 0; y < 10; ++y) {
      // Integer division picks the colour: x 0 to 9 takes colours[0], x 10 to 19 takes colours[1].
      for (int32_t x = 0; x < s.dib.width; ++x) test::SetPixel(s, x, y, colours[size_t(x / 10)]);
    }
    // Set after the reset, which puts the cell count back to 1.
    s.cellCount = int32_t(colours.size());
    // With the default 3 the whole cell is picture. Mode 1 would give half of each cell to the
    // mask and show only 5 of the 10 pixels.
    s.transMode = transMode;
    SpriteTable.name[n] = "cells";
  }
};

// Bytes are blue, green, red. Each cell colour uses a channel of its own, so a wrong cell is told
// at once, and a pixel that is still kGrey was not drawn on.
constexpr Bgr kC0{10, 0, 0}, kC1{0, 20, 0}, kC2{0, 0, 30}, kGrey{7, 7, 7};

// The pixel of a pattern picture tells where it came from; RRGGBB as the
// plug-in reports it.
Bgr Coded(int32_t x, int32_t y) { return {uint8_t(10 * x), uint8_t(10 * y), 7}; }
// Turns the stored blue, green, red order round: Coded(5, 3) is {50, 30, 7} and becomes "071e32".
std::string Hex(Bgr c) {
  // Six digits and the NUL fit, since a uint8_t never needs more than two hex digits.
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c[2], c[1], c[0]);
  return text;
}

// Strides are width * 3 rounded up to a multiple of four: 63 pixels take 189 bytes and get 192, 5
// pixels take 15 and get 16.
TEST_F(ExportsTest, ScreenSizeWindowAndTheContextsOfBothBuffers) {
  struct Case {
    int32_t width;
    int32_t stride;
  } cases[] = {{64, 192}, {63, 192}, {62, 188}, {5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The size has to be in place before the buffers are created from it.
    ScreenSize = ScreenSizeT{c.width, 20};
    CreateScreenSurfaces();
    EXPECT_EQ(Exec("size"), std::to_string(c.width) + " 20 20 1");
    // The number a plug-in leaves for getret is 32 bits wide, so the window handle is compared
    // after the same narrowing.
    EXPECT_EQ(retValue, int32_t(engine_.window));
    // One context as the plug-in prints it: width, height, bits per pixel, stride. Both buffers
    // must give the same four numbers.
    const std::string s = std::to_string(c.width) + " 20 24 " + std::to_string(c.stride);
    EXPECT_EQ(Exec("dc"), s + " " + s + " 1");
    // The contexts are the buffers' own rows: a pixel written through one
    // lands where the buffer keeps it.
    EXPECT_EQ(PixelAt(BackBuffer, 1, 2), (Bgr{1, 2, 3}));
    EXPECT_EQ(PixelAt(NextImage, 3, 4), (Bgr{4, 5, 6}));
    // The plug-in writes a different pixel and colour into each buffer. This one would not be
    // black if both contexts led to BackBuffer.
    EXPECT_EQ(PixelAt(BackBuffer, 3, 4), (Bgr{0, 0, 0}));
  }
}

// The shown width is the image width divided by the cell count, and halved again in mode 1: 400 /
// 4 / 2 = 50. A count below 1 divides as if it were 1, so -3 cells in mode 1 give 400 / 2 = 200,
// yet the count itself is reported unchanged.
TEST_F(ExportsTest, GetSpriteDataReportsTheShownCellWidth) {
  struct Case {
    const char* what;
    int32_t width, cells, transMode;
    const char* answer;  // result, cell width, height, cell count, result again
  } cases[] = {
      {"four mask cells", 400, 4, 1, "4 50 10 4 4"},
      {"four opaque cells", 400, 4, 3, "4 100 10 4 4"},
      {"one cell", 30, 1, 0, "1 30 10 1 1"},
      {"no cells", 400, 0, 3, "0 400 10 0 0"},
      {"fewer than no cells", 400, -3, 1, "-3 200 10 -3 -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface& s = SpriteTable.surface[12];
    s.ResetSurface();
    s.CreateSurface(c.width, 10, 24);
    s.cellCount = c.cells;
    s.transMode = c.transMode;
    EXPECT_EQ(Exec("sprite 12"), c.answer);
  }
  SpriteTable.surface[12].ResetSurface();
  EXPECT_EQ(Exec("sprite 12"), "1 0 0 1 1") << "no image";
  // Outside 0 to 999 the result is 0 and the outputs are not written; -7 is what they held before
  // the call.
  EXPECT_EQ(Exec("sprite -1"), "0 -7 -7 -7 0");
  EXPECT_EQ(Exec("sprite 1000"), "0 -7 -7 -7 0");
  EXPECT_EQ(Exec("sprite 999"), "1 0 0 1 1");
}

// The cell is held to 0..2 here and the opacity to 0..255, and the sprite keeps the held values. A
// negative opacity therefore means invisible, unlike in RenderSprite below.
TEST_F(ExportsTest, DrawSpKeepsTheClampedCellAndOpacityAndDrawsIntoBackBuffer) {
  struct Case {
    int32_t cell, alpha;
    int32_t keptCell, keptAlpha;
    Bgr shown;
  } cases[] = {
      {9, 255, 2, 255, kC2}, {-4, 255, 0, 255, kC0}, {1, 300, 1, 255, kC1},
      {1, -1, 1, 0, kGrey},  {2, -20, 2, 0, kGrey},  {0, 0, 0, 0, kGrey},
  };
  // Loaded once for all cases, so the cell and alpha of the case before are still there and each
  // call has to replace them.
  Cells(4, {kC0, kC1, kC2});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " alpha " << c.alpha);
    test::FillBgr(BackBuffer, kGrey);
    test::FillBgr(NextImage, kGrey);
    Exec("drawsp 4 " + std::to_string(c.cell) + " " + std::to_string(c.alpha) + " 5 6");
    EXPECT_EQ(SpriteTable.surface[4].cell, c.keptCell);
    EXPECT_EQ(SpriteTable.surface[4].alpha, c.keptAlpha);
    EXPECT_EQ(PixelAt(BackBuffer, 5, 6), c.shown);
    // A 10 x 10 cell at (5, 6) ends at (14, 15), so this is its last pixel, and the next two
    // checks look just outside its right and left edges.
    EXPECT_EQ(PixelAt(BackBuffer, 14, 15), c.shown);
    EXPECT_EQ(PixelAt(BackBuffer, 15, 6), kGrey);
    EXPECT_EQ(PixelAt(BackBuffer, 4, 6), kGrey);
    EXPECT_EQ(PixelAt(NextImage, 5, 6), kGrey) << "only BackBuffer";
  }
  // Clipped to the screen only.
  test::FillBgr(BackBuffer, kGrey);
  Exec("drawsp 4 1 255 -5 40");
  // Starting at x = -5, five of the ten columns are cut off and the other five land on columns 0
  // to 4. Rows 40 to 47 remain of the ten.
  EXPECT_EQ(PixelAt(BackBuffer, 0, 40), kC1);
  EXPECT_EQ(PixelAt(BackBuffer, 4, kPluginH - 1), kC1);
  EXPECT_EQ(PixelAt(BackBuffer, 5, 40), kGrey);
  EXPECT_TRUE(DirtyRect.IsEmpty()) << "the exports mark nothing";
}

// Opacity is capped at 255, but anything negative is kept as -1 and draws the sprite opaque: 999
// becomes 255 and -7 becomes -1.
TEST_F(ExportsTest, RenderSpriteDrawsIntoNextImageAndKeepsWhatItWasGiven) {
  Cells(4, {kC0, kC1, kC2});
  struct Case {
    int32_t cell, alpha;
    int32_t keptCell, keptAlpha;
    Bgr shown;
  } cases[] = {
      {1, 255, 1, 255, kC1},
      {9, -1, 2, -1, kC2},  // the renderer shows the last cell
      {-3, 999, 0, 255, kC0},
      {0, -7, 0, -1, kC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " alpha " << c.alpha);
    test::FillBgr(BackBuffer, kGrey);
    test::FillBgr(NextImage, kGrey);
    // Here the position comes before the opacity; drawsp takes the opacity first.
    Exec("render 4 " + std::to_string(c.cell) + " 5 6 " + std::to_string(c.alpha));
    EXPECT_EQ(SpriteTable.surface[4].cell, c.keptCell);
    EXPECT_EQ(SpriteTable.surface[4].alpha, c.keptAlpha);
    EXPECT_EQ(PixelAt(NextImage, 5, 6), c.shown);
    EXPECT_EQ(PixelAt(NextImage, 14, 15), c.shown);
    EXPECT_EQ(PixelAt(NextImage, 15, 6), kGrey);
    EXPECT_EQ(PixelAt(BackBuffer, 5, 6), kGrey) << "only NextImage";
  }
  // Past the right and bottom edges of the screen.
  test::FillBgr(NextImage, kGrey);
  Exec("render 4 1 60 45 255");
  EXPECT_EQ(PixelAt(NextImage, kPluginW - 1, kPluginH - 1), kC1);
  // The cell covers columns 60 to 63 and rows 45 to 47 of the screen, so column 59 is the first
  // one left of it.
  EXPECT_EQ(PixelAt(NextImage, 59, 45), kGrey);
}

// What the rotated renderer draws is its own tests' business; here, what
// the two exports keep and that they leave NextImage alone.
TEST_F(ExportsTest, DrawSp2AndDrawBg2KeepWhatTheyAreGiven) {
  Cells(4, {kC0, kC1, kC2});
  test::FillBgr(NextImage, kGrey);
  Exec("drawsp2 4 9 300 32 24 100 100 0");
  EXPECT_EQ(SpriteTable.surface[4].cell, 2);
  // These limits are DrawSp's: 300 becomes 255, and the -9 below becomes 0 rather than -1.
  EXPECT_EQ(SpriteTable.surface[4].alpha, 255);
  Exec("drawsp2 4 -2 -9 32 24 200 50 90");
  EXPECT_EQ(SpriteTable.surface[4].cell, 0);
  EXPECT_EQ(SpriteTable.surface[4].alpha, 0);

  // Values the call must replace: bg2 turns the background into a single opaque cell, whatever was
  // set before.
  BackgroundSurface.transMode = 1;
  BackgroundSurface.cellCount = 2;
  BackgroundSurface.cell = 1;
  BackgroundSurface.alpha = 10;
  Exec("bg2 32 24 100 100 180");
  EXPECT_EQ(BackgroundSurface.transMode, 3);
  EXPECT_EQ(BackgroundSurface.cellCount, 1);
  EXPECT_EQ(BackgroundSurface.cell, 0);
  EXPECT_EQ(BackgroundSurface.alpha, 255);
  EXPECT_EQ(PixelAt(NextImage, 32, 24), kGrey);
}

TEST_F(ExportsTest, DrawBgCopiesTheBackgroundIntoBackBuffer) {
  for (int32_t y = 0; y < kPluginH; ++y) {
    // The remainder keeps Coded below 256, at most 190. It also tells a picture turned upside
    // down: row 47 would then appear at the top as Coded(0, 7) instead of Coded(0, 0).
    for (int32_t x = 0; x < kPluginW; ++x) test::SetPixel(BackgroundSurface, x, y, Coded(x % 20, y % 20));
  }
  test::FillBgr(BackBuffer, kGrey);
  test::FillBgr(NextImage, kGrey);
  Exec("bg");
  for (auto [x, y] : {std::pair{0, 0}, {kPluginW - 1, kPluginH - 1}, {33, 7}}) {
    EXPECT_EQ(PixelAt(BackBuffer, x, y), Coded(x % 20, y % 20));
  }
  EXPECT_EQ(PixelAt(NextImage, 0, 0), kGrey);
}

TEST_F(ExportsTest, FillAndClearTakeTheWholeBackBuffer) {
  test::FillBgr(NextImage, kGrey);
  // Only the low byte of each number counts: 511 is 0x1FF and gives 255, 258 is 0x102 and gives 2,
  // -1 gives 255. Clamping would have given 255, 255 and 0.
  Exec("fill 511 258 -1");
  for (auto [x, y] : {std::pair{0, 0}, {kPluginW - 1, kPluginH - 1}, {20, 30}}) {
    EXPECT_EQ(PixelAt(BackBuffer, x, y), (Bgr{255, 2, 255}));
  }
  Exec("clear");
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(BackBuffer, kPluginW - 1, kPluginH - 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(NextImage, 0, 0), kGrey);
  EXPECT_TRUE(DirtyRect.IsEmpty());
}

TEST_F(ExportsTest, BltIntoAContextOverThePlugInsOwnMemory) {
  // Sprite 4: two mask cells, 6 x 4 in all; the whole image is copied.
  Surface& s = SpriteTable.surface[4];
  s.CreateSurface(6, 4, 24);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 6; ++x) test::SetPixel(s, x, y, Coded(x, y));
  }
  // Two mask cells make the shown cell far narrower than the image, so finding column 5 in the
  // context proves that the whole image was copied.
  s.cellCount = 2;
  s.transMode = 1;
  // What an untouched pixel of the plug-in's memory reads as. A context of 8 x 7 is larger than
  // the 6 x 4 picture, so three of its corners stay like this, while one of 3 x 2 cuts the picture
  // off at (2, 1).
  const std::string unset = "eeeeee";
  struct Case {
    const char* params;
    std::string answer;  // result, the context's four corners, guard kept
  } cases[] = {
      {"blt 4 6 4 24",
       "1 " + Hex(Coded(0, 0)) + " " + Hex(Coded(5, 0)) + " " + Hex(Coded(0, 3)) + " " + Hex(Coded(5, 3)) + " 1"},
      {"blt 4 6 4 32",
       "1 " + Hex(Coded(0, 0)) + " " + Hex(Coded(5, 0)) + " " + Hex(Coded(0, 3)) + " " + Hex(Coded(5, 3)) + " 1"},
      {"blt 4 8 7 24", "1 " + Hex(Coded(0, 0)) + " " + unset + " " + unset + " " + unset + " 1"},
      {"blt 4 3 2 32",
       "1 " + Hex(Coded(0, 0)) + " " + Hex(Coded(2, 0)) + " " + Hex(Coded(0, 1)) + " " + Hex(Coded(2, 1)) + " 1"},
      {"blt 4 5 3 24",
       "1 " + Hex(Coded(0, 0)) + " " + Hex(Coded(4, 0)) + " " + Hex(Coded(0, 2)) + " " + Hex(Coded(4, 2)) + " 1"},
      {"blt 4 5 3 16", "0 " + unset + " " + unset + " " + unset + " " + unset + " 1"},
      {"blt 5 3 3 24", "0 " + unset + " " + unset + " " + unset + " " + unset + " 1"},  // no image
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(c.params), c.answer) << c.params;

  // An 8-bit picture arrives as colours.
  test::Make8(SpriteTable.surface[6], 4, 4);
  // The context receives the palette's colour, not the palette index.
  EXPECT_EQ(Exec("blt 6 4 4 24"), "1 00ff00 00ff00 00ff00 00ff00 1");

  for (int32_t y = 0; y < kPluginH; ++y) {
    for (int32_t x = 0; x < kPluginW; ++x) test::SetPixel(BackgroundSurface, x, y, Coded(x % 20, y % 20));
  }
  // The background is 64 x 48: a context 70 wide is not covered at its right edge, and one 50 high
  // is not covered at its bottom.
  EXPECT_EQ(Exec("bltbg 70 2 32"), "1 " + Hex(Coded(0, 0)) + " " + unset + " " + Hex(Coded(0, 1)) + " " + unset + " 1");
  EXPECT_EQ(Exec("bltbg 4 50 24"), "1 " + Hex(Coded(0, 0)) + " " + Hex(Coded(3, 0)) + " " + unset + " " + unset + " 1");
}

TEST_F(ExportsTest, AllocDibCopiesTheRowsThePlugInThenFrees) {
  Surface picture;
  // Five pixels take 15 bytes, so the rows are padded and width * 3 would be the wrong step
  // between them.
  picture.CreateSurface(5, 3, 24);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) test::SetPixel(picture, x, y, Coded(x, y));
  }
  ASSERT_TRUE(picture.dib.SaveDibFile(game_ / "a.bmp"));
  // The first bytes are the bottom row's.
  EXPECT_EQ(Exec("alloc a.bmp"), "5 3 0 " + Hex(Coded(0, 2)));
  EXPECT_EQ(retValue, 1) << "FreeDIB clears the pointer";

  Surface eight;
  test::Make8(eight, 4, 2);
  ASSERT_TRUE(eight.dib.SaveDibFile(game_ / "p.bmp"));
  // The third number is the palette size. With 8 bits per pixel the hex digits are the first three
  // palette indexes, not one colour.
  EXPECT_EQ(Exec("alloc p.bmp"), "4 2 256 000000");

  // Tags are read as the image commands read them.
  EXPECT_EQ(Exec("alloc :a;a.bmp"), "5 3 0 " + Hex(Coded(0, 2)));

  // With load errors ignored, a missing file gives the plug-in a null pointer and zero sizes;
  // otherwise the same call ends in the fatal box below.
  ignoreLoadErrors = 1;
  EXPECT_EQ(Exec("alloc missing.bmp"), "0 0 0 null");
  ignoreLoadErrors = 0;
  const test::RecordedBox box = test::ExpectFatal(scope_, [&] { Exec("alloc missing.bmp"); });
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイルmissing.bmpを開けません。");
}

TEST_F(ExportsTest, QxaGetFileGivesTheArchiveTheOffsetAndTheUnpackedLength) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "velm velm ";
  const pack::QxaMember packed = pack::LzssMember("data\\text.txt", text);
  // The two lengths must differ, or the length check below could not tell the unpacked length,
  // 300, from the packed one.
  ASSERT_LT(packed.data.size(), text.size());
  // One leading byte (qx2): the offset is counted after it.
  game_.Write("arc.qxa", pack::WriteQxa({pack::StoredMember("first.bin", "12345"), packed}, 1));
  // Has to agree with the leading byte count given to WriteQxa above, or the archive would be read
  // from the wrong place.
  ArchivePrefix.oneByte = 1;
  ASSERT_FALSE(archivesEnabled) << "works with archives off as well";
  // Members are found whatever the letter case and the direction of the slash.
  for (const char* name : {"data\\text.txt", "DATA/Text.TXT"}) {
    SCOPED_TRACE(name);
    const std::string answer = Exec(std::string("qxa ") + name);
    int32_t ok = 0, offset = 0, length = 0;
    char path[256] = "";
    // The path comes last because %255s reads up to the next white space; 255 characters and the
    // NUL fill the array.
    ASSERT_EQ(std::sscanf(answer.c_str(), "%d %d %d|%255s", &ok, &offset, &length, path), 4) << answer;
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(retValue, 1);
    EXPECT_EQ(length, int32_t(text.size()));
    // Both sides go through FindPath, so only the file counts and not how its path is spelt.
    EXPECT_EQ(platform::FindPath(path), platform::FindPath("arc.qxa"));
    // The bytes there are still the packed stream.
    EXPECT_EQ(game_.Read("arc.qxa").substr(size_t(1 + offset), packed.data.size()), packed.data);
  }
  // For an unknown member the outputs keep what the plug-in had put in them, here -1, -1 and
  // "unset".
  EXPECT_EQ(Exec("qxa none.txt"), "0 -1 -1|unset");
  EXPECT_EQ(retValue, 0);
}

TEST_F(ExportsTest, TheFontFaceAndItsPlaceInTheMenu) {
  // These globals outlive the fixture, so they are saved by hand and put back at the end.
  const std::string oldFace = selectedFontFace;
  const int32_t oldCount = fontFaceCount;
  const std::string old0 = FontFaceTable[0], old1 = FontFaceTable[1];
  FontFaceTable[0] = "Other";
  FontFaceTable[1] = "Test Face";
  fontFaceCount = 2;
  selectedFontFace = "Test Face";
  // Index in the table, length of the name, then the name itself.
  EXPECT_EQ(Exec("font"), "1 9|Test Face");
  selectedFontFace = "Elsewhere";
  EXPECT_EQ(Exec("font"), "-5 9|Elsewhere") << "the index is left alone";
  selectedFontFace = std::string(300, 'f');
  // The 300 characters are cut to 255. The plug-in quotes only 240 of them, which together with
  // the 7 characters before them fit into the 256 bytes of retString.
  EXPECT_EQ(Exec("font"), "-5 255|" + std::string(240, 'f'));
  selectedFontFace = oldFace;
  fontFaceCount = oldCount;
  FontFaceTable[0] = old0;
  FontFaceTable[1] = old1;
}

TEST_F(ExportsTest, DoEventsPumpsAndTellsOfAConfirmedClose) {
  const uint32_t start = scope_.backend.clock;
  EXPECT_EQ(Exec("events 4"), "4 0");
  EXPECT_GE(scope_.backend.clock - start, 8u) << "2 ms each";
  quitting = 1;
  // The loop of four stops after its first call, because that call already reports the close.
  EXPECT_EQ(Exec("events 4"), "1 1");
  quitting = 0;
}

TEST_F(ExportsTest, RefreshShowsTheWholeBackBuffer) {
  test::FillBgr(BackBuffer, kC1);
  // A colour found in neither buffer, so that only a real repaint can produce the values below.
  // The 20 of kC1's green is 0x14.
  std::fill(Window().pixels.begin(), Window().pixels.end(), 0x123456);
  Exec("refresh");
  EXPECT_EQ(WindowPixel(0, 0), 0x001400u);
  EXPECT_EQ(WindowPixel(kPluginW - 1, kPluginH - 1), 0x001400u);
}

TEST_F(ExportsTest, NumbersOutsideTheTablesAndNullPointersDoNothing) {
  // Slots 0 and 999 are the neighbours of -1 and 1000. A bad number that was clamped instead of
  // refused would change one of them.
  Cells(0, {kC0, kC1});
  SpriteTable.surface[0].cell = 1;
  SpriteTable.surface[0].alpha = 77;
  Cells(999, {kC2});
  test::FillBgr(BackBuffer, kGrey);
  test::FillBgr(NextImage, kC1);
  // Copies of all the bytes, because a stray write could land anywhere in the buffers.
  const std::vector<uint8_t> back = BackBuffer.dib.bits, next = NextImage.dib.bits;
  EXPECT_EQ(Exec("misuse"), "0 0 0 0 0 0 0 0 0 0 dib 0 0 0 (nil)");
  EXPECT_EQ(BackBuffer.dib.bits, back);
  EXPECT_EQ(NextImage.dib.bits, next);
  EXPECT_EQ(SpriteTable.surface[0].cell, 1);
  EXPECT_EQ(SpriteTable.surface[0].alpha, 77);
  EXPECT_EQ(SpriteTable.surface[999].cell, 0);
  EXPECT_EQ(SpriteTable.surface[999].alpha, -1);
}

}  // namespace
}  // namespace velm
