// The drawing family in process on a 320x240 screen: effects and the window
// effect declared, the filters and what they mark, bars and number displays
// as composition draws them (number glyphs from the synthetic source), the
// drawing commands that paint BackBuffer, the window's picture read back,
// `blt` onto the window, and the family's errors as one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "core/variables.h"
#include "golden.h"
#include "graphics/alpha.h"
#include "graphics/bars.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "input/input.h"
#include "interpreter_fixture.h"
#include "platform/glyphs.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

constexpr int32_t kW = 320, kH = 240;
// Bgr lists blue, green, red, so {0, 0, 255} is red. The fixture fills BackgroundSurface with
// kGrey, so a grey pixel in NextImage was composed with nothing drawn over it.
constexpr Bgr kGrey{64, 64, 64}, kBlack{0, 0, 0};

// One array of the four edges, so that a single EXPECT_EQ compares and prints them together. A
// mark over the whole screen reads 0, 0, 319, 239.
std::array<int32_t, 4> Pending() { return {DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}; }

// Runs script text through InterpreterTest and then looks at pixels, tables and DirtyRect. Three
// layers have to be kept apart: NextImage holds what was composed, BackBuffer what a command
// painted or an effect copied, and the window's picture what has been shown.
class DrawingCommandsTest : public test::InterpreterTest {
 protected:
  // ScreenSize is set before CreateScreenSurfaces, which is given no size of its own, and the
  // background is filled only after the surfaces exist and the graphics state is reset.
  DrawingCommandsTest() {
    platform::ResetWindows();
    platform::WindowDesc desc;
    desc.proc = test::PaintBackBufferProc;
    // The tests address client pixels up to 319,239, so the outer size is worked out from a
    // 320x240 client area.
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kW, kH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    ScreenSize = ScreenSizeT{kW, kH};
    CreateScreenSurfaces();
    GraphicsResetState();
    ResetWorld();
    test::FillBgr(BackgroundSurface, kGrey);
    platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
  }
  // The glyph source, the tables, ButtonSurface and ScreenSize are globals that outlive the
  // fixture. ButtonSurface is emptied here because ResetWorld does not touch it and the `blt` test
  // begins without a button image.
  ~DrawingCommandsTest() override {
    platform::SetSyntheticGlyphSource({});
    ResetWorld();
    ButtonSurface.ResetSurface();
    ScreenSize = ScreenSizeT{};
  }
  static void ResetWorld() {
    EffectTable.Reset();
    // Emptied by hand, since effect_test.cpp expects ResetEffectTable to keep mask names, and a
    // name left by one test could hide a missing mask in the next.
    for (EffectEntry& e : EffectTable.entries) e.maskImage.clear();
    effectSpeed = effectCut = 0;
    effectPause = 30;
    WindowEffect = WindowEffectT{};
    ScreenFilter = ScreenFilterT{};
    ClearBarsAndNumberDisplays();
    jpegRetry = modeTorvel = modeQuil = 0;
    DirtyRect = DirtyRectT{};
    textWindowShown = textWindowDrawn = 0;
  }

  platform::WindowPicture& Window() { return platform::GetWindowPicture(engine_.window); }
  // Reads the shown picture as 0xRRGGBB with the top byte masked off. A point outside the window
  // fails the test and yields 0xDEAD instead of indexing past the pixels.
  uint32_t WindowAt(int32_t x, int32_t y) {
    const platform::WindowPicture& p = Window();
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
      ADD_FAILURE() << "no window pixel " << x << "," << y;
      return 0xDEADu;
    }
    return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
  }
  // Recomposes the whole screen on each call, so values written straight into a table or
  // ScreenFilter show without a script. A test of a partial ComposeRect must read NextImage
  // itself.
  Bgr Composed(int32_t x, int32_t y) {
    ComposeRect(nullptr);
    return PixelAt(NextImage, x, y);
  }
};

// ---- the table and its errors -------------------------------------------------------

TEST_F(DrawingCommandsTest, Errors) {
  struct Case {
    const char* script;
    // True runs the line through DefineError, false through MainError: `effect` is tested as a
    // declaration, the other commands as main script.
    bool define;
    const char* title;
    const char* message;
  };
  // 1 and 256 are the nearest numbers outside the accepted 2 to 255. `#12345g` starts like a
  // colour and gets the colour message, while `red` and `on` get the one listing what `monocro`
  // takes. A null message checks the title alone.
  const Case cases[] = {
      {"effect 1,10,100", true, "パラメータエラー", "effect命令の第一パラメータは2～255です。"},
      {"effect 256,1", true, "パラメータエラー", "effect命令の第一パラメータは2～255です。"},
      {"effect 10,10", true, "構文エラー", nullptr},  // no time: the missing comma
      {"effect 10,15,100", true, "構文エラー", nullptr},  // no mask
      {"geteffectspeed 5", false, "構文エラー", "geteffectspeedの第一引数は数字変数です。"},
      {"monocro red", false, "構文エラー",
       "monocro命令の次は#rrggbbで色指定、もしくは、offでモノクロ指定を解除、です。"},
      {"monocro on", false, "構文エラー",
       "monocro命令の次は#rrggbbで色指定、もしくは、offでモノクロ指定を解除、です。"},
      {"monocro #12345g", false, "構文エラー",
       "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"bar 0,1,0,0,10,10,10", false, "構文エラー", nullptr},
      {"prnum 0,1,0,0,10,10,zz", false, "構文エラー",
       "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"quakex 2", false, "構文エラー", nullptr},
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

// ---- effects ------------------------------------------------------------------------

TEST_F(DrawingCommandsTest, EffectDeclarationsTakeTheirArgumentsByType) {
  // A mask from earlier: `effect 5,10,200` names none, and the entry is expected to keep this one.
  EffectTable.entries[5].maskImage = "kept.bmp";
  // The type decides which arguments are read: 1 needs no time, 10 takes a time, 15 a time and a
  // mask that may be a string expression, and 99 passes here with a time alone.
  Define("effect 2,1\neffect 3,10,500\neffect 4,15,300,\"mask\" + \".bmp\"\neffect 5,10,200\neffect 6,99,20\n"
         "effectblank 12\neffectcut\njpegmode\nmode_torvel\nmode_quil\nseteffectspeed 1\n");
  const auto& e = EffectTable.entries;
  EXPECT_EQ(e[2].type, 1);
  EXPECT_EQ(e[2].time, 0);
  EXPECT_EQ((std::pair{e[3].type, e[3].time}), (std::pair{10, 500}));
  EXPECT_EQ(e[4].maskImage, "mask.bmp");
  EXPECT_EQ(e[5].maskImage, "kept.bmp");
  EXPECT_EQ((std::pair{e[6].type, e[6].time}), (std::pair{99, 20}));
  EXPECT_EQ(effectPause, 12);
  EXPECT_EQ(effectCut, 1);
  EXPECT_EQ(jpegRetry, 1);
  EXPECT_EQ(modeTorvel, 1);
  EXPECT_EQ(modeQuil, 1);
  EXPECT_EQ(effectSpeed, 1);
}

TEST_F(DrawingCommandsTest, WindowEffectAndEffectSpeed) {
  Lines("windoweffect 10,300\n");
  EXPECT_EQ((std::pair{WindowEffect.type, WindowEffect.time}), (std::pair{10, 300}));
  Lines("windoweffect 18,200,\"m.bmp\"\n");
  EXPECT_EQ(WindowEffect.mask, "m.bmp");
  // Type 1 is given without a time, so the 200 of the line before stays.
  Lines("windoweffect 1\n");
  EXPECT_EQ(WindowEffect.type, 1);
  EXPECT_EQ(WindowEffect.time, 200);
  Lines("seteffectspeed 2\ngeteffectspeed %7\n");
  EXPECT_EQ(NumVariables[7], 2);
}

TEST_F(DrawingCommandsTest, PrintRunsTheEffectOverThePendingRectangleAndRepaintShowsAll) {
  test::FillBgr(BackgroundSurface, Bgr{1, 2, 3});
  // Marks the top left corner only. Pixel 5,5 is inside and gets copied; 50,50 is outside and
  // stays black until `repaint`, which does not depend on the pending rectangle.
  AddDirtyRect(0, 0, 9, 9);
  Lines("print 1\n");
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), (Bgr{1, 2, 3}));
  EXPECT_EQ(PixelAt(BackBuffer, 50, 50), kBlack);
  EXPECT_EQ(WindowAt(5, 5), 0x030201u);
  Lines("repaint\n");
  EXPECT_EQ(PixelAt(BackBuffer, 50, 50), (Bgr{1, 2, 3}));
  EXPECT_EQ(WindowAt(319, 239), 0x030201u);
}

// ---- filters --------------------------------------------------------------------

TEST_F(DrawingCommandsTest, FiltersMarkTheWholeScreen) {
  test::FillBgr(BackgroundSurface, Bgr{30, 60, 90});
  Lines("monocro #FF8000\n");
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, kW - 1, kH - 1}));
  EXPECT_EQ(ScreenFilter.monocro, 1);
  EXPECT_EQ((std::array{ScreenFilter.monocroRed, ScreenFilter.monocroGreen, ScreenFilter.monocroBlue}),
            (std::array{255, 128, 0}));
  // The expected grey level is 60, the mean of 30, 60 and 90. Red at 255 keeps 60, green at 128
  // gives AlphaTable[128][60], blue at 0 gives 0.
  EXPECT_EQ(Composed(0, 0), (Bgr{0, AlphaTable[128][60], 60}));
  DirtyRect = DirtyRectT{};
  Lines("monocro OFF\n");
  EXPECT_EQ(ScreenFilter.monocro, 0);
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, kW - 1, kH - 1}));
  DirtyRect = DirtyRectT{};
  // Type 3 marks the screen yet leaves the colours as they are, while type 1 replaces each byte by
  // 255 minus itself: 30, 60, 90 become 225, 195, 165.
  Lines("nega 3\n");
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, kW - 1, kH - 1}));
  EXPECT_EQ(Composed(0, 0), (Bgr{30, 60, 90}));
  Lines("nega 1\n");
  EXPECT_EQ(Composed(0, 0), (Bgr{225, 195, 165}));
}

TEST_F(DrawingCommandsTest, MonochromeColoursOutsideABytesRangeAreClamped) {
  test::FillBgr(BackgroundSurface, Bgr{30, 60, 90});
  // Set directly, because two hex digits per channel cannot express such values. Red 100000 counts
  // as 255 and green -5 as 0, so level 60 comes out as 60 in red and 0 in green.
  ScreenFilter.monocro = 1;
  ScreenFilter.monocroRed = 100000;  // as a save file may hold
  ScreenFilter.monocroGreen = -5;
  ScreenFilter.monocroBlue = 255;
  EXPECT_EQ(Composed(0, 0), (Bgr{60, 0, 60}));
}

// ---- bars and number displays ----------------------------------------------------

TEST_F(DrawingCommandsTest, BarsFillValueTimesWidthOverMax) {
  struct Case {
    int32_t value, width, max;
    int32_t filled;  // 0: nothing drawn
  };
  // The filled width is value * width / max in whole pixels: 5 * 100 / 10 = 50, while 1 * 100 /
  // 200 = 0 draws nothing. A value above max runs past the width, 30 * 100 / 10 = 300. A max of 0
  // or below draws nothing. In the last case the product needs 64 bits and the bar ends at the
  // screen edge.
  const Case cases[] = {{5, 100, 10, 50}, {0, 100, 10, 0}, {-3, 100, 10, 0}, {1, 100, 200, 0},
                        {30, 100, 10, 300}, {5, 100, 0, 0}, {5, 100, -10, 0}, {INT32_MAX, INT32_MAX, INT32_MAX, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ClearBars();
    BarTable[3] = Bar{10, 20, c.width, 5, c.value, c.max, 0xFF0000};
    // The last filled column, kept on the screen: 10 + 50 - 1 = 59, while 10 + 320 is cut to give
    // 319, which has no right neighbour to check.
    const int32_t x = std::min(10 + c.filled, kW) - 1;
    Composed(0, 0);
    if (c.filled > 0) {
      EXPECT_EQ(PixelAt(NextImage, 10, 20), (Bgr{0, 0, 255}));
      EXPECT_EQ(PixelAt(NextImage, x, 24), (Bgr{0, 0, 255}));
      if (x + 1 < kW) {
        EXPECT_EQ(PixelAt(NextImage, x + 1, 24), kGrey);
      }
      EXPECT_EQ(PixelAt(NextImage, 10, 25), kGrey);
    } else {
      EXPECT_EQ(PixelAt(NextImage, 10, 20), kGrey);
    }
  }
}

TEST_F(DrawingCommandsTest, BarsOnlyDrawWhereTheComposedAreaTouchesThemButFillWhole) {
  BarTable[0] = Bar{100, 100, 50, 10, 1, 1, 0x00FF00};
  const DirtyRectT apart{0, 0, 50, 50};
  ComposeRect(&apart);
  EXPECT_EQ(PixelAt(NextImage, 100, 100), kBlack);  // never composed
  const DirtyRectT corner{140, 105, 200, 200};
  ComposeRect(&corner);
  EXPECT_EQ(PixelAt(NextImage, 145, 106), (Bgr{0, 255, 0}));
  EXPECT_EQ(PixelAt(NextImage, 100, 100), (Bgr{0, 255, 0}));  // the fill is not clipped
}

TEST_F(DrawingCommandsTest, BarAndPrnumMarkTheirOldAndNewRectangles) {
  // The arguments are number, value, x, y, width, height, max, colour. The mark spans the full
  // width, 10 + 30 = 40, although 5 of 10 fills half of it.
  Lines("bar 4,5,10,20,30,40,10,#123456\n");
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{10, 20, 40, 60}));
  EXPECT_EQ(BarTable[4].colour, 0x123456);
  DirtyRect = DirtyRectT{};
  Lines("bar 4,5,100,120,10,10,10,#000000\n");
  // The union of both places, so one `print` erases the old bar and shows the new one.
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{10, 20, 110, 130}));
  DirtyRect = DirtyRectT{};
  Lines("prnum 7,42,50,60,8,16,#ffffff\n");
  // Three cells of 8 give 50 + 24 = 74, and one row of 16 gives 60 + 16 = 76.
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{50, 60, 74, 76}));
  EXPECT_EQ(NumberDisplayTable[7].value, 42);
  DirtyRect = DirtyRectT{};
  // Outside the tables: the arguments are read, nothing else happens.
  Lines("bar 100,5,10,20,30,40,10,#123456\nprnum -1,5,10,20,30,40,#123456\n");
  EXPECT_TRUE(DirtyRect.IsEmpty());
  Lines("barclear\nprnumclear\n");
  EXPECT_TRUE(DirtyRect.IsEmpty());
  EXPECT_EQ(BarTable[4].x, -1);
  EXPECT_EQ(NumberDisplayTable[7].x, -1);
}

TEST_F(DrawingCommandsTest, BarClearLeavesTheOldBarsOnTheScreenUntilComposedAgain) {
  // `barclear` marks nothing, so the next `print 1` finds an empty rectangle and copies nothing.
  // The bar goes only with `repaint`, which covers the whole screen.
  Lines("bar 0,1,0,0,10,10,1,#ff0000\nprint 1\nbarclear\n");
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), (Bgr{0, 0, 255}));
  Lines("print 1\n");  // nothing pending
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), (Bgr{0, 0, 255}));
  Lines("repaint\n");
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), kGrey);
}

// Which of the three character cells of a display show colour.
std::array<bool, 3> CellsDrawn(int32_t x, int32_t y, int32_t w, int32_t h) {
  std::array<bool, 3> drawn{};
  for (int32_t cell = 0; cell < 3; ++cell) {
    for (int32_t j = 0; j < h; ++j) {
      // Any pixel that is not grey counts, so the caller must first compose over the plain
      // background.
      for (int32_t i = 0; i < w; ++i) drawn[size_t(cell)] |= PixelAt(NextImage, x + cell * w + i, y + j) != kGrey;
    }
  }
  return drawn;
}

TEST_F(DrawingCommandsTest, NumberDisplaysAreRightAlignedInThreeCells) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);  // spaces blank
  struct Case {
    int32_t value;
    std::array<bool, 3> drawn;
  };
  // As text, 7 is two blanks and a digit, -5 a blank, the sign and a digit, and 1234 has one
  // character too many.
  for (const Case c : {Case{7, {false, false, true}}, Case{42, {false, true, true}}, Case{-5, {false, true, true}},
                       Case{1234, {true, true, true}}}) {
    SCOPED_TRACE(c.value);
    NumberDisplayTable[0] = NumberDisplay{c.value, 20, 30, 8, 16, 0xFFFFFF};
    // The comma operator composes first and reads the cells second, inside one macro argument.
    EXPECT_EQ((Composed(0, 0), CellsDrawn(20, 30, 8, 16)), c.drawn);
  }
  // 1234 shows only "123".
  NumberDisplayTable[0].value = 1234;
  Composed(0, 0);
  std::vector<Bgr> long_, short_;
  for (int32_t i = 0; i < 24 * 16; ++i) long_.push_back(PixelAt(NextImage, 20 + i % 24, 30 + i / 24));
  NumberDisplayTable[0].value = 123;
  Composed(0, 0);
  for (int32_t i = 0; i < 24 * 16; ++i) short_.push_back(PixelAt(NextImage, 20 + i % 24, 30 + i / 24));
  EXPECT_EQ(long_, short_);
  EXPECT_EQ(PixelAt(NextImage, 44, 31), kGrey);  // nothing past three cells
}

TEST_F(DrawingCommandsTest, NumberDisplaysBlendTheFilteredCoverage) {
  // Full cells: every coverage is 255 but for nothing, so the colour itself.
  NumberDisplayTable[1] = NumberDisplay{888, 0, 0, 4, 6, 0x204080};
  Composed(0, 0);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(PixelAt(NextImage, x, y), (Bgr{0x80, 0x40, 0x20})) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(NextImage, 12, 0), kGrey);
  EXPECT_EQ(PixelAt(NextImage, 0, 6), kGrey);
}

TEST_F(DrawingCommandsTest, ANumberDisplayIsDrawnWhenOnlyItsFourthCellIsComposed) {
  NumberDisplayTable[0] = NumberDisplay{999, 100, 100, 10, 10, 0xFF0000};
  // The digits cover columns 100..129. The fourth cell, 130..139, stays empty but counts when
  // deciding whether to draw, so an area from 135 on redraws the display and one from 142 on does
  // not.
  const DirtyRectT fourth{135, 100, 140, 109};
  ComposeRect(&fourth);
  EXPECT_EQ(PixelAt(NextImage, 105, 105), (Bgr{0, 0, 255}));
  ClearNumberDisplays();
  NumberDisplayTable[0] = NumberDisplay{999, 100, 100, 10, 10, 0xFF0000};
  // Removes the digits of the first composition, which would look like a new drawing at 105,105.
  test::FillBgr(NextImage, kBlack);
  const DirtyRectT beyond{142, 100, 150, 109};
  ComposeRect(&beyond);
  EXPECT_EQ(PixelAt(NextImage, 105, 105), kBlack);
}

TEST_F(DrawingCommandsTest, NumberDisplaysLargerThanTheWorkSurfaceDrawThroughTheirOwnCanvas) {
  struct Case {
    int32_t x, y, w, h;
  };
  for (const Case c : {Case{0, 0, 100, 30}, Case{-50, 200, 40, 90}, Case{0, 0, 1000, 1000}, Case{0, 0, 1001, 5},
                       Case{0, 0, 0, 10}, Case{0, 0, 10, -1}}) {
    NumberDisplayTable[2] = NumberDisplay{555, c.x, c.y, c.w, c.h, 0x0000FF};
    test::FillBgr(WorkSurface, Bgr{9, 9, 9});
    ComposeRect(nullptr);
    // 1000 is the largest cell size drawn in either direction; 1001, 0 and -1 draw nothing.
    const bool drawable = c.w > 0 && c.h > 0 && c.w <= 1000 && c.h <= 1000;
    const int32_t px = std::max(c.x, 0) + 1, py = c.y + 1;
    EXPECT_EQ(PixelAt(NextImage, px, py) == (Bgr{255, 0, 0}), drawable) << c.w << "x" << c.h;
    // WorkSurface is not the canvas of a display that does not fit it.
    if (9 * c.w > kW || 3 * c.h > kH) {
      // Three cells at three times the size each way need 9 * w by 3 * h. For 100x30 that is 900
      // columns, more than the 320 here, so the sentinel colour must survive.
      EXPECT_EQ(PixelAt(WorkSurface, 0, 0), (Bgr{9, 9, 9}));
    }
  }
}

// ---- drawing into BackBuffer -----------------------------------------------------

TEST_F(DrawingCommandsTest, FillsAndBackgroundCopiesPaintBackBufferOnly) {
  // Here the low byte counts, with no clamping: 266 becomes 10 and -1 becomes 255.
  Lines("drawfill 266,20,-1\n");
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), (Bgr{255, 20, 10}));
  EXPECT_EQ(WindowAt(0, 0), 0u);
  Lines("draw\n");
  EXPECT_EQ(WindowAt(319, 239), 0x0A14FFu);
  Lines("drawbg\n");
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kGrey);
  Lines("drawclear\n");
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kBlack);
  // Half size around 160,120 covers about 80..240 by 60..180, so 10,10 stays black from
  // `drawclear`.
  Lines("drawbg2 160,120,50,50,0\n");
  EXPECT_EQ(PixelAt(BackBuffer, 160, 120), kGrey);
  EXPECT_EQ(PixelAt(BackBuffer, 10, 10), kBlack);
  EXPECT_EQ(BackgroundSurface.transMode, 3);
  EXPECT_EQ(BackgroundSurface.alpha, 255);
  EXPECT_TRUE(DirtyRect.IsEmpty());
}

TEST_F(DrawingCommandsTest, DrawSpKeepsTheClampedCellAndAlphaDrawSp2OnlyTheCell) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  // Four cells of 10 columns, three red and the last green, so the colour tells which cell was
  // drawn.
  ASSERT_TRUE(test::WritePicture(dir / "cells.bmp", 40, 10, [](int32_t x, int32_t) {
    return x < 30 ? Bgr{0, 0, 200} : Bgr{0, 200, 0};
  }));
  // Cell 7 is clamped to 3 and alpha 300 to 255, and the surface keeps both.
  Lines("lsph 5,\":c/4,1000,0;cells.bmp\",0,0,100\ndrawsp 5,7,300,0,0\n");
  Surface& s = SpriteTable.surface[5];
  EXPECT_EQ(s.cell, 3);
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), (Bgr{0, 200, 0}));
  // Cell -2 is clamped to 0 and kept, while alpha 40 applies to this drawing alone.
  Lines("drawsp2 5,-2,40,100,100,100,100,0\n");
  EXPECT_EQ(s.cell, 0);
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), (Bgr{0, 0, AlphaTable[200][40]}));
  Lines("drawsp3 5,1,80,200,100,1000,0,0,1000\n");
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(s.transMode, 1);
  Lines("drawsp 1000,0,0,0,0\ndrawsp2 -1,0,0,0,0,100,100,0\n");  // outside the table: nothing
}

TEST_F(DrawingCommandsTest, OfsCpyReadsBackWhatTheWindowShowsAfterATransition) {
  test::FillBgr(BackgroundSurface, Bgr{50, 100, 150});
  EffectTable.entries[2] = EffectEntry{10, 300, ""};
  AddDirtyRect(0, 0, kW, kH);
  // The effect fills the window, then `drawclear` blackens BackBuffer alone, so the colour found
  // after `ofscpy` can only come from the window.
  Lines("print 2\ndrawclear\n");
  EXPECT_EQ(PixelAt(BackBuffer, 7, 7), kBlack);
  EXPECT_EQ(WindowAt(7, 7), 0x966432u);
  Lines("ofscpy\n");
  EXPECT_EQ(PixelAt(BackBuffer, 7, 7), (Bgr{50, 100, 150}));
  Lines("drawclear\nofscopy\n");
  EXPECT_EQ(PixelAt(BackBuffer, 319, 239), (Bgr{50, 100, 150}));
}

TEST_F(DrawingCommandsTest, BgCopyMakesTheWindowsPictureTheBackground) {
  test::FillBgr(BackBuffer, Bgr{1, 2, 3});
  PaintBackBuffer(Window());
  BackgroundSurface.name = "old.bmp";
  Lines("bgcopy\n");
  EXPECT_EQ(PixelAt(BackgroundSurface, 0, 0), (Bgr{1, 2, 3}));
  EXPECT_TRUE(BackgroundSurface.name.empty());
  EXPECT_EQ(backgroundName, "*bgcpy");
  EXPECT_TRUE(DirtyRect.IsEmpty());
  // A background of another size (a colour in a `bgalia` area) is screen-sized after it.
  BackgroundSurface.CreateSurface(10, 10, 24);
  // The window still shows the same colour, and 319,239 exists only once the surface has grown
  // from 10x10 to the screen size.
  Lines("bgcpy\n");
  EXPECT_EQ(BackgroundSurface.dib.width, kW);
  EXPECT_EQ(PixelAt(BackgroundSurface, 319, 239), (Bgr{1, 2, 3}));
}

TEST_F(DrawingCommandsTest, BltStretchesTheButtonImageOntoTheWindowInsideBoth) {
  Lines("blt 0,0,10,10,0,0\n");  // no button image: nothing
  EXPECT_EQ(WindowAt(0, 0), 0u);
  test::Make24(ButtonSurface, 4, 4, Bgr{0, 0, 0});
  test::SetPixel(ButtonSurface, 1, 0, Bgr{255, 0, 0});
  test::SetPixel(ButtonSurface, 3, 3, Bgr{0, 255, 0});
  // Stretching 4x4 to 8x8 makes each source pixel a 2x2 block: 1,0 lands on 12..13 by 10..11 and
  // 3,3 on 16..17 by 16..17.
  Lines("blt 10,10,8,8,0,0,4,4\n");
  EXPECT_EQ(WindowAt(12, 10), 0x0000FFu);
  EXPECT_EQ(WindowAt(13, 11), 0x0000FFu);
  EXPECT_EQ(WindowAt(14, 10), 0u);
  EXPECT_EQ(WindowAt(17, 17), 0x00FF00u);
  EXPECT_EQ(PixelAt(BackBuffer, 12, 10), kBlack);
  // Partly outside the window and the image; then no size at all.
  Lines("blt 316,236,20,20,2,2\nblt -5,-5,8,8,-2,-2,4,4\nblt 0,0,0,5,0,0\nblt 0,0,5,5,0,0,-1,5\n");
  // Without a source size the copy is not scaled: starting at source 2,2 and window 316,236,
  // source pixel 3,3 lands on 317,237.
  EXPECT_EQ(WindowAt(317, 237), 0x00FF00u);
}

TEST_F(DrawingCommandsTest, QuakeCommandsHoldTheScriptOnVirtualTime) {
  const uint32_t start = scope_.backend.clock;
  Lines("quake 3,300\n");
  const uint32_t quake = scope_.backend.clock - start;
  EXPECT_GE(quake, 300u);
  EXPECT_LT(quake, 310u);
  const uint32_t before = scope_.backend.clock;
  // An amplitude of 0 or below returns without waiting out the 500 ms.
  Lines("quakex 0,500\nquakey -1,500\n");
  EXPECT_LT(scope_.backend.clock - before, 10u);
}

TEST_F(DrawingCommandsTest, FlushOutLeavesEverythingWhite) {
  Lines("yugami 0\n");
  EXPECT_EQ(PixelAt(BackBuffer, 5, 5), (Bgr{255, 255, 255}));
  EXPECT_EQ(WindowAt(5, 5), 0xFFFFFFu);
  // Composing again still gives white, so the background itself was changed and not just the shown
  // picture.
  EXPECT_EQ(Composed(100, 100), (Bgr{255, 255, 255}));
}

TEST_F(DrawingCommandsTest, GoldenBarsNumbersAndTint) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  ASSERT_TRUE(test::WritePicture(dir / "bg.bmp", kW, kH, [](int32_t x, int32_t y) {
    return Bgr{uint8_t(x * 255 / kW), uint8_t(y * 255 / kH), 128};
  }));
  // Bar 0 fills 70 * 200 / 100 = 140 columns, bar 1 has a negative value and stays invisible, and
  // bar 2 fills all 200. `monocro` comes last and marks the whole screen, so the one `print` shows
  // everything tinted.
  Lines("bg \"bg.bmp\",1\nbar 0,70,20,20,200,16,100,#ff4000\nbar 1,-20,20,40,200,16,100,#00ff00\n"
       "bar 2,100,20,60,200,16,100,#0040ff\nprnum 0,7,20,100,16,32,#ffffff\nprnum 1,-42,100,100,16,32,#ffff00\n"
       "prnum 2,1234,180,100,16,32,#00ffff\nmonocro #ffc080\nprint 1\n");
  test::ExpectScreenMatchesGolden(kW, kH, "tests/unit/golden/drawing_bars_numbers_320x240.png");
}

}  // namespace
}  // namespace velm
