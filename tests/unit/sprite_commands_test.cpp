// The sprite commands in process, on a 320x240 screen over a grey
// background: what they leave in the sprite records and the pending
// rectangle, what a composition then shows (NextImage), their errors, the
// numbers outside the tables, and how long `spwait` waits on virtual time.
#include "commands/sprite_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "core/debug_window.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "platform/glyphs.h"
#include "text/glyph.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

// Runs script lines through the interpreter and checks their effect at three levels: the sprite
// tables, the rectangle left pending, and the pixels of a composed screen. The fixture puts small
// bitmaps of known colours into a temporary directory and makes that the current one, so scripts
// can load them by bare name. The tables, flags and variables are global, so tests with a list of
// cases mostly reset or clear between them, and those that do not rely on what the previous case
// left. The last group replaces running time with a virtual clock and a queue of timed events.
constexpr int32_t kW = 320, kH = 240;
constexpr Bgr kGrey{64, 64, 64}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255},
    kBlack{0, 0, 0}, kMagenta{255, 0, 255};

std::array<int32_t, 4> Pending() { return {DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}; }
// The edges are inclusive, hence 319 and 239 for a screen of 320 x 240.
constexpr std::array<int32_t, 4> kWholeScreen{0, 0, kW - 1, kH - 1};

// Called by the constructor, by the destructor and between the cases of many tests. The background
// is painted after the surfaces are created, and the pending rectangle is emptied after the
// painting, so that a test starts with nothing marked. The `additive` field of extended sprites is
// not touched here; a test that depends on it has to set it.
void ResetSpriteWorld() {
  ScreenSize = ScreenSizeT{kW, kH};
  CreateScreenSurfaces();
  GraphicsResetState();
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    SpriteTable.surface[n].ResetSurface();
    SpriteTable.visible[n] = 0;
  }
  for (ExtSprite& e : ExtSpriteTable) {
    e.surface.ResetSurface();
    e.centerX = e.centerY = e.scaleX = e.scaleY = e.angle = 0;
    e.visible = 0;
  }
  standingImageDepth = 499;
  ignoreLoadErrors = jpegRetry = defaultTransMode = 0;
  textWindowShown = textWindowDrawn = 0;
  eraseTextWindow = 1;
  TextWindowSettings = TextWindowSettingsT{};
  textFontFace.clear();
  windowSurface.ResetSurface();
  SpriteFontSettings = SpriteFontSettingsT{};
  ShadowOffset = ShadowOffsetT{};
  quitting = menuResetRequested = resetPending = gameLoaded = 0;
  imageSources = DefaultImageSources();
  test::FillBgr(BackgroundSurface, kGrey);
  DirtyRect = DirtyRectT{};
  debugLogHook = nullptr;
}

// Lives outside the fixture so that the trace hooks, which are lambdas without captures, can
// append to it.
std::vector<std::string> traceLines;

class SpriteCommandsTest : public test::InterpreterTest {
 protected:
  SpriteCommandsTest() : cwd_(dir_.path()) {
    ResetSpriteWorld();
    traceLines.clear();
    Block("red.bmp", 20, 10, kRed);
    Block("green.bmp", 20, 10, kGreen);
    // Three cells of 10 x 10: red, green, blue.
    Picture("cells.bmp", 30, 10, [](int32_t x, int32_t) { return x < 10 ? kRed : x < 20 ? kGreen : kBlue; });
  }
  // The integer limits are not part of the common reset, so a test that sets some relies on this
  // line to keep them from the next test.
  ~SpriteCommandsTest() override {
    ResetSpriteWorld();
    ClearIntLimits();
    ScreenSize = ScreenSizeT{};
  }

  // Returns nothing because ASSERT_TRUE can only be used in a void function. The callback is asked
  // for the colour at x, y, so a picture can be described by a rule instead of by data.
  void Picture(const std::string& name, int32_t w, int32_t h, const std::function<Bgr(int32_t, int32_t)>& colour) {
    ASSERT_TRUE(test::WritePicture(dir_ / name, w, h, colour));
  }
  void Block(const std::string& name, int32_t w, int32_t h, Bgr c) {
    Picture(name, w, h, [c](int32_t, int32_t) { return c; });
  }


  // The whole screen composed; what it shows.
  Bgr Composed(int32_t x, int32_t y) {
    // A null rectangle stands for the whole screen, so what a probe sees does not depend on
    // whether the command marked its change. The marking is tested separately.
    ComposeRect(nullptr);
    return PixelAt(NextImage, x, y);
  }

  // Declared before `cwd_`, which is built from its path. Members are destroyed in reverse order,
  // so the current directory is given back before the temporary one goes.
  test::TempDir dir_;
  test::CurrentDirScope cwd_;
};

// ---- the table -------------------------------------------------------------------

TEST(SpriteCommandTable, EveryWordOfTheFamilyIsBuiltInItsGroup) {
  int words = 0;
  for (const CommandWord& w : AllCommandWords()) {
    if (w.family != "sprite") continue;
    ++words;
    // A word in the list needs a definition that can be run. The pointer is asserted first because
    // the next checks read through it.
    const CommandDef* def = FindCommand(w.word);
    ASSERT_NE(def, nullptr) << w.word;
    EXPECT_NE(def->run, nullptr) << w.word;
    EXPECT_EQ(def->group, w.group) << w.word;
  }
  // The count is fixed so that a word added to the family or lost from it fails here, which the
  // loop alone would not notice.
  EXPECT_EQ(words, 34);
}

// One pixel of a composed screen and the colour it must have.
struct Probe {
  int32_t x, y;
  Bgr colour;
};

// Each command after a fresh start, and what the composed screen shows.
TEST_F(SpriteCommandsTest, WhatEachCommandLeavesOnTheComposedScreen) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<Probe> probes;
  };
  // Blue and green get only the background's share, 127 * 64 / 255 = 31 rounded down; red gets the
  // same 31 and 128 of its own, 159 together.
  const Bgr half{31, 31, 159};  // red at 128 over grey: T[128][255] + T[127][64]
  // Most probes come in pairs, one just inside the image and one just outside, to fix its edges. A
  // relative opacity starts from 255 when the load gave none: `msp 1,0,0,-127` gives 128 and so
  // the same colour as loading at 128. In the `spstr` case the expression joins to C1M2,100,110,
  // which hides sprite 1 and moves sprite 2.
  const Case cases[] = {
      {"lsp shows the image at its place",
       "lsp 1,\":c;red.bmp\",10,20",
       {{10, 20, kRed}, {29, 29, kRed}, {30, 20, kGrey}, {10, 30, kGrey}, {9, 20, kGrey}, {10, 19, kGrey}}},
      {"lsph loads it hidden", "lsph 1,\":c;red.bmp\",10,20", {{10, 20, kGrey}, {29, 29, kGrey}}},
      {"untagged: the top-left pixel is the key", "lsp 1,\"cells.bmp\",0,0", {{0, 0, kGrey}, {10, 0, kGreen}}},
      {"lower numbers lie in front",
       "lsp 2,\":c;green.bmp\",0,0\nlsp 1,\":c;red.bmp\",10,5",
       {{5, 2, kGreen}, {15, 7, kRed}, {25, 12, kRed}, {5, 12, kGrey}}},
      {"an opacity blends", "lsp 1,\":c;red.bmp\",0,0,128", {{0, 0, half}, {19, 9, half}}},
      {"an opacity of 0 hides", "lsp 1,\":c;red.bmp\",0,0,0", {{0, 0, kGrey}}},
      {"cell shows another cell",
       "lsp 1,\":c/3,1000,0;cells.bmp\",50,50\ncell 1,2",
       {{50, 50, kBlue}, {59, 59, kBlue}, {60, 50, kGrey}}},
      {"vsp 0 hides, any other value shows",
       "lsp 1,\":c;red.bmp\",0,0\nlsph 2,\":c;green.bmp\",30,0\n"
       "vsp 1,0\nvsp 2,-7",
       {{0, 0, kGrey}, {30, 0, kGreen}}},
      {"csp clears one",
       "lsp 1,\":c;red.bmp\",0,0\nlsp 2,\":c;green.bmp\",30,0\ncsp 1",
       {{0, 0, kGrey}, {30, 0, kGreen}}},
      {"csp -1 clears all",
       "lsp 1,\":c;red.bmp\",0,0\nlsp 999,\":c;green.bmp\",30,0\ncsp -1",
       {{0, 0, kGrey}, {30, 0, kGrey}}},
      {"msp moves by an offset",
       "lsp 1,\":c;red.bmp\",10,10\nmsp 1,5,-3",
       {{14, 7, kGrey}, {15, 7, kRed}, {34, 16, kRed}}},
      {"amsp moves to a place",
       "lsp 1,\":c;red.bmp\",10,10\namsp 1,100,200",
       {{10, 10, kGrey}, {100, 200, kRed}, {119, 209, kRed}}},
      {"msp changes the opacity", "lsp 1,\":c;red.bmp\",0,0\nmsp 1,0,0,-127", {{0, 0, half}}},
      {"sphide hides a range",
       "lsp 1,\":c;red.bmp\",0,0\nlsp 2,\":c;green.bmp\",0,20\nlsp 3,\":c;red.bmp\",0,40\n"
       "sphide 1,2",
       {{0, 0, kGrey}, {0, 20, kGrey}, {0, 40, kRed}}},
      {"spresume shows them again", "lsp 1,\":c;red.bmp\",0,0\nsphide 0,5\nspresume", {{0, 0, kRed}}},
      {"allsphide hides every sprite",
       "lsp 1,\":c;red.bmp\",0,0\nlsp 999,\":c;red.bmp\",0,20\nallsphide",
       {{0, 0, kGrey}, {0, 20, kGrey}}},
      {"allspresume", "lsp 1,\":c;red.bmp\",0,0\nallsphide\nallspresume", {{0, 0, kRed}}},
      {"a placeholder draws nothing without its layer", "lsp 5,\"*2\"", {{0, 0, kGrey}}},
      {"a string sprite is transparent where no text is",
       "logsp 4,\"abc\",0,0,#ff0000",
       {{300, 5, kGrey}, {100, 200, kGrey}}},
      {"spstr runs a sprite-change string",
       "lsp 1,\":c;red.bmp\",0,0\nlsp 2,\":c;green.bmp\",30,0\nmov $1,\"1M2\"\nspstr \"C\"+$1+\",100,110\"",
       {{0, 0, kGrey}, {30, 0, kGrey}, {100, 110, kGreen}}},
      {"sp_rgb_gradation repaints the key colour",
       "lsp 1,\":c;red.bmp\",0,0\nsp_rgb_gradation 1,0,0,255,0,0,255,255,0,0,0",
       {{0, 0, kBlue}, {19, 9, kBlue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a case would see the sprites and hide flags of the one before it, such as those
    // left by `allsphide`.
    ResetSpriteWorld();
    Main(std::string(c.script) + "\n");
    for (const Probe& p : c.probes) EXPECT_EQ(Composed(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

// After every step only the pending rectangle is composed; it must hold all
// that changed, so the picture equals a composition of the whole screen.
TEST_F(SpriteCommandsTest, ThePendingRectangleCoversEveryChange) {
  // The left half is the key colour that the later gradation step replaces; the right half must
  // survive it.
  Picture("grad.bmp", 20, 20, [](int32_t x, int32_t) { return x < 10 ? kMagenta : kGreen; });
  const char* const steps[] = {
      "lsp 1,\":c;red.bmp\",10,10",
      "lsp 1,\":c/3,1000,0;cells.bmp\",100,50",  // the old place too
      "lsp 2,\":c;green.bmp\",105,55",
      "msp 1,40,30",
      "amsp 2,0,200",
      "msp 1,0,0,-100",
      "vsp 1,0",
      "vsp 1,1",
      "cell 1,2",
      "lsph 3,\":c;red.bmp\",250,100",
      "vsp 3,5",
      "csp 2",
      "lsp 4,\":c;grad.bmp\",200,200",
      "sp_rgb_gradation 4,255,0,0,0,0,255,255,0,255,0",
      "sphide 0,3",
      "spresume",
      "allsphide",
      "allspresume",
      "logsp 5,\"x\",30,30,#ffffff",
      "lsp 6,\"*1\"",
      "csp -1",
      "lsp2 1,\":c;red.bmp\",160,120,100,100,0",
      "msp2 1,30,0,50,50,45",
      "amsp2 1,60,60,200,100,90",
      "vsp2 1,0",
      "vsp2 1,1",
      "lsp2 1,\":c;green.bmp\",250,200,300,300,30",
      "csp2 1",
  };
  // NextImage has to hold a complete picture before the first step, since the partial compositions
  // below only paint over parts of it.
  ComposeRect(nullptr);
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    Main(std::string(step) + "\n");
    // Pixels outside the pending rectangle keep what the previous step left. If a command marks
    // too little, stale pixels remain there and the comparison with the full composition fails.
    ComposeRect(&DirtyRect);
    DirtyRect = DirtyRectT{};
    // Copied, because the full composition that follows writes into the same bitmap.
    const std::vector<uint8_t> partial = NextImage.dib.bits;
    ComposeRect(nullptr);
    // The steps build on each other, so the test stops at the first difference instead of
    // reporting it again for the steps after it.
    ASSERT_TRUE(partial == NextImage.dib.bits);
  }
}

TEST_F(SpriteCommandsTest, SpritesAreMarkedAtTheirOldAndNewPlace) {
  Main("lsp 1,\":c;red.bmp\",10,20\n");
  EXPECT_EQ(Pending(), (std::array{10, 20, 31, 31})) << "one pixel wider and taller";
  DirtyRect = {};
  Main("lsp 1,\":c;green.bmp\",100,50\n");
  // The union of the old place, (10, 20) to (31, 31), and the new one, (100, 50) to (121, 61).
  // Marking only the new place would leave the old image on the screen.
  EXPECT_EQ(Pending(), (std::array{10, 20, 121, 61}));
  DirtyRect = {};
  Main("vsp 1,1\n");
  EXPECT_TRUE(DirtyRect.IsEmpty()) << "the value did not change";
  Main("vsp 1,3\n");
  EXPECT_EQ(Pending(), (std::array{100, 50, 121, 61}));
  DirtyRect = {};
  Main("lsph 2,\":c;red.bmp\",0,0\ncell 2,0\nvsp 7,1\nmsp 2,5,5\n");
  EXPECT_TRUE(DirtyRect.IsEmpty()) << "hidden and unused sprites mark nothing";

  // A layer placeholder takes no position and may paint anywhere.
  SpriteTable.x[5] = 33;
  SpriteTable.y[5] = 44;
  Main("lsp 5,\"*2\"\n");
  EXPECT_EQ(Pending(), kWholeScreen);
  EXPECT_EQ(SpriteTable.x[5], 33);
  EXPECT_EQ(SpriteTable.y[5], 44);
  EXPECT_EQ(SpriteTable.name[5], "*2");
  EXPECT_EQ(SpriteTable.surface[5].transMode, 0);
  // After a placeholder the next number is the opacity, not x, so 77 ends up in `alpha`.
  Main("lsp 6,\"*3\",77\n");
  EXPECT_EQ(SpriteTable.surface[6].alpha, 77);
  // Commands that work on a range or on a whole table mark the entire screen and do not collect
  // the rectangles of the sprites concerned.
  for (const char* line : {"sphide 1,2", "spresume", "allsphide", "allspresume", "allsp2hide", "allsp2resume"}) {
    SCOPED_TRACE(line);
    DirtyRect = {};
    Main(std::string(line) + "\n");
    EXPECT_EQ(Pending(), kWholeScreen);
  }
}

TEST_F(SpriteCommandsTest, HideFlagsAndRange) {
  struct Case {
    const char* line;
    int32_t low, high, hidden, extHidden;
  };
  // The cases run without a reset, so order matters. 9999 to -9999 is an empty range, as no number
  // lies between them; `spresume` sets it, and the cases after it expect it unchanged while they
  // switch the two flags. The ends are stored as written, so 9 and 2 are not swapped.
  const Case cases[] = {
      {"sphide 3,7", 3, 7, 0, 0},          {"sphide 9,2", 9, 2, 0, 0},         {"spresume", 9999, -9999, 0, 0},
      {"allsphide", 9999, -9999, 1, 0},    {"allspresume", 9999, -9999, 0, 0}, {"allsp2hide", 9999, -9999, 0, 1},
      {"allsp2resume", 9999, -9999, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Main(std::string(c.line) + "\n");
    EXPECT_EQ(SpriteHideRange.low, c.low);
    EXPECT_EQ(SpriteHideRange.high, c.high);
    EXPECT_EQ(spritesHidden, c.hidden);
    EXPECT_EQ(extSpritesHidden, c.extHidden);
  }
}

// ---- loading -------------------------------------------------------------------

TEST_F(SpriteCommandsTest, LspKeepsItsOpacityWithinTheRenderersRange) {
  struct Case {
    const char* opacity;
    int32_t alpha;
  };
  // Values are held between -1 and 255, where -1 means that no opacity was given. INT32_MIN is
  // written as a subtraction because its digits alone exceed the positive range.
  const Case cases[] = {{"", -1},      {",128", 128},          {",0", 0},
                        {",255", 255}, {",300", 255},          {",-1", -1},
                        {",-5", -1},   {",-2147483647-1", -1}, {",2147483647", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opacity);
    Main(std::string("lsp 1,\":c;red.bmp\",0,0") + c.opacity + "\nlsp2 1,\":c;red.bmp\",0,0,100,100,0" + c.opacity +
         "\n");
    EXPECT_EQ(SpriteTable.surface[1].alpha, c.alpha);
    // The two kinds differ only when the argument is left out: a sprite then stores -1, an
    // extended sprite 255.
    EXPECT_EQ(ExtSpriteTable[1].surface.alpha, std::string(c.opacity).empty() ? 255 : c.alpha);
    // Loading an image string that a sprite already has keeps the image, so both are cleared to
    // make the next case a fresh load.
    Main("csp 1\ncsp2 1\n");
  }
}

TEST_F(SpriteCommandsTest, LspRecordsTheSprite) {
  Main("lsp 12,\":c;red.bmp\",-5,7\n");
  EXPECT_EQ(SpriteTable.name[12], ":c;red.bmp");
  EXPECT_EQ(SpriteTable.surface[12].name, ":c;red.bmp");
  EXPECT_EQ(SpriteTable.x[12], -5);
  EXPECT_EQ(SpriteTable.y[12], 7);
  EXPECT_EQ(SpriteTable.visible[12], 1);
  Main("mov $4,\"green\"\nlsph 12,\":c;\"+$4+\".bmp\",1,2\n");
  EXPECT_EQ(SpriteTable.name[12], ":c;green.bmp");
  EXPECT_EQ(SpriteTable.visible[12], 0);
  EXPECT_EQ(SpriteTable.surface[12].alpha, -1) << "a new image starts without opacity";

  // At most 255 bytes of the name, cut on a character boundary.
  ignoreLoadErrors = 1;
  // The first Japanese character begins at byte 255 and needs more than that one byte, so it is
  // dropped whole and 254 bytes remain. The file does not exist, which is why load errors are
  // ignored here.
  const std::string longName = std::string(254, 'a') + "あいう";
  Main("lsp 13,\"" + longName + "\",0,0\n");
  EXPECT_EQ(SpriteTable.name[13], std::string(254, 'a'));
  EXPECT_FALSE(SpriteTable.surface[13].HasImage());
}

TEST_F(SpriteCommandsTest, ExtendedSpritesKeepWhatLsp2Gave) {
  struct Case {
    const char* word;
    int32_t visible, additive;
  };
  for (const Case& c : {Case{"lsp2", 1, 0}, {"lsph2", 0, 0}, {"lsp2add", 1, 1}, {"lsph2add", 0, 1}}) {
    SCOPED_TRACE(c.word);
    ResetSpriteWorld();
    // Set to the opposite of what is expected, so the test fails if a command leaves the field
    // alone. Both directions matter: a plain load has to clear what an earlier additive load set.
    ExtSpriteTable[7].additive = 1 - c.additive;
    Main(std::string(c.word) + " 7,\":c;red.bmp\",100,80,150,-50,800\n");
    const ExtSprite& e = ExtSpriteTable[7];
    EXPECT_EQ(e.name, ":c;red.bmp");
    EXPECT_EQ(e.centerX, 100);
    EXPECT_EQ(e.centerY, 80);
    EXPECT_EQ(e.scaleX, 150);
    EXPECT_EQ(e.scaleY, -50);
    EXPECT_EQ(e.angle, 800) << "kept as written";
    EXPECT_EQ(e.visible, c.visible);
    EXPECT_EQ(e.additive, c.additive);
    EXPECT_EQ(e.surface.alpha, 255);
    EXPECT_TRUE(e.surface.HasImage());
    EXPECT_EQ(SpriteTable.name[7], "") << "not a sprite";
    // The mark is a square around the centre, wide enough for the image at whatever angle it is
    // turned. Here the size is 20 * 150% by 10 * -50%, the radius is 15, and the square runs from
    // 85 to 115 across and from 65 to 95 down.
    if (c.visible) {
      // 30 x -5 after scaling: r = floor(sqrt(925) + 1) / 2 = 15.
      EXPECT_EQ(Pending(), (std::array{85, 65, 115, 95}));
    } else {
      EXPECT_TRUE(DirtyRect.IsEmpty());
    }
  }
}

// Drawn by the rotation renderer over everything but the text window.
TEST_F(SpriteCommandsTest, ExtendedSpritesOnTheComposedScreen) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<Probe> probes;
  };
  // Red is 64 + 255, held at 255; blue and green add nothing to the grey.
  const Bgr added{64, 64, 255};
  // The image is 20 x 10 around (100, 80), so it covers x 90 to 109 and y 75 to 84. At double
  // width it reaches x 119, and turned by 90 degrees it is 10 wide and 20 high. In the case over
  // the sprites, 255 is the rearmost extended number and 0 the foremost sprite, and the extended
  // one still covers it.
  const Case cases[] = {
      {"lsp2 centres the image",
       "lsp2 1,\":c;red.bmp\",100,80,100,100,0",
       {{100, 80, kRed}, {91, 76, kRed}, {108, 84, kRed}, {100, 90, kGrey}, {115, 80, kGrey}}},
      {"scaled", "lsp2 1,\":c;red.bmp\",100,80,200,100,0", {{115, 80, kRed}, {100, 90, kGrey}}},
      {"turned by 90 degrees", "lsp2 1,\":c;red.bmp\",100,80,100,100,90", {{100, 88, kRed}, {108, 80, kGrey}}},
      {"lsph2 loads it hidden", "lsph2 1,\":c;red.bmp\",100,80,100,100,0", {{100, 80, kGrey}}},
      {"lsp2add adds it", "lsp2add 1,\":c;red.bmp\",100,80,100,100,0", {{100, 80, added}}},
      {"over the sprites",
       "lsp 0,\":c;green.bmp\",95,75\nlsp2 255,\":c;red.bmp\",100,80,100,100,0",
       {{100, 80, kRed}, {112, 84, kGreen}}},
      {"lower numbers in front",
       "lsp2 1,\":c;red.bmp\",100,80,100,100,0\nlsp2 2,\":c;green.bmp\",110,80,100,100,0",
       {{105, 80, kRed}, {115, 80, kGreen}}},
      {"vsp2 0 hides", "lsp2 1,\":c;red.bmp\",100,80,100,100,0\nvsp2 1,0", {{100, 80, kGrey}}},
      {"allsp2hide hides all", "lsp2 1,\":c;red.bmp\",100,80,100,100,0\nallsp2hide", {{100, 80, kGrey}}},
      {"allsp2resume", "lsp2 1,\":c;red.bmp\",100,80,100,100,0\nallsp2hide\nallsp2resume", {{100, 80, kRed}}},
      {"csp2 clears", "lsp2 1,\":c;red.bmp\",100,80,100,100,0\ncsp2 1", {{100, 80, kGrey}}},
      {"amsp2 moves it",
       "lsp2 1,\":c;red.bmp\",100,80,100,100,0\namsp2 1,200,150,100,100,0",
       {{100, 80, kGrey}, {200, 150, kRed}}},
      {"msp2 moves it by an offset",
       "lsp2 1,\":c;red.bmp\",100,80,100,100,0\nmsp2 1,-50,10,0,0,0",
       {{100, 80, kGrey}, {50, 90, kRed}}},
      {"an opacity of 0", "lsp2 1,\":c;red.bmp\",100,80,100,100,0,0", {{100, 80, kGrey}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSpriteWorld();
    Main(std::string(c.script) + "\n");
    for (const Probe& p : c.probes) EXPECT_EQ(Composed(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(SpriteCommandsTest, ExtendedSpritesAreMarkedAtTheirOldAndNewPlace) {
  Main("lsp2 1,\":c;red.bmp\",100,80,100,100,0\n");
  // 20 x 10: r = floor(sqrt(500) + 1) / 2 = 11.
  EXPECT_EQ(Pending(), (std::array{89, 69, 111, 91}));
  DirtyRect = {};
  Main("amsp2 1,200,150,100,100,45\n");
  // The old square around (100, 80) joined with the new one around (200, 150), both with radius
  // 11. The turn by 45 degrees does not change the radius.
  EXPECT_EQ(Pending(), (std::array{89, 69, 211, 161}));
  DirtyRect = {};
  Main("vsp2 1,0\n");
  EXPECT_EQ(Pending(), (std::array{189, 139, 211, 161}));
  DirtyRect = {};
  // None of these may mark: the sprite is already hidden, a hidden one moves unseen, and number 5
  // has no image. The move still takes effect on the record.
  Main("vsp2 1,0\nmsp2 1,5,5,0,0,0\ncsp2 5\nvsp2 5,1\n");
  EXPECT_TRUE(DirtyRect.IsEmpty()) << "hidden and unused extended sprites mark nothing";
  Main("lsp2 1,\":c;green.bmp\",0,0,100,100,0\n");
  // The square around (0, 0) would begin at -11 and is cut at the screen's edge. `lsp2` also makes
  // the sprite visible again.
  EXPECT_EQ(Pending(), (std::array{0, 0, 11, 11})) << "hidden before: only the new place";
}

TEST_F(SpriteCommandsTest, Msp2AndAmsp2KeepTheAngleWithinOneTurn) {
  struct Case {
    const char* line;
    int32_t angle;
  };
  // The result has to lie in 0 to 359, also for negative sums: 350 - 351 = -1 becomes 359. The
  // largest offset does not fit into 32 bits once 350 is added, so the expected value is worked
  // out in 64 bits: 127 + 350 = 477, which is 117. INT32_MIN leaves -128 and so becomes 232.
  const Case cases[] = {
      {"msp2 1,0,0,0,0,30", 20},     // 350 + 30
      {"msp2 1,0,0,0,0,-351", 359},  // -1
      {"msp2 1,0,0,0,0,1090", 0},    // 1440
      {"msp2 1,0,0,0,0,-1070", 0},   // -720
      {"msp2 1,0,0,0,0,2147483647", int32_t((350 + 2147483647LL) % 360)},
      {"amsp2 1,0,0,0,0,800", 80},
      {"amsp2 1,0,0,0,0,-30", 330},
      {"amsp2 1,0,0,0,0,-800", 280},
      {"amsp2 1,0,0,0,0,360", 0},
      {"amsp2 1,0,0,0,0,359", 359},
      {"amsp2 1,0,0,0,0,-2147483647-1", int32_t(((-2147483648LL % 360) + 360) % 360)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The load is repeated for each case to put the angle back to 350, because the relative cases
    // count from it.
    Main(std::string("lsp2 1,\":c;red.bmp\",0,0,100,100,350\n") + c.line + "\n");
    EXPECT_EQ(ExtSpriteTable[1].angle, c.angle);
  }
}

TEST_F(SpriteCommandsTest, Msp2AndAmsp2ChangeCentreScalesAndOpacity) {
  Main("lsp2 1,\":c;red.bmp\",100,80,100,50,0\nmsp2 1,-10,5,20,-60,0\n");
  const ExtSprite& e = ExtSpriteTable[1];
  // Centre and scales are sums with the loaded values: 100 - 10, 80 + 5, 100 + 20 and 50 - 60. A
  // scale may become negative.
  EXPECT_EQ((std::array{e.centerX, e.centerY, e.scaleX, e.scaleY}), (std::array{90, 85, 120, -10}));
  EXPECT_EQ(e.surface.alpha, 255) << "no opacity given";
  Main("amsp2 1,7,8,9,10,11,300\n");
  EXPECT_EQ((std::array{e.centerX, e.centerY, e.scaleX, e.scaleY, e.angle}), (std::array{7, 8, 9, 10, 11}));
  EXPECT_EQ(e.surface.alpha, 255);
  Main("msp2 1,0,0,0,0,0,-300\n");
  EXPECT_EQ(e.surface.alpha, 0);
  // Here -1 is an opacity below the range and becomes 0, not the mark for no opacity. The
  // following +40 shows it: the result is 40, where counting from 255 would have given 255.
  Main("amsp2 1,0,0,0,0,0,-1\nmsp2 1,0,0,0,0,0,40\n");
  EXPECT_EQ(e.surface.alpha, 40);
  // 32-bit positions wrap instead of trapping.
  Main("amsp2 1,2147483647,0,2147483647,0,0\nmsp2 1,1,0,1,0,0\n");
  // INT32_MAX + 1 comes out as INT32_MIN, for a position and a scale alike.
  EXPECT_EQ(e.centerX, INT32_MIN);
  EXPECT_EQ(e.scaleX, INT32_MIN);
}

// ---- moving ----------------------------------------------------------------------

TEST_F(SpriteCommandsTest, MspAndAmspOpacity) {
  struct Case {
    const char* start;  // the load's opacity
    const char* line;
    int32_t alpha;
  };
  // A relative change on a sprite without opacity counts from 255, so -55 gives 200 and -300 stops
  // at 0. Without the argument the stored value stays, including -1. An absolute -4 becomes 0,
  // unlike in a load, where negative values become -1. The last case would overflow if the sum
  // were taken in 32 bits from a start above 0; it must stop at 255.
  const Case cases[] = {
      {"", "msp 1,10,0,-300", 0},    {"", "amsp 1,0,0,999", 255},         {"", "msp 1,0,0,-55", 200},
      {",100", "msp 1,0,0,20", 120}, {",100", "amsp 1,0,0,-4", 0},        {",100", "msp 1,0,0", 100},
      {"", "msp 1,0,0", -1},         {",0", "msp 1,0,0,2147483647", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.line);
    ResetSpriteWorld();
    Main(std::string("lsp 1,\":c;red.bmp\",0,0") + c.start + "\n" + c.line + "\n");
    EXPECT_EQ(SpriteTable.surface[1].alpha, c.alpha);
  }
}

TEST_F(SpriteCommandsTest, MspAndAmspPositions) {
  Main("lsp 1,\":c;red.bmp\",10,20\nmsp 1,5,-3\n");
  EXPECT_EQ(SpriteTable.x[1], 15);
  EXPECT_EQ(SpriteTable.y[1], 17);
  Main("amsp 1,-7,8\n");
  EXPECT_EQ(SpriteTable.x[1], -7);
  EXPECT_EQ(SpriteTable.y[1], 8);
  // Hidden sprites move too.
  Main("vsp 1,0\nmsp 1,1,1\n");
  EXPECT_EQ(SpriteTable.x[1], -6);
  // Both coordinates step over the end of the 32-bit range in opposite directions: x from its
  // maximum to the minimum, y from its minimum to the maximum.
  Main("amsp 1,2147483647,-2147483647-1\nmsp 1,1,-1\n");
  EXPECT_EQ(SpriteTable.x[1], INT32_MIN);
  EXPECT_EQ(SpriteTable.y[1], INT32_MAX);
}

// ---- clearing and showing --------------------------------------------------------

TEST_F(SpriteCommandsTest, CspClearsOneOrAll) {
  // Sprite 9 gets the value 4 so that a later check can tell a kept flag from one that was set to
  // 1 again.
  Main("lsp 1,\":c;red.bmp\",10,10\nlsph 7,\":c;red.bmp\",70,70\nlsp 9,\":c;red.bmp\",90,90\nvsp 9,4\n");
  SpriteTable.x[5] = 3;  // unused
  Main("csp 7\n");
  EXPECT_EQ(SpriteTable.name[7], "");
  EXPECT_FALSE(SpriteTable.surface[7].HasImage());
  EXPECT_EQ(SpriteTable.x[7], 70) << "one sprite keeps its place";
  // Clearing with -1 also moves sprites to -1000, but only those that still have a name. Sprite 7,
  // cleared a moment ago, and sprite 5, which was never loaded, keep their places.
  Main("csp -1\n");
  for (int32_t n : {1, 9}) {
    EXPECT_EQ(SpriteTable.name[n], "") << n;
    EXPECT_FALSE(SpriteTable.surface[n].HasImage()) << n;
    EXPECT_EQ(SpriteTable.x[n], -1000) << n;
    EXPECT_EQ(SpriteTable.y[n], -1000) << n;
  }
  EXPECT_EQ(SpriteTable.x[7], 70) << "cleared before: not used any more";
  EXPECT_EQ(SpriteTable.x[5], 3);
  EXPECT_EQ(SpriteTable.visible[1], 1) << "visible survives";
  EXPECT_EQ(SpriteTable.visible[9], 4);
  EXPECT_EQ(SpriteTable.visible[7], 0);
  // A cleared sprite is no sprite to move.
  test::RecordedBox box = MainError("msp 1,1,1\n");
  EXPECT_EQ(test::Message(box), "定義されていないスプライト1を使おうとしました。");
}

TEST_F(SpriteCommandsTest, Csp2ClearsOneOrAll) {
  Main(
      "lsp2 1,\":c;red.bmp\",10,10,100,100,0\nlsp2 2,\":c;red.bmp\",20,20,100,100,0\n"
      "lsph2 3,\":c;red.bmp\",30,30,100,100,0\n");
  // A place in an unused record, to show that clearing the whole table passes over it.
  ExtSpriteTable[4].centerX = 44;
  Main("csp2 2\n");
  EXPECT_EQ(ExtSpriteTable[2].name, "");
  EXPECT_FALSE(ExtSpriteTable[2].surface.HasImage());
  EXPECT_EQ(ExtSpriteTable[2].centerX, 20);
  Main("csp2 -1\n");
  for (int32_t n : {1, 3}) {
    EXPECT_EQ(ExtSpriteTable[n].name, "") << n;
    EXPECT_EQ(ExtSpriteTable[n].centerX, -1000) << n;
    EXPECT_EQ(ExtSpriteTable[n].centerY, -1000) << n;
  }
  EXPECT_EQ(ExtSpriteTable[2].centerX, 20);
  EXPECT_EQ(ExtSpriteTable[4].centerX, 44);
  EXPECT_EQ(ExtSpriteTable[1].visible, 1);
  test::RecordedBox box = MainError("amsp2 1,1,1,1,1,1\n");
  EXPECT_EQ(test::Message(box), "定義されていないスプライト２1を使おうとしました。");
}

TEST_F(SpriteCommandsTest, VspChangesOnlyUsedSprites) {
  // `getspmode` gives back the stored flag itself, so 2 stays 2 and is not reduced to 1. The
  // results go to three variables, so one script can check three moments.
  Main("lsp 3,\":c;red.bmp\",0,0\nvsp 3,0\ngetspmode %1,3\nvsp 3,2\ngetspmode %2,3\nvsp 4,1\ngetspmode %3,4\n");
  EXPECT_EQ(NumVariables[1], 0);
  EXPECT_EQ(NumVariables[2], 2);
  EXPECT_EQ(NumVariables[3], 0) << "no name: unchanged";
  Main("lsp2 3,\":c;red.bmp\",0,0,100,100,0\nvsp2 3,0\nvsp2 4,1\n");
  EXPECT_EQ(ExtSpriteTable[3].visible, 0);
  EXPECT_EQ(ExtSpriteTable[4].visible, 0);
  Main("vsp2 3,9\n");
  EXPECT_EQ(ExtSpriteTable[3].visible, 9);
}

TEST_F(SpriteCommandsTest, WhichCommandsTakeTheTextWindowAway) {
  struct Case {
    const char* line;
    bool hides;
  };
  // The order matters: moving a sprite that is not loaded is an error, so number 1 is cleared only
  // in the last two lines, while the loading commands use number 2. The window goes away even if
  // the command changes nothing, as with `vsp 1,1` on a visible sprite or `csp 5` on an unused
  // one.
  const Case cases[] = {
      {"lsp 2,\":c;red.bmp\",0,0", true},
      {"lsph 2,\":c;red.bmp\",0,0", true},
      {"lsp2 2,\":c;red.bmp\",0,0,100,100,0", true},
      {"lsph2 2,\":c;red.bmp\",0,0,100,100,0", true},
      {"lsp2add 2,\":c;red.bmp\",0,0,100,100,0", true},
      {"lsph2add 2,\":c;red.bmp\",0,0,100,100,0", true},
      {"strsp 2,\"a\",0,0,2,1,16,16,0,0,0,0", true},
      {"strsph 2,\"a\",0,0,2,1,16,16,0,0,0,0", true},
      {"logsp 2,\"a\",0,0", true},
      {"logsph 2,\"a\",0,0", true},
      {"logsp2 2,\"a\",0,0,16,16,0,0", true},
      {"logsph2 2,\"a\",0,0,16,16,0,0", true},
      {"vsp 1,1", true},
      {"vsp2 1,1", true},
      {"msp 1,1,1", true},
      {"amsp 1,1,1", true},
      {"msp2 1,1,1,0,0,0", true},
      {"amsp2 1,1,1,100,100,0", true},
      {"spfont \"x\"", false},
      {"sphide 1,1", false},
      {"spresume", false},
      {"allsphide", false},
      {"allspresume", false},
      {"allsp2hide", false},
      {"allsp2resume", false},
      {"cell 1,0", false},
      {"spwait 1", false},
      {"spstr \"\"", false},
      {"spreload 1", false},
      {"sp_rgb_gradation 1,0,0,0,0,0,0,1,2,3,0", false},
      {"getspmode %1,1", false},
      {"getspsize 1,%1,%2", false},
      {"csp 5", true},
      {"csp 1", true},
      {"csp2 1", true},
  };
  Main("lsp 1,\":c;red.bmp\",0,0\nlsp2 1,\":c;red.bmp\",0,0,100,100,0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Set again for each case, because a case that hides the window would otherwise make the next
    // one look as if it hid it too.
    textWindowShown = textWindowDrawn = 1;
    Main(std::string(c.line) + "\n");
    EXPECT_EQ(textWindowShown, c.hides ? 0 : 1);
  }
}

// ---- cells -------------------------------------------------------------------------

TEST_F(SpriteCommandsTest, CellStaysOneOfTheImagesCells) {
  struct Case {
    const char* cell;
    int32_t stored;
    Bgr shown;
  };
  // Numbers outside 0 to 2 go to the nearest cell: 3 and 99 to the last, negative ones to the
  // first.
  const Case cases[] = {{"1", 1, kGreen}, {"2", 2, kBlue},           {"0", 0, kRed}, {"3", 2, kBlue}, {"99", 2, kBlue},
                        {"-1", 0, kRed},  {"-2147483647-1", 0, kRed}};
  Main("lsp 1,\":c/3,1000,0;cells.bmp\",0,0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Moves the clock past the time of the load, so the check below can tell a restarted cell
    // timer from the old one.
    scope_.backend.clock += 17;
    const uint32_t now = scope_.backend.clock;
    Main(std::string("cell 1,") + c.cell + "\n");
    EXPECT_EQ(SpriteTable.surface[1].cell, c.stored);
    EXPECT_GE(SpriteTable.surface[1].lastFrameTime, now);
    // The time is checked as a span, since running the command may itself let the virtual clock
    // advance.
    EXPECT_LE(SpriteTable.surface[1].lastFrameTime, scope_.backend.clock);
    EXPECT_EQ(Composed(5, 5), c.shown);
  }
  // A sprite without an image has one cell.
  Main("cell 2,5\n");
  EXPECT_EQ(SpriteTable.surface[2].cell, 0);
}

// ---- string sprites ------------------------------------------------------------------

TEST_F(SpriteCommandsTest, StringSpritesTakeTheirSizeFromTheTextWindowSettings) {
  // How the sizes come about: columns times the advance, plus what a glyph is wider than its
  // advance, plus the shadow, plus 2; the height likewise by lines. For 4 columns of 20-wide
  // glyphs at a pitch of -4, the advance is 16, and 4 * 16 + 4 + 1 + 2 = 71. Its height is 3 * 18
  // + 6 + 2 = 62. A shadow offset of -2 adds 2 to the height, so its sign does not matter.
  struct Case {
    const char* name;
    const char* line;
    ShadowOffsetT shadow;
    int32_t cellWidth, height, cells, visible;
  };
  // The window's defaults: 23 x 16 cells of 26 x 26, advances 26 and 28,
  // shadow on. A cell: 23 * 26 + 1 (shadow) + 2 by 16 * 28 + 2.
  const Case cases[] = {
      {"logsp", "logsp 3,\"abc\",10,20", {}, 601, 450, 1, 1},
      {"logsph with two colours", "logsph 3,\"abc\",10,20,#ff0000,#00ff00", {}, 601, 450, 2, 0},
      {"logsp with the shadow offset", "logsp 3,\"abc\",10,20", {3, -2, 1}, 23 * 26 + 3 + 2, 16 * 28 + 2 + 2, 1, 1},
      {"logsp2: glyph size and pitch", "logsp2 3,\"abc\",10,20,16,18,2,4", {}, 23 * 18 + 1 + 2, 16 * 22 + 2, 1, 1},
      {"logsph2", "logsph2 3,\"abc\",10,20,16,18,2,4,#000000", {}, 417, 354, 1, 0},
      {"strsp: its own page, no shadow", "strsp 3,\"abc\",10,20,5,2,16,18,2,4,0,0", {}, 5 * 18 + 2, 2 * 22 + 2, 1, 1},
      {"strsp: glyphs wider than their advance",
       "strsp 3,\"a\",10,20,4,3,20,24,-4,-6,1,1",
       {},
       4 * 16 + 4 + 1 + 2,
       3 * 18 + 6 + 2,
       1,
       1},
      {"strsph", "strsph 3,\"a\",10,20,4,3,20,24,-4,-6,1,1,#ff0000,#00ff00,#0000ff", {}, 71, 62, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSpriteWorld();
    ShadowOffset = c.shadow;
    const TextWindowSettingsT before = TextWindowSettings;
    const uint32_t now = scope_.backend.clock;
    Main(std::string(c.line) + "\n");
    const Surface& s = SpriteTable.surface[3];
    EXPECT_EQ(SpriteTable.name[3], "bklg");
    EXPECT_EQ(SpriteTable.x[3], 10);
    EXPECT_EQ(SpriteTable.y[3], 20);
    EXPECT_EQ(SpriteTable.visible[3], c.visible);
    ASSERT_TRUE(s.HasImage());
    // Twice the cell width, because each cell is stored as a colour half with a mask half beside
    // it. One cell per colour follows to the right.
    EXPECT_EQ(s.dib.width, 2 * c.cellWidth * c.cells);
    EXPECT_EQ(s.dib.height, c.height);
    EXPECT_EQ(s.SurfaceCellWidth(), c.cellWidth);
    EXPECT_EQ(s.cellCount, c.cells);
    EXPECT_EQ(s.transMode, 1);
    EXPECT_EQ(s.cell, 0);
    // Together with loop mode 3 this keeps the sprite still: its colours are cells to be chosen by
    // `cell`, not steps of an animation.
    EXPECT_EQ(s.cellInterval, 16777215);
    EXPECT_EQ(s.loopMode, 3);
    EXPECT_EQ(s.alpha, 255);
    EXPECT_EQ(s.premultiplied, 0);
    EXPECT_GE(s.lastFrameTime, now);
    EXPECT_EQ(s.name, "") << "no image string: a load of any name replaces it";
    // The window's settings are its own again.
    const TextWindowSettingsT& after = TextWindowSettings;
    EXPECT_EQ((std::array{after.charsPerLine, after.lines, after.fontWidth, after.fontHeight, after.charAdvance,
                          after.lineAdvance, after.bold, after.shadow}),
              (std::array{before.charsPerLine, before.lines, before.fontWidth, before.fontHeight, before.charAdvance,
                          before.lineAdvance, before.bold, before.shadow}));
    if (c.visible) {
      // The mark ends at the screen's last column and row when the page is larger. A page 601 wide
      // at x 10 is cut to 319, while one 92 wide ends at 103.
      EXPECT_EQ(Pending(),
                (std::array{10, 20, std::min(10 + c.cellWidth + 1, kW - 1), std::min(20 + c.height + 1, kH - 1)}));
    } else {
      EXPECT_TRUE(DirtyRect.IsEmpty());
    }
  }
}

TEST_F(SpriteCommandsTest, StringSpriteCellsFollowTheColourList) {
  struct Case {
    const char* colours;
    std::vector<Bgr> cells;
  };
  const Case cases[] = {
      {"", {kWhite}},
      {",#ff0000", {kRed}},
      {" , #ff0000 ,#00FF00, #0000ff", {kRed, kGreen, kBlue}},
      // A comma without a colour is a white cell.
      {",#ff0000,,#0000ff", {kRed, kWhite, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    // The `mov` on the next line only runs properly if the colour list was consumed completely; 5
    // in the variable proves it.
    Main(std::string("logsp 2,\"abc\",0,0") + c.colours + "\nmov %1,5\n");
    EXPECT_EQ(NumVariables[1], 5) << "the list was read to its end";
    const Surface& s = SpriteTable.surface[2];
    ASSERT_EQ(s.cellCount, int32_t(c.cells.size()));
    const int32_t w = s.SurfaceCellWidth(), h = s.dib.height;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      // A cell takes two widths in the bitmap, so cell i starts at 2 * w * i: its colour half
      // there, its mask half w further on.
      const int32_t left = 2 * w * int32_t(i);
      // The bottom-right corners: the short text never reaches them.
      EXPECT_EQ(PixelAt(s, left + w - 1, h - 1), c.cells[i]) << "colour half of cell " << i;
      // White in the mask is where no glyph is, which leaves the background visible.
      EXPECT_EQ(PixelAt(s, left + 2 * w - 1, h - 1), kWhite) << "mask half of cell " << i;
    }
  }
  // At most 23 cells; the rest of the list is read all the same.
  std::string many;
  // 30 colours against a limit of 23: the sprite keeps the first 23 cells, and the other 7 are the
  // number that the trace has to report.
  for (int i = 0; i < 30; ++i) many += ",#0000ff";
  Main("logsp 2,\"abc\",0,0" + many + "\nmov %1,6\n");
  EXPECT_EQ(SpriteTable.surface[2].cellCount, 23);
  EXPECT_EQ(NumVariables[1], 6);
  // The trace names what was dropped.
  debugLogHook = [](const char* line) { traceLines.emplace_back(line); };
  Main("strsp 2,\"abc\",0,0,2,1,16,16,0,0,0,0" + many + "\n");
  debugLogHook = nullptr;
  EXPECT_EQ(SpriteTable.surface[2].cellCount, 23);
  EXPECT_EQ(SpriteTable.surface[2].dib.width, 2 * 23 * SpriteTable.surface[2].SurfaceCellWidth());
  const bool told = std::any_of(traceLines.begin(), traceLines.end(), [](const std::string& t) {
    return t == "strsp: a string sprite holds at most 23 colours; 7 more were dropped";
  });
  EXPECT_TRUE(told);
}

TEST_F(SpriteCommandsTest, StringSpritesShowTheirText) {
  // Each character fills its cell: 26 x 26 cells, lines 28 apart, from the
  // page's top-left corner.
  platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
  // Coverage cached from another glyph source would be used in place of the full cells, so the
  // cache is emptied after the source changes, and again once it is put back.
  ClearGlyphCoverageCache();
  TextWindowSettings.shadow = 0;
  Main("logsp 2,\"ab\\cd\",0,0,#ff0000\n");
  platform::SetSyntheticGlyphSource({});
  ClearGlyphCoverageCache();
  const Surface& s = SpriteTable.surface[2];
  const int32_t w = s.SurfaceCellWidth();
  // The mask half starts at x = w, and 13 is the middle of a 26-pixel cell. The same offset on the
  // second line is 28 lower, the line advance.
  EXPECT_EQ(PixelAt(s, w + 13, 13), kBlack) << "the first cell in the mask";
  EXPECT_EQ(PixelAt(s, w + 13, 28 + 13), kBlack) << "the backslash broke the line";
  // Both letters of the line lie within the first 26 pixels, so the cell after them is empty.
  EXPECT_EQ(PixelAt(s, w + 26 + 13, 13), kWhite);
  EXPECT_EQ(PixelAt(s, 13, 13), kRed) << "a colour with zero channels takes the glyph";
}

TEST_F(SpriteCommandsTest, AStringSpriteTooLargeForABitmapKeepsItsCells) {
  // 2000000000 columns of 16 pixels are far beyond 32 bits. There is no image then, but the record
  // is filled in as for a normal string sprite, with two cells for the two colours.
  Main("strsp 2,\"a\",0,0,2000000000,2000000000,16,16,0,0,0,0,#ff0000,#00ff00\n");
  const Surface& s = SpriteTable.surface[2];
  EXPECT_FALSE(s.HasImage());
  EXPECT_EQ(s.cellCount, 2);
  EXPECT_EQ(s.transMode, 1);
  EXPECT_EQ(SpriteTable.name[2], "bklg");
  Main("strsp 2,\"a\",0,0,-3,2,16,16,0,0,0,0\n");
  EXPECT_FALSE(SpriteTable.surface[2].HasImage());
  // Composing a visible sprite that has no bitmap must simply leave the background.
  EXPECT_EQ(Composed(0, 0), kGrey);
}

TEST_F(SpriteCommandsTest, StrspUsesTheSpriteFontsFaceOnlyForItsRendering) {
  textFontFace = "window face";
  Main("spfont \"sprite face\",10,10,0,0,0,0\nstrsp 1,\"a\",0,0,2,1,16,16,0,0,0,0\n");
  EXPECT_EQ(textFontFace, "window face");
  // With the font's own width of 10 this would be 22; the command's 16 gives 34.
  EXPECT_EQ(SpriteTable.surface[1].SurfaceCellWidth(), 2 * 16 + 2) << "the command's metrics, not the font's";
}

TEST_F(SpriteCommandsTest, Spfont) {
  struct Case {
    const char* line;
    const char* face;
    std::array<int32_t, 7> values;  // width, height, advances, bold, shadow
  };
  // Advances are stored as glyph size plus pitch: 20 + 2 = 22 and 22 + 4 = 26, and a negative
  // pitch makes them smaller than the glyph. A face alone brings the default metrics. The bare
  // word `clear` sets only the width to -1 and keeps the rest, whereas the same word in quotes is
  // a face name.
  const Case cases[] = {
      {"spfont \"ＭＳ 明朝\"", "ＭＳ 明朝", {26, 26, 26, 28, 1, 1}},
      {"spfont \"f\",20,22,2,4,1,0", "f", {20, 22, 22, 26, 1, 0}},
      {"spfont \"g\",8,9,-2,-3,0,1", "g", {8, 9, 6, 6, 0, 1}},
      {"spfont clear", "g", {-1, 9, 6, 6, 0, 1}},
      {"spfont \"clear\"", "clear", {26, 26, 26, 28, 1, 1}},
      {"mov $1,\"h\"\nspfont $1+\"i\",1,2,3,4,5,6", "hi", {1, 2, 4, 6, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Main(std::string(c.line) + "\n");
    const SpriteFontSettingsT& f = SpriteFontSettings;
    EXPECT_EQ(f.face, test::Sjis(c.face));
    EXPECT_EQ((std::array{f.width, f.height, f.charAdvance, f.lineAdvance, f.bold, f.shadow}),
              (std::array{c.values[0], c.values[1], c.values[2], c.values[3], c.values[4], c.values[5]}));
  }
  // Also in the define block; a face holds at most 255 bytes.
  Define("spfont \"" + std::string(300, 'x') + "\",3,3,0,0,0,0\n");
  EXPECT_EQ(SpriteFontSettings.face, std::string(255, 'x'));
  EXPECT_EQ(SpriteFontSettings.width, 3);
  // Has the same effect as `spfont clear`: the width becomes -1 and the face stays.
  SpriteFontRunDefaults();
  EXPECT_EQ(SpriteFontSettings.width, -1);
  EXPECT_EQ(SpriteFontSettings.face, std::string(255, 'x'));
}

// ---- reading back -------------------------------------------------------------------

TEST_F(SpriteCommandsTest, GetspsizeAndGetspmode) {
  Picture("three.bmp", 300, 40, [](int32_t, int32_t) { return kRed; });
  struct Case {
    const char* spec;
    int32_t width, height, cells;
  };
  // The picture is 300 wide. Three cells make 100 each, and with `:a` half of each cell is its
  // mask, so 50 are left to show; a single `:a` cell shows 150.
  const Case cases[] = {
      {":a/3,100,0;three.bmp", 50, 40, 3},
      {":c/3,100,0;three.bmp", 100, 40, 3},
      {":c;three.bmp", 300, 40, 1},
      {":a;three.bmp", 150, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // A value no case produces. If the three-argument form wrote to a fourth variable, 77 would be
    // gone.
    NumVariables[4] = 77;
    Main(std::string("lsph 1,\"") + c.spec + "\",0,0\ngetspsize 1,%1,%2\ngetspmode %5,1\n");
    EXPECT_EQ(NumVariables[1], c.width);
    EXPECT_EQ(NumVariables[2], c.height);
    EXPECT_EQ(NumVariables[4], 77) << "no third variable";
    EXPECT_EQ(NumVariables[5], 0);
    Main("getspsize 1, %1 , %2 , %4\n");
    EXPECT_EQ(NumVariables[4], c.cells);
  }
  // An unused sprite has nothing to measure; the limits apply to each store.
  Main("getspsize 9,%1,%2,%3\n");
  // An unused sprite measures 0 by 0 but still counts as one cell, unlike a number outside the
  // table, which gives 0 for that too.
  EXPECT_EQ((std::array{NumVariables[1], NumVariables[2], NumVariables[3]}), (std::array{0, 0, 1}));
  SetIntLimit(1, 60, 70);
  SetIntLimit(6, 5, 10);
  Main("lsp 1,\":a/3,100,0;three.bmp\",0,0\ngetspsize 1,%1,%2\ngetspmode %6,1\n");
  // The width of 50 is raised to the lower limit 60. Likewise the visible flag 1 is stored as 5,
  // because %6 accepts 5 to 10.
  EXPECT_EQ(NumVariables[1], 60);
  EXPECT_EQ(NumVariables[6], 5);
}

// ---- errors ---------------------------------------------------------------------------

TEST_F(SpriteCommandsTest, ErrorMessages) {
  struct Case {
    const char* line;
    const char* title;
    const char* message;
  };
  // The moving commands treat a number outside the table like an unloaded sprite and stop with an
  // error, while most other sprite commands ignore such a number. `spfont clearly` shows that the
  // word has to match as a whole.
  const Case cases[] = {
      {"msp 3,1,1", "エラー", "定義されていないスプライト3を使おうとしました。"},
      {"amsp 3,1,1,5", "エラー", "定義されていないスプライト3を使おうとしました。"},
      {"msp 1000,1,1", "エラー", "定義されていないスプライト1000を使おうとしました。"},
      {"amsp -1,1,1", "エラー", "定義されていないスプライト-1を使おうとしました。"},
      {"msp2 3,1,1,1,1,1", "エラー", "定義されていないスプライト２3を使おうとしました。"},
      {"amsp2 3,1,1,1,1,1", "エラー", "定義されていないスプライト２3を使おうとしました。"},
      {"msp2 256,1,1,1,1,1", "エラー", "定義されていないスプライト２256を使おうとしました。"},
      {"spfont cat", "エラー", "spfontの引数は、文字列もしくはclearです。"},
      {"spfont clearly", "エラー", "spfontの引数は、文字列もしくはclearです。"},
      {"getspmode 5,1", "構文エラー", "getspmodeの第一引数は数字変数です。"},
      {"getspmode $5,1", "構文エラー", "getspmodeの第一引数は数字変数です。"},
      {"getspsize 1,5,%2", "構文エラー", "getspsizeの第ニ引数は数字変数です。"},
      {"getspsize 1,%1,$2", "構文エラー", "getspsizeの第三引数は数字変数です。"},
      {"getspsize 1,%1,%2,3", "構文エラー", "getspsizeの第四引数は数字変数です。"},
      {"lsp 1,\"missing.bmp\",0,0", "ロードエラー", "ファイルmissing.bmpを開けません。"},
      {"lsp2 1,\"missing.bmp\",0,0,100,100,0", "ロードエラー", "ファイルmissing.bmpを開けません。"},
      {"logsp 1,\"a\",0,0,#zz0000", "構文エラー",
       "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::RecordedBox box = MainError(std::string(c.line) + "\n");
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
  }
}

TEST_F(SpriteCommandsTest, MissingCommasAreSyntaxErrors) {
  // Sprite 1 exists in both tables, so the moving commands get as far as the missing comma and do
  // not stop earlier at an undefined sprite.
  Main("lsp 1,\":c;red.bmp\",0,0\nlsp2 1,\":c;red.bmp\",0,0,100,100,0\n");
  for (const char* line :
       {"lsp 1 \":c;red.bmp\"", "lsp 1,\":c;red.bmp\" 0,0", "lsp 1,\":c;red.bmp\",0 0", "lsp2 1,\"a\",0,0,100,100 0",
        "strsp 1,\"a\",0,0,1,1,16,16,0,0,0 0", "logsp 1 \"a\",0,0", "logsp2 1,\"a\",0,0,16,16,0 0", "vsp 1 1",
        "vsp2 1 1", "sphide 1 2", "msp 1,1 1", "amsp2 1,1,1,1,1 1", "cell 1 0", "getspmode %1 1", "getspsize 1 %1,%2",
        "getspsize 1,%1 %2", "spfont \"f\",1,2,3,4,5 6", "sp_rgb_gradation 1,0,0,0,0,0,0,0,0,0 0"}) {
    SCOPED_TRACE(line);
    test::RecordedBox box = MainError(std::string(line) + "\n");
    EXPECT_EQ(box.title, "構文エラー");
    EXPECT_EQ(test::Message(box), "コンマが必要なところにコンマが有りません。");
  }
}

// A number outside the tables changes nothing and takes the arguments
// with it, so the next statement runs; the trace names the command.
TEST_F(SpriteCommandsTest, NumbersOutsideTheTablesDoNothingButTrace) {
  struct Case {
    const char* line;
    const char* word;
  };
  // Numbers just past the ends are used, 1000 for sprites and 256 for extended ones. Where -1 has
  // a meaning of its own, as in `csp`, `csp2`, `spreload` and `sp_rgb_gradation`, lower numbers
  // are tested instead.
  const Case cases[] = {
      {"lsp 1000,\":c;red.bmp\",0,0", "lsp"},
      {"lsph -1,\":c;red.bmp\",0,0,100", "lsph"},
      {"lsp 1000,\"*1\",100", "lsp"},
      {"lsp2 256,\":c;red.bmp\",0,0,100,100,0", "lsp2"},
      {"lsph2add -1,\":c;red.bmp\",0,0,100,100,0,128", "lsph2add"},
      {"strsp 1000,\"abc\",0,0,5,2,16,16,0,0,0,0,#ff0000,#00ff00", "strsp"},
      {"logsph -2,\"abc\",0,0,#ff0000", "logsph"},
      {"logsp2 5000,\"abc\",0,0,16,16,0,0", "logsp2"},
      {"csp -2", "csp"},
      {"csp 1000", "csp"},
      {"csp2 256", "csp2"},
      {"csp2 -5", "csp2"},
      {"vsp 1000,1", "vsp"},
      {"vsp2 256,0", "vsp2"},
      {"cell -1,0", "cell"},
      {"cell 1000,2", "cell"},
      {"spwait 1000", "spwait"},
      {"spwait -1", "spwait"},
      {"spreload 1000", "spreload"},
      {"spreload -2", "spreload"},
      {"sp_rgb_gradation 1000,0,0,0,255,255,255,255,0,0,128", "sp_rgb_gradation"},
      {"sp_rgb_gradation -2,0,0,0,255,255,255,255,0,0,128", "sp_rgb_gradation"},
      {"getspmode %8,1000", "getspmode"},
      {"getspsize -1,%5,%6,%7", "getspsize"},
  };
  debugLogHook = [](const char* line) { traceLines.emplace_back(line); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    traceLines.clear();
    // Cleared first, so that 7 can only come from the `mov` that follows the ignored command in
    // this very case.
    NumVariables[9] = 0;
    for (int32_t v : {5, 6, 7, 8}) NumVariables[v] = 3;
    textWindowShown = textWindowDrawn = 1;
    DirtyRect = {};
    Main(std::string(c.line) + "\nmov %9,7\n");
    EXPECT_EQ(NumVariables[9], 7);
    EXPECT_EQ(textWindowShown, 1);
    EXPECT_TRUE(DirtyRect.IsEmpty());
    bool traced = false;
    for (const std::string& t : traceLines) {
      // The word is matched with its colon at the start of the line, so a trace of `lsp2` does not
      // pass for one of `lsp`.
      if (t.rfind(std::string(c.word) + ":", 0) == 0 && t.find("outside") != std::string::npos) traced = true;
    }
    EXPECT_TRUE(traced);
  }
  // Reads of a number outside give 0.
  for (int32_t v : {5, 6, 7, 8}) NumVariables[v] = 3;
  Main("getspmode %8,1000\ngetspsize -1,%5,%6,%7\n");
  EXPECT_EQ((std::array{NumVariables[5], NumVariables[6], NumVariables[7], NumVariables[8]}), (std::array{0, 0, 0, 0}));
  // After the whole list no record may have got a name, which would mean that a number had been
  // bent into the table.
  for (const std::string& name : SpriteTable.name) EXPECT_EQ(name, "");
  for (const ExtSprite& e : ExtSpriteTable) EXPECT_EQ(e.name, "");
}

// ---- reload and gradation ---------------------------------------------------------

TEST_F(SpriteCommandsTest, SpreloadLoadsTheFileAgain) {
  Main("lsp 1,\":c;red.bmp\",0,0\n");
  EXPECT_EQ(Composed(0, 0), kRed);
  // The file changes under the same name while the sprite keeps its old image, which separates
  // reading the file from reusing what is loaded.
  Block("red.bmp", 20, 10, kGreen);
  Main("lsp 1,\":c;red.bmp\",0,0\n");
  EXPECT_EQ(Composed(0, 0), kRed) << "the same image string keeps the image";
  DirtyRect = {};
  Main("spreload 1\n");
  EXPECT_EQ(Composed(0, 0), kGreen);
  // `spreload` marks nothing, so the new image is seen here only because the probe composes the
  // whole screen.
  EXPECT_TRUE(DirtyRect.IsEmpty());
  EXPECT_EQ(SpriteTable.surface[1].name, ":c;red.bmp");

  // A string sprite has no file: nothing happens. Unused sprites neither.
  Main("logsp 2,\"abc\",0,0,#ff0000\nspreload 2\nspreload 3\n");
  EXPECT_EQ(SpriteTable.surface[2].transMode, 1);
  EXPECT_EQ(PixelAt(SpriteTable.surface[2], 0, 0), kRed);

  // -1: the text window's image, only while the window is one.
  TextWindowSettings.windowColor = -1;
  TextWindowSettings.windowImage = ":c;red.bmp";
  LoadImageToSurface(windowSurface, TextWindowSettings.windowImage);
  Block("red.bmp", 20, 10, kBlue);
  Main("spreload -1\n");
  EXPECT_EQ(PixelAt(windowSurface, 0, 0), kBlue);
  Block("red.bmp", 20, 10, kRed);
  TextWindowSettings.windowColor = 0x999999;
  Main("spreload -1\n");
  // Still blue although the file is red again: with a plain window colour set, the reload is
  // skipped.
  EXPECT_EQ(PixelAt(windowSurface, 0, 0), kBlue);
}

TEST_F(SpriteCommandsTest, GradationOverTheKeyColouredRows) {
  // Key pixels in columns 2..5 of rows 10..20.
  Picture("grad.bmp", 20, 30,
          [](int32_t x, int32_t y) { return x >= 2 && x <= 5 && y >= 10 && y <= 20 ? kMagenta : kWhite; });
  // The arguments are the upper colour, the lower colour, the key colour to replace and the mask
  // value, each colour as red, green, blue. The expected pixels below are in the reverse order.
  Main("lsp 1,\":c;grad.bmp\",0,0\nsp_rgb_gradation 1,0,0,0,200,100,50,255,0,255,128\n");
  const Surface& s = SpriteTable.surface[1];
  EXPECT_EQ(PixelAt(s, 2, 10), kBlack) << "the first colour at the top";
  EXPECT_EQ(PixelAt(s, 5, 15), (Bgr{25, 50, 100})) << "halfway";
  EXPECT_EQ(PixelAt(s, 3, 20), (Bgr{50, 100, 200})) << "the second colour at the bottom";
  // Row 12 is 2 of the 10 steps from row 10 to row 20, so it has a fifth of 200, 100 and 50: 40,
  // 20 and 10.
  EXPECT_EQ(PixelAt(s, 3, 12), (Bgr{10, 20, 40}));
  EXPECT_EQ(PixelAt(s, 6, 15), kWhite);
  EXPECT_EQ(PixelAt(s, 2, 9), kWhite);
  // The mark covers the whole sprite, not just the repainted rows: 20 x 30 at the origin, one
  // pixel larger each way.
  EXPECT_EQ(Pending(), (std::array{0, 0, 21, 31}));

  struct Case {
    const char* name;
    const char* line;
    Bgr top, bottom;
  };
  const Case cases[] = {
      {"no key pixel: nothing", "sp_rgb_gradation 1,9,9,9,9,9,9,1,2,3,0", kMagenta, kMagenta},
      {"colours beyond a byte are clamped", "sp_rgb_gradation 1,-5,0,0,300,0,0,255,0,255,0", kBlack, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before loading, since the same image string would keep the already repainted image
    // and no key pixels would be left to find. `s` refers to the record itself and so sees the new
    // image.
    Main(std::string("csp 1\nlsp 1,\":c;grad.bmp\",0,0\n") + c.line + "\n");
    EXPECT_EQ(PixelAt(s, 2, 10), c.top);
    EXPECT_EQ(PixelAt(s, 2, 20), c.bottom);
  }
  // One matching row takes the first colour.
  Picture("row.bmp", 20, 30, [](int32_t x, int32_t y) { return y == 7 && x == 4 ? kMagenta : kWhite; });
  Main("lsp 2,\":c;row.bmp\",0,0\nsp_rgb_gradation 2,10,20,30,200,200,200,255,0,255,0\n");
  // With a single row there is no distance between top and bottom to divide the colours over.
  EXPECT_EQ(PixelAt(SpriteTable.surface[2], 4, 7), (Bgr{30, 20, 10}));
  // A sprite without an image is only marked.
  DirtyRect = {};
  Main("sp_rgb_gradation 3,0,0,0,0,0,0,0,0,0,0\n");
  EXPECT_FALSE(DirtyRect.IsEmpty());
}

TEST_F(SpriteCommandsTest, GradationWritesAMaskOnlyBesideAMaskImagesCells) {
  // Left half: key pixels in the last column of the cell; right half: a
  // black mask.
  Picture("masked.bmp", 40, 30, [](int32_t x, int32_t y) {
    if (x >= 20) return kBlack;
    return x == 19 && y >= 10 && y <= 20 ? kMagenta : kWhite;
  });
  // Painting is in column 19, the last of the 20-wide cell, so its mask pixel is at 19 + 20 = 39.
  // Rows and columns without a key pixel keep their black mask.
  Main("lsp 1,\":a;masked.bmp\",0,0\nsp_rgb_gradation 1,0,0,0,0,0,0,255,0,255,128\n");
  const Surface& m = SpriteTable.surface[1];
  EXPECT_EQ(PixelAt(m, 39, 10), (Bgr{128, 128, 128}));
  EXPECT_EQ(PixelAt(m, 39, 20), (Bgr{128, 128, 128}));
  EXPECT_EQ(PixelAt(m, 39, 9), kBlack);
  EXPECT_EQ(PixelAt(m, 38, 15), kBlack);

  // Any other image has no mask beside its first cell: its next cell, and
  // past the last column the row above in memory, stay as they were.
  struct Case {
    const char* spec;
    int32_t width;
    std::vector<Probe> unchanged;
  };
  // The key is in the last column, the place where writing one cell width further does most harm:
  // in an image 20 wide it leaves the row altogether, in one of two cells it hits the next cell.
  Picture("keyed.bmp", 20, 30, [](int32_t x, int32_t y) { return x == 19 && y >= 10 && y <= 20 ? kMagenta : kWhite; });
  Picture("two.bmp", 40, 30, [](int32_t x, int32_t y) {
    if (x >= 20) return kGreen;
    return x == 19 && y >= 10 && y <= 20 ? kMagenta : kWhite;
  });
  const Case cases[] = {
      {":c;keyed.bmp", 20, {{19, 9, kWhite}, {19, 0, kWhite}, {0, 9, kWhite}}},
      {":c/2,100,0;two.bmp", 40, {{39, 10, kGreen}, {39, 20, kGreen}}},
      {":l/2,100,0;two.bmp", 40, {{39, 15, kGreen}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    Main(std::string("lsp 2,\"") + c.spec + "\",0,0\nsp_rgb_gradation 2,0,0,0,0,0,0,255,0,255,128\n");
    const Surface& s = SpriteTable.surface[2];
    ASSERT_EQ(s.dib.width, c.width);
    EXPECT_EQ(PixelAt(s, 19, 15), kBlack) << "the key pixels took the colour";
    for (const Probe& p : c.unchanged) EXPECT_EQ(PixelAt(s, p.x, p.y), p.colour) << p.x << "," << p.y;
    Main("csp 2\n");
  }
}

TEST_F(SpriteCommandsTest, GradationOfTheTextWindowsImage) {
  Picture("win.bmp", 40, 20, [](int32_t x, int32_t) { return x < 20 ? kMagenta : kBlack; });
  TextWindowSettings.windowColor = -1;
  TextWindowSettings.windowImage = ":a;win.bmp";
  TextWindowSettings.windowLeft = 30;
  TextWindowSettings.windowTop = 40;
  TextWindowSettings.windowRight = 49;
  TextWindowSettings.windowBottom = 59;
  LoadImageToSurface(windowSurface, TextWindowSettings.windowImage);
  Main("sp_rgb_gradation -1,255,0,0,255,0,0,255,0,255,200\n");
  EXPECT_EQ(PixelAt(windowSurface, 0, 0), kRed);
  EXPECT_EQ(PixelAt(windowSurface, 39, 19), (Bgr{200, 200, 200}));
  // For the window the mark is its rectangle as set, without the extra pixel that sprites get.
  EXPECT_EQ(Pending(), (std::array{30, 40, 49, 59}));
}

// ---- spstr -----------------------------------------------------------------------

TEST_F(SpriteCommandsTest, SpstrReadsItsStringExpression) {
  // The expression joins to C1. No sprite 1 is loaded, so only the reading is tested: the next
  // statement has to run.
  Main("mov $2,\"1\"\nspstr \"C\"+$2\nmov %1,9\n");
  EXPECT_EQ(NumVariables[1], 9);
}

// ---- spwait ------------------------------------------------------------------------

// Virtual time from the start of `Timed`; the events change cells (or
// flags) when their time has come, as a running animation would.
class SpWaitTest : public SpriteCommandsTest {
 protected:
  // Events are run from the input pump, which the wait calls while it is in progress. The loop
  // runs those whose time has come, so several that became due together are not spread over later
  // pumps. The index moves on before an event is called, and `timing_` keeps pumps outside a timed
  // command from starting events.
  SpWaitTest() {
    scope_.backend.onPumpInput = [this] {
      while (timing_ && next_ < events_.size() && scope_.backend.clock - origin_ >= events_[next_].first) {
        events_[next_++].second();
      }
    };
  }
  // The hook holds a pointer to this fixture, so it is removed before the object's members are
  // gone.
  ~SpWaitTest() override { scope_.backend.onPumpInput = nullptr; }

  // Events keep their order; those of one time in the order given.
  void At(uint32_t ms, std::function<void()> f) {
    // The upper bound is the place after the events of the same time, which keeps those in the
    // order in which they were added.
    auto pos =
        std::upper_bound(events_.begin(), events_.end(), ms, [](uint32_t t, const auto& e) { return t < e.first; });
    events_.emplace(pos, ms, std::move(f));
  }
  void CellAt(uint32_t ms, int32_t n, int32_t cell) {
    At(ms, [n, cell] { SpriteTable.surface[n].cell = cell; });
  }
  // How long the command took. A wait that never ends is stopped by the
  // program closing after a minute.
  // The events given so far are used up.
  uint32_t Timed(const std::string& line) {
    // Goes through the same queue as the test's own events. After such a stop `quitting` is still
    // 1, which is why tests check it to tell a real end from this one.
    At(60000, [] { quitting = 1; });
    origin_ = scope_.backend.clock;
    next_ = 0;
    timing_ = true;
    Exec(line);
    timing_ = false;
    events_.clear();
    return scope_.backend.clock - origin_;
  }

  bool timing_ = false;
  uint32_t origin_ = 0;
  size_t next_ = 0;
  std::vector<std::pair<uint32_t, std::function<void()>>> events_;
};

TEST_F(SpWaitTest, ReturnsAtOnceWhenTheAnimationCannotEnd) {
  Picture("one.bmp", 10, 10, [](int32_t, int32_t) { return kRed; });
  struct Case {
    const char* name;
    const char* load;
  };
  const Case cases[] = {
      {"a single cell", "lsp 1,\":c/1,100,0;one.bmp\",0,0"},
      {"a plain image", "lsp 1,\":c;cells.bmp\",0,0"},
      {"loop mode 3", "lsp 1,\":c/3,100,3;cells.bmp\",0,0"},
      {"a still image", "lsp 1,\":c/3,16777215,0;cells.bmp\",0,0"},
      {"a loop mode without an end", "lsp 1,\":c/3,100,7;cells.bmp\",0,0"},
      {"a hidden sprite", "lsph 1,\":c/3,100,0;cells.bmp\",0,0"},
      {"a cleared sprite", "lsp 1,\":c/3,100,0;cells.bmp\",0,0\ncsp 1"},
      {"a string sprite", "logsp 1,\"abc\",0,0,#ff0000,#00ff00"},
      {"a layer placeholder", "lsp 1,\"*1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSpriteWorld();
    Main(std::string(c.load) + "\n");
    // Not even one step of the clock may pass. A wait for an end that cannot come would show up as
    // 60000.
    EXPECT_EQ(Timed("spwait 1"), 0u);
    EXPECT_EQ(quitting, 0);
  }
}

TEST_F(SpWaitTest, EndsWhenTheAnimationReachesItsEnd) {
  struct Case {
    const char* name;
    const char* spec;
    std::vector<std::pair<uint32_t, int32_t>> cells;  // when, which
    uint32_t ends;                                    // the end cell's time and one interval
  };
  // Intervals long enough that the animation itself does not move within
  // the wait: the events move the cells.
  const Case cases[] = {
      {"stop at the last cell: one interval more", ":c/3,1000,1;cells.bmp", {{100, 1}, {200, 2}}, 1200},
      {"already at the last cell", ":c/3,1000,1;cells.bmp", {{0, 2}}, 1000},
      {"wrap: the last cell held for one interval", ":c/3,1000,0;cells.bmp", {{100, 1}, {200, 2}}, 1200},
      {"back and forth: back at the first cell",
       ":c/3,1000,2;cells.bmp",
       {{100, 1}, {200, 2}, {300, 1}, {400, 0}},
       1400},
      {"one interval per cell: the last one's", ":c/3,<60000,60000,700>,1;cells.bmp", {{100, 2}}, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSpriteWorld();
    Main(std::string("lsp 4,\"") + c.spec + "\",0,0\n");
    // The wait ends one interval after the end cell appears: at 200 ms plus 1000 gives 1200. With
    // a list of intervals the last cell's own 700 counts, so 100 + 700 = 800. In the
    // back-and-forth case the last cell is only the turning point, and the end is cell 0 at 400.
    for (auto [when, cell] : c.cells) CellAt(when, 4, cell);
    const uint32_t took = Timed("spwait 4");
    EXPECT_GE(took, c.ends);
    // The wait looks at the clock in small steps, so it may end a little late but not early.
    EXPECT_LE(took, c.ends + 10);
    EXPECT_EQ(quitting, 0);
    const Surface& s = SpriteTable.surface[4];
    // A value of -1 stands for a list with one interval per cell, and the wait has to put that
    // back too, not the interval it read from the list.
    EXPECT_EQ(s.cellInterval, s.cellIntervals.empty() ? 1000 : -1) << "the interval is back";
    if (s.loopMode != 1) {
      EXPECT_EQ(s.lastFrameTime, 0u) << "the next step comes at once";
    }
  }
}

// The animation itself moves the cells.
TEST_F(SpWaitTest, WaitsForTheRunningAnimation) {
  struct Case {
    const char* spec;
    uint32_t from, to;
  };
  // A step comes only after more than the interval has passed, so each is slightly late and the
  // upper bounds leave more room for more steps. Back and forth takes four steps and one interval
  // of holding, 500 in all.
  const Case cases[] = {
      {":c/3,100,1;cells.bmp", 300, 330},  // cells 1 and 2 after 100 ms each, then one interval
      {":c/3,100,0;cells.bmp", 300, 330},
      {":c/3,100,2;cells.bmp", 500, 540},  // 1, 2, 1, 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    ResetSpriteWorld();
    Main(std::string("lsp 4,\"") + c.spec + "\",0,0\n");
    const uint32_t took = Timed("spwait 4");
    EXPECT_GE(took, c.from);
    EXPECT_LE(took, c.to);
    const Surface& s = SpriteTable.surface[4];
    // Back and forth ends on the first cell, the other two modes on the last one.
    EXPECT_EQ(s.cell, s.loopMode == 2 ? 0 : 2);
    EXPECT_EQ(Composed(5, 5), s.loopMode == 2 ? kRed : kBlue);
    if (s.loopMode == 0) {
      // The wrap comes with the next animation step.
      Exec("wait 1");
      EXPECT_EQ(s.cell, 0);
    }
  }
}

TEST_F(SpWaitTest, TheLastCellIsHeldWhileTheWaitShowsIt) {
  Main("lsp 4,\":c/3,1000,0;cells.bmp\",0,0\n");
  CellAt(100, 4, 1);
  CellAt(200, 4, 2);
  int32_t heldInterval = 0;
  // 700 ms lies between the end cell's appearance at 200 and the end of the wait at 1200, so this
  // looks at the interval while the cell is being held.
  At(700, [&heldInterval] { heldInterval = SpriteTable.surface[4].cellInterval; });
  Timed("spwait 4");
  // The wait replaces the interval of 1000 for this time, so the animation cannot wrap to the
  // first cell before the wait is over.
  EXPECT_EQ(heldInterval, 99999);
}

TEST_F(SpWaitTest, EndsWhenTheProgramClosesResetsOrLoads) {
  struct Case {
    const char* name;
    int32_t* flag;
    int32_t after;  // the flag when the wait is over
  };
  // The wait consumes only the flag for a loaded game. The other three stay set.
  const Case cases[] = {
      {"quitting", &quitting, 1},
      {"a reset from the menu", &menuResetRequested, 1},
      {"a reset from the system menu", &resetPending, 1},
      {"a loaded game", &gameLoaded, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t when : {300u, 1500u}) {  // while it waits for the end cell, and while it holds it
      SCOPED_TRACE(testing::Message() << c.name << " at " << when);
      ResetSpriteWorld();
      events_.clear();
      Main("lsp 4,\":c/3,60000,0;cells.bmp\",0,0\n");
      // At 300 ms no event has moved the cell, so the wait is still looking for the end. For 1500
      // the last cell appears at 200 and is then held, with an interval far longer than the test.
      if (when > 1000) {
        CellAt(100, 4, 1);
        CellAt(200, 4, 2);
      }
      int32_t* flag = c.flag;
      At(when, [flag] { *flag = 1; });
      const uint32_t took = Timed("spwait 4");
      EXPECT_GE(took, when);
      EXPECT_LE(took, when + 10);
      EXPECT_EQ(*c.flag, c.after);
      // An early end has to restore the interval as well, or the sprite would go on with the one
      // used for holding.
      EXPECT_EQ(SpriteTable.surface[4].cellInterval, 60000);
      *c.flag = 0;
    }
  }
}

TEST_F(SpWaitTest, AGameLoadedBeforeTheWaitDoesNotEndIt) {
  Main("lsp 4,\":c/3,1000,1;cells.bmp\",0,0\n");
  // Left over from before the command. If the wait did not clear it at the start, it would take it
  // for a load that happened meanwhile and end at once.
  gameLoaded = 1;
  CellAt(100, 4, 2);
  const uint32_t took = Timed("spwait 4");
  // The last cell comes at 100 ms and is held for its interval of 1000, so the wait ran its full
  // length.
  EXPECT_GE(took, 1100u);
  EXPECT_EQ(gameLoaded, 0);
}

}  // namespace
}  // namespace velm
