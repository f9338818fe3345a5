// The background and standing-image commands in process, on a 320x240
// screen: what they leave in the surfaces, the slots and the pending
// rectangle (a lone effect 0 keeps it pending), what the screen shows after
// an instant effect, and their errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "golden.h"
#include "archive_fixture.h"
#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "platform/png_writer.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

constexpr int32_t kW = 320, kH = 240;
// Bgr lists blue first, so red is {0, 0, 255} and "#123456" is expected back as {0x56, 0x34,
// 0x12}.
constexpr Bgr kBlack{0, 0, 0}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

// What is pending, as one array for EXPECT_EQ.
std::array<int32_t, 4> Pending() { return {DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}; }

// Puts the globals that these tests read back to one known state. The screen size has to be in
// place before the calls below it, which take no arguments: the tests count on 320x240 surfaces
// and on standing images centred at 80, 160 and 240.
void ResetGraphicsWorld() {
  ScreenSize = ScreenSizeT{kW, kH};
  CreateScreenSurfaces();
  GraphicsResetState();
  SetStandingImageCentres();
  ResetEffectTable();
  ResetEffectSpeed();
  for (Surface& s : StandingImages.surface) s.ResetSurface();
  // A slot's position outlasts its image, and "cl a" marks even an empty slot's last place as
  // pending. A leftover position would change the rectangle that
  // SlotCommandsMarkTheOldAndTheNewRectangle expects.
  for (int32_t i = 0; i < kStandingImageCount; ++i) StandingImages.x[i] = StandingImages.y[i] = 0;
  BackgroundArea = BackgroundAreaT{};
  standingImageDepth = 499;
  keepStandingImages = 0;
  ignoreLoadErrors = jpegRetry = defaultTransMode = 0;
  textWindowShown = textWindowDrawn = 0;
  eraseTextWindow = 1;
  eraseTextWindow2 = 0;
  DirtyRect = DirtyRectT{};
  imageSources = DefaultImageSources();
}

class BackgroundTest : public test::InterpreterTest {
 protected:
  BackgroundTest() : cwd_(dir_.path()) {
    test::ResetArchiveWorld();
    ResetGraphicsWorld();
  }
  ~BackgroundTest() override {
    test::ResetArchiveWorld();
    ResetGraphicsWorld();
    // ResetGraphicsWorld has just set 320x240 again, so the default size must be put back after
    // it; the other order would leave this size to whatever test runs next.
    ScreenSize = ScreenSizeT{};
  }

  // A 24-bit BMP in the game folder; `colour` gives each pixel.
  void Picture(const std::string& name, int32_t w, int32_t h, const std::function<Bgr(int32_t, int32_t)>& colour) {
    ASSERT_TRUE(test::WritePicture(dir_ / name, w, h, colour));
  }
  // As an untagged standing image a picture of one colour is wholly transparent, because its
  // top-left pixel is the key. Tests that look for the colour on the screen load it with ":c;" or
  // after "transmode copy".
  void Block(const std::string& name, int32_t w, int32_t h, Bgr c) {
    Picture(name, w, h, [c](int32_t, int32_t) { return c; });
  }


  Bgr Shown(int32_t x, int32_t y) { return PixelAt(BackBuffer, x, y); }

  // The order of these two members matters: dir_ must exist before the constructor hands its path
  // to cwd_, and cwd_ is destroyed first, while dir_ is still there.
  test::TempDir dir_;
  test::CurrentDirScope cwd_;
};

// The pixel of a pattern picture tells where it came from.
Bgr Coded(int32_t x, int32_t y) { return {uint8_t(x & 255), uint8_t(y & 255), uint8_t(1 + (x >> 8) + 2 * (y >> 8))}; }

// ---- bg ------------------------------------------------------------------------

TEST_F(BackgroundTest, ColourWordsAndHexFillTheBackgroundAndAreStoredAsWritten) {
  struct Case {
    const char* arg;
    // What backgroundName should hold afterwards: a colour word comes out in lower case ("BLACK"
    // gives "black"), while a hex colour keeps the letters as typed ("#00FF00").
    const char* name;
    Bgr colour;
  };
  const Case cases[] = {
      {"#ff0000", "#ff0000", kRed},
      {"#00FF00", "#00FF00", kGreen},
      {"#123456", "#123456", {0x56, 0x34, 0x12}},
      {"white", "white", {255, 255, 255}},
      {"BLACK", "black", kBlack},
      {"Black", "black", kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // A grey that none of the cases uses. Without it "Black" would pass on the surface left by
    // "BLACK", even if the command did nothing.
    test::FillBgr(BackgroundSurface, {9, 9, 9});
    Main(std::string("bg ") + c.arg + ",1\n");
    EXPECT_EQ(backgroundName, c.name);
    ASSERT_TRUE(BackgroundSurface.HasImage());
    EXPECT_EQ(BackgroundSurface.dib.width, kW);
    EXPECT_EQ(BackgroundSurface.dib.height, kH);
    for (auto [x, y] : {std::pair{0, 0}, {kW - 1, kH - 1}, {160, 120}}) {
      EXPECT_EQ(PixelAt(BackgroundSurface, x, y), c.colour);
      EXPECT_EQ(Shown(x, y), c.colour);
    }
    EXPECT_TRUE(DirtyRect.IsEmpty()) << "the effect took the whole screen";
  }
}

TEST_F(BackgroundTest, AQuotedColourIsAnImageFileName) {
  test::RecordedBox box = MainError("bg \"#ffffff\",1\n");
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイル#ffffffを開けません。");
}

TEST_F(BackgroundTest, AScreenSizedImageIsShownAsIs) {
  Picture("room.bmp", kW, kH, Coded);
  Main("bg \"room.bmp\",1\n");
  EXPECT_EQ(backgroundName, "room.bmp");
  // Mode 3 is what "transmode copy" sets. The default was reset to 0, which keys on the top-left
  // pixel, so bg does not take the default and the corner colour of a background is drawn like any
  // other.
  EXPECT_EQ(BackgroundSurface.transMode, 3);
  // Coded puts the place into the colour: (319, 239) becomes {63, 239, 2}, from 319 & 255, 239 and
  // 1 + 1 + 0. A shifted picture gives other values.
  for (auto [x, y] : {std::pair{0, 0}, {kW - 1, kH - 1}, {17, 201}}) EXPECT_EQ(Shown(x, y), Coded(x, y));
}

TEST_F(BackgroundTest, OtherSizesAreCentredOnBlackAtTheScreenSize) {
  struct Case {
    const char* name;
    int32_t w, h;
    int32_t left, top;  // where the picture's corner lands
  };
  // The corner is half the screen minus half the picture, each half rounded down by itself. For
  // odd.bmp that is 160 - 50 = 110 and 120 - 30 = 90; halving the difference instead would give
  // 109 and 89. A negative corner means that the picture is cut on that side.
  const Case cases[] = {
      {"big.bmp", 400, 300, -40, -30},  // cropped around its centre
      {"small.bmp", 100, 60, 110, 90},
      {"odd.bmp", 101, 61, 110, 90},    // integer halves
      {"wide.bmp", 500, 100, -90, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture(c.name, c.w, c.h, Coded);
    Main(std::string("bg \"") + c.name + "\",1\n");
    ASSERT_EQ(BackgroundSurface.dib.width, kW);
    ASSERT_EQ(BackgroundSurface.dib.height, kH);
    EXPECT_EQ(BackgroundSurface.dib.BitCount(), 24);
    for (int32_t y = 0; y < kH; y += 7) {
      for (int32_t x = 0; x < kW; x += 7) {
        // Goes from the screen pixel back to the picture's own: with big.bmp, screen (0, 0) is
        // picture (40, 30). Where that falls outside the picture, as in rows 0 to 69 of wide.bmp,
        // black is expected.
        const int32_t ix = x - c.left, iy = y - c.top;
        const bool inside = ix >= 0 && iy >= 0 && ix < c.w && iy < c.h;
        ASSERT_EQ(Shown(x, y), inside ? Coded(ix, iy) : kBlack) << x << "," << y;
      }
    }
  }
}

TEST_F(BackgroundTest, AnImageBackgroundOfAnotherSizeUsesOnlyItsFirstCell) {
  // Two cells of 160: the shown cell is narrower than the screen, so it is
  // centred and the second cell is left out.
  Picture("cells.bmp", 320, 240, [](int32_t x, int32_t) { return x < 160 ? kRed : kBlue; });
  Main("bg \":c/2,100,0;cells.bmp\",1\n");
  // The cell starts at 160 - 80 = 80 and ends at 239. Pixel 240 would be blue if the second cell
  // were drawn too.
  EXPECT_EQ(Shown(79, 120), kBlack);
  EXPECT_EQ(Shown(80, 120), kRed);
  EXPECT_EQ(Shown(239, 120), kRed);
  EXPECT_EQ(Shown(240, 120), kBlack);
}

TEST_F(BackgroundTest, ItRemovesTheStandingImagesAndHidesTheTextWindow) {
  Block("man.bmp", 40, 100, kRed);
  Main("ld l,\"man.bmp\",1\nld r,\"man.bmp\",1\n");
  ASSERT_TRUE(StandingImages.surface[0].HasImage());
  textWindowShown = textWindowDrawn = 1;
  eraseTextWindow2 = 1;  // only the slot commands heed it
  Main("bg white,1\n");
  for (int32_t i = 0; i < kStandingImageCount; ++i) {
    EXPECT_EQ(StandingImages.name[i], "") << i;
    EXPECT_FALSE(StandingImages.surface[i].HasImage()) << i;
  }
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(Shown(60, 200), (Bgr{255, 255, 255}));
}

TEST_F(BackgroundTest, StringExpressionsAndVariablesNameTheImage) {
  Block("room2.bmp", kW, kH, kGreen);
  Main("mov $3,\"room\"\nbg $3+\"2.bmp\",1\n");
  EXPECT_EQ(backgroundName, "room2.bmp");
  EXPECT_EQ(Shown(5, 5), kGreen);
}

TEST_F(BackgroundTest, TheAreaOfBgaliaSizesOnlyTheColourForms) {
  Define("bgalia 20,10,160,120\n");
  EXPECT_EQ(BackgroundArea.x, 20);
  EXPECT_EQ(BackgroundArea.height, 120);
  Main("bg #ff0000,1\n");
  EXPECT_EQ(BackgroundSurface.dib.width, 160);
  EXPECT_EQ(BackgroundSurface.dib.height, 120);
  struct Probe {
    int32_t x, y;
    Bgr c;
  };
  // The area covers x 20..179 and y 10..129, its far edges being 20 + 160 - 1 and 10 + 120 - 1.
  // The probes lie on both sides of the edges, so an area off by one pixel fails.
  for (const Probe& p : {Probe{19, 10, kBlack}, {20, 10, kRed}, {179, 129, kRed}, {180, 129, kBlack},
                         {179, 130, kBlack}, {20, 9, kBlack}, {300, 200, kBlack}}) {
    EXPECT_EQ(Shown(p.x, p.y), p.c) << p.x << "," << p.y;
  }
  // An image stays screen-sized and shows from the area's corner, cut to it.
  Picture("room.bmp", kW, kH, Coded);
  Main("bg \"room.bmp\",1\n");
  EXPECT_EQ(BackgroundSurface.dib.width, kW);
  EXPECT_EQ(Shown(20, 10), Coded(0, 0));
  EXPECT_EQ(Shown(179, 129), Coded(159, 119));
  EXPECT_EQ(Shown(180, 129), kBlack);
}

TEST_F(BackgroundTest, AnAreaTooLargeForABitmapShowsNoColour) {
  // 2000000000 squared: the row bytes times the height pass 2^63.
  for (const char* area : {"0,0,2000000000,2000000000", "10,10,20000,20000"}) {
    SCOPED_TRACE(area);
    Define(std::string("bgalia ") + area + "\n");
    Main("bg #ff0000,1\n");
    EXPECT_FALSE(BackgroundSurface.HasImage());
    EXPECT_EQ(Shown(0, 0), kBlack);
    EXPECT_EQ(Shown(160, 120), kBlack);
  }
  // A usable area afterwards works again.
  Define("bgalia 0,0,16,16\n");
  Main("bg #ff0000,1\n");
  EXPECT_EQ(Shown(15, 15), kRed);
  EXPECT_EQ(Shown(16, 16), kBlack);
}

TEST_F(BackgroundTest, QuietLoadingLeavesABlackBackground) {
  test::RecordedBox box = MainError("bg \"missing.bmp\",1\n");
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイルmissing.bmpを開けません。");
  Block("room.bmp", kW, kH, kGreen);
  // A green background goes in first, so that the black at the end comes from the failed load and
  // not from a screen that was black before.
  Main("bg \"room.bmp\",1\n");
  Define("noloaderror\n");
  Main("bg \"missing.bmp\",1\n");
  EXPECT_EQ(backgroundName, "missing.bmp");
  EXPECT_EQ(BackgroundSurface.dib.width, kW);
  EXPECT_EQ(Shown(160, 120), kBlack);
}

TEST_F(BackgroundTest, AnImageOnlyAnArchiveHoldsIsShown) {
  Picture("src.bmp", kW, kH, Coded);
  Block("face.bmp", 40, 100, kBlue);
  // Packed by the tool the demo uses, then the loose files go.
  const std::string command = std::string(VELM_PACK_TOOL) + " -o '" + (dir_ / "arc.qxa") + "' 'lzss:bg\\room.bmp=" +
                              (dir_ / "src.bmp") + "' 'spb:face.bmp=" + (dir_ / "face.bmp") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::remove((dir_ / "src.bmp").c_str());
  std::remove((dir_ / "face.bmp").c_str());
  archivesEnabled = true;
  // The file was packed as room.bmp and is asked for as ROOM.bmp: the case of a name does not
  // matter in the archive.
  Main("bg \"bg\\ROOM.bmp\",1\nld c,\":c;face.bmp\",1\n");
  EXPECT_EQ(Shown(0, 0), Coded(0, 0));
  EXPECT_EQ(Shown(kW - 1, kH - 1), Coded(kW - 1, kH - 1));
  EXPECT_EQ(Shown(140, 140), kBlue);
  EXPECT_EQ(Shown(139, 140), Coded(139, 140));
}

TEST_F(BackgroundTest, MissingCommasAreSyntaxErrors) {
  // The picture exists, so a line naming it cannot end in a load error in place of the syntax
  // error.
  Block("man.bmp", 40, 100, kRed);
  for (const char* line : {"bg black 1", "bg \"man.bmp\" 1", "ld l \"man.bmp\",1", "ld l,\"man.bmp\" 1",
                           "cl a 1", "tal l 5,1", "tal l,5 1", "humanorder \"lcr\" 1"}) {
    SCOPED_TRACE(line);
    test::RecordedBox box = MainError(std::string(line) + "\n");
    EXPECT_EQ(box.title, "構文エラー");
    EXPECT_EQ(test::Message(box), "コンマが必要なところにコンマが有りません。");
  }
}

// ---- the standing images -----------------------------------------------------------

TEST_F(BackgroundTest, LdPlacesTheImageOnItsSlotsCentreAndTheBaseline) {
  Picture("man.bmp", 40, 100, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? kGreen : kRed; });
  // Centres 80, 160, 240; the baseline is the screen's bottom.
  Main("ld l,\"man.bmp\",1\nld C,\"man.bmp\",1\nld r,\"man.bmp\",1\n");
  for (int32_t i = 0; i < kStandingImageCount; ++i) {
    EXPECT_EQ(StandingImages.name[i], "man.bmp");
    // The left edge is the centre minus half the width: 80 - 20 = 60 for the left slot, and the
    // other centres follow 80 apart. The top is 240 - 100 = 140.
    EXPECT_EQ(StandingImages.x[i], 60 + 80 * i);
    EXPECT_EQ(StandingImages.y[i], 140);
  }
  // Untagged: the top-left pixel is the key (transmode leftup).
  EXPECT_EQ(Shown(60, 140), kBlack);
  EXPECT_EQ(Shown(61, 140), kRed);
  EXPECT_EQ(Shown(99, 239), kRed);
  EXPECT_EQ(Shown(100, 239), kBlack);
  EXPECT_EQ(Shown(60, 139), kBlack);
  // An odd width and a mask image: the shown cell counts.
  Picture("masked.bmp", 2 * 41, 50, [](int32_t x, int32_t) { return x < 41 ? kBlue : kBlack; });
  Main("ld c,\":a;masked.bmp\",1\n");
  // The 82 pixels hold the picture and its mask side by side, so the shown cell is 41 wide. Half
  // of that rounds down to 20, the image spans 140..180, and 181 is the first pixel past it. The
  // black mask makes it opaque.
  EXPECT_EQ(StandingImages.x[1], 160 - 20);
  EXPECT_EQ(StandingImages.y[1], 190);
  EXPECT_EQ(Shown(140, 190), kBlue);
  EXPECT_EQ(Shown(180, 239), kBlue);
  EXPECT_EQ(Shown(181, 239), kBlack);
}

TEST_F(BackgroundTest, HumanposAndUnderlineMoveWhereTheyStand) {
  Define("humanpos 10,20,300\n");
  EXPECT_EQ((std::array{StandingImages.centreX[0], StandingImages.centreX[1], StandingImages.centreX[2]}),
            (std::array{10, 20, 300}));
  Block("man.bmp", 40, 100, kRed);
  StandingImages.baseline = 200;
  Main("ld r,\":c;man.bmp\",1\n");
  EXPECT_EQ(StandingImages.x[2], 280);
  EXPECT_EQ(StandingImages.y[2], 100);
  EXPECT_EQ(Shown(280, 100), kRed);
  EXPECT_EQ(Shown(319, 199), kRed);
  EXPECT_EQ(Shown(319, 200), kBlack);
}

TEST_F(BackgroundTest, SlotCommandsMarkTheOldAndTheNewRectangle) {
  Block("tall.bmp", 40, 100, kRed);
  Block("wide.bmp", 100, 20, kRed);
  Main("ld l,\"tall.bmp\",1\n");
  ASSERT_TRUE(DirtyRect.IsEmpty());
  // Old 60,140 40x100; new 30,220 100x20: each one pixel wider and taller.
  Main("ld l,\"wide.bmp\",0\n");
  // The union of both rectangles: left 30 and top 140 are the smaller edges, and the right edge is
  // 30 + 100 + 1 = 131. The bottom would come to 241 but is held to the last row, 239.
  EXPECT_EQ(Pending(), (std::array{30, 140, 131, 239}));

  DirtyRect = {};
  Main("tal l,200,0\n");
  EXPECT_EQ(Pending(), (std::array{30, 220, 131, 239}));

  // Every slot's last rectangle, also the empty ones at their last place.
  DirtyRect = {};
  // The right slot has a place but no image and so adds (250, 10, 251, 11), which is what moves
  // the right edge to 251. The bottom edge of 239 comes from the left slot.
  StandingImages.x[2] = 250;
  StandingImages.y[2] = 10;
  Main("cl a,0\n");
  EXPECT_EQ(Pending(), (std::array{0, 0, 251, 239})) << "the centre slot was never used: (0, 0, 1, 1)";
  for (int32_t i = 0; i < kStandingImageCount; ++i) EXPECT_EQ(StandingImages.name[i], "");
  EXPECT_FALSE(StandingImages.surface[0].HasImage());

  DirtyRect = {};
  Main("humanorder \"l\",0\n");
  EXPECT_EQ(Pending(), (std::array{0, 0, kW - 1, kH - 1}));
}

TEST_F(BackgroundTest, ClRemovesOneSlotOrAll) {
  Block("man.bmp", 40, 100, kRed);
  const std::string loadAll = "ld l,\":c;man.bmp\",1\nld c,\":c;man.bmp\",1\nld r,\":c;man.bmp\",1\n";
  struct Case {
    const char* letter;
    std::array<bool, 3> left;  // which slots still hold their image
  };
  const Case cases[] = {
      {"l", {false, true, true}}, {"C", {true, false, true}}, {"r", {true, true, false}},
      {"a", {false, false, false}}, {"A", {false, false, false}}, {"x", {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    Main(loadAll + "cl " + c.letter + ",1\n");
    for (int32_t i = 0; i < kStandingImageCount; ++i) {
      EXPECT_EQ(StandingImages.name[i].empty(), !c.left[size_t(i)]) << i;
      EXPECT_EQ(StandingImages.surface[i].HasImage(), c.left[size_t(i)]) << i;
      // Slot i's image starts at 60 + 80 * i, so this x lies one pixel inside it. The letter "x"
      // names no slot, and all three images must survive it.
      EXPECT_EQ(Shown(61 + 80 * i, 200), c.left[size_t(i)] ? kRed : kBlack) << i;
    }
  }
}

TEST_F(BackgroundTest, AnUnknownSlotLetterLoadsNothing) {
  Block("man.bmp", 40, 100, kRed);
  // The string then stands where the effect is read.
  test::RecordedBox box = MainError("ld x,\"man.bmp\",1\n");
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(test::Message(box), "数字がくるべきところに数字がありません。");
  for (const std::string& name : StandingImages.name) EXPECT_EQ(name, "");
  // Without a string the letter is simply passed over.
  Main("ld q,1\ntal q,1\n");
  for (const Surface& s : StandingImages.surface) EXPECT_FALSE(s.HasImage());
}

TEST_F(BackgroundTest, TalClampsTheOpacity) {
  Block("man.bmp", 40, 100, kRed);
  Main("ld l,\":c;man.bmp\",1\n");
  struct Case {
    const char* value;
    int32_t alpha;
  };
  for (const Case& c : {Case{"300", 255}, {"-5", 0}, {"128", 128}, {"%9", 77}, {"0", 0}, {"255", 255}}) {
    SCOPED_TRACE(c.value);
    NumVariables[9] = 77;
    Main(std::string("tal l,") + c.value + ",1\n");
    EXPECT_EQ(StandingImages.surface[0].alpha, c.alpha);
  }
  Main("tal l,0,1\n");
  EXPECT_EQ(Shown(70, 200), kBlack) << "fully transparent";
  Main("tal L,255,1\n");
  EXPECT_EQ(Shown(70, 200), kRed);
}

TEST_F(BackgroundTest, HumanorderDecidesWhichSlotsAreDrawnAndWhichLiesInFront) {
  // Left spans 130..169, centre 140..179, right 150..189.
  Define("humanpos 150,160,170\n");
  Block("red.bmp", 40, 100, kRed);
  Block("green.bmp", 40, 100, kGreen);
  Block("blue.bmp", 40, 100, kBlue);
  Main("ld l,\":c;red.bmp\",1\nld c,\":c;green.bmp\",1\nld r,\":c;blue.bmp\",1\n");
  struct Case {
    const char* order;
    // The points pick out each overlap: 135 has the left image alone, 145 left and centre, 160 all
    // three, 175 centre and right, 185 the right alone.
    Bgr at135, at145, at160, at175, at185;
  };
  // The first letter lies in front, so "lcr" shows red at 160. An empty order draws all slots,
  // right before centre before left. A slot that is not named is not drawn: "rl" gives red at 145,
  // where the centre image would otherwise show green. Letters that name no slot are passed over,
  // and "crlrl" acts as "crl".
  const Case cases[] = {
      {"", kRed, kGreen, kBlue, kBlue, kBlue},
      {"lcr", kRed, kRed, kRed, kGreen, kBlue},
      {"rl", kRed, kRed, kBlue, kBlue, kBlue},
      {"RL", kRed, kRed, kBlue, kBlue, kBlue},
      {"c", kBlack, kGreen, kGreen, kGreen, kBlack},
      {"xcx", kBlack, kGreen, kGreen, kGreen, kBlack},
      {"zzz", kBlack, kBlack, kBlack, kBlack, kBlack},
      // Only the first three letters count.
      {"crlrl", kRed, kGreen, kGreen, kGreen, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Main(std::string("humanorder \"") + c.order + "\",1\n");
    EXPECT_EQ(StandingImages.order, c.order);
    EXPECT_EQ(Shown(135, 200), c.at135);
    EXPECT_EQ(Shown(145, 200), c.at145);
    EXPECT_EQ(Shown(160, 200), c.at160);
    EXPECT_EQ(Shown(175, 200), c.at175);
    EXPECT_EQ(Shown(185, 200), c.at185);
  }
  Main("humanorder \"lcrlcrlcrlcrlcr\",1\n");
  EXPECT_EQ(StandingImages.order, "lcrlcrlcrlc") << "at most 11 letters";
}

TEST_F(BackgroundTest, SlotCommandsLeaveTheTextWindowAfterErasetextwindow2) {
  Block("man.bmp", 40, 100, kRed);
  for (int keep : {0, 1}) {
    for (const char* line : {"ld l,\"man.bmp\",1", "cl l,1", "tal l,5,1", "ld x,1"}) {
      SCOPED_TRACE(testing::Message() << line << " keep " << keep);
      textWindowShown = textWindowDrawn = 1;
      // At 1 the slot commands leave the window shown and at 0 they hide it, so the expected
      // textWindowShown equals keep. "ld x,1" hides it as well, although it loads nothing.
      eraseTextWindow2 = keep;
      Main(std::string(line) + "\n");
      EXPECT_EQ(textWindowShown, keep);
    }
  }
}

TEST_F(BackgroundTest, QuietLoadingLeavesTheSlotWithoutAnImage) {
  test::RecordedBox box = MainError("ld l,\"nobody.bmp\",1\n");
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイルnobody.bmpを開けません。");
  Define("noloaderror\n");
  EXPECT_EQ(ignoreLoadErrors, 1);
  Main("ld l,\"nobody.bmp\",1\n");
  // The slot still takes the name, and a place as for an image of size 0: the bare centre, 80, and
  // the baseline itself, 240.
  EXPECT_EQ(StandingImages.name[0], "nobody.bmp");
  EXPECT_FALSE(StandingImages.surface[0].HasImage());
  EXPECT_EQ(StandingImages.x[0], 80);
  EXPECT_EQ(StandingImages.y[0], kH);
}

// ---- the define block --------------------------------------------------------------

TEST_F(BackgroundTest, DefineBlockSettings) {
  Define("noteraseman\nhumanz 0\n");
  EXPECT_EQ(keepStandingImages, 1);
  EXPECT_EQ(standingImageDepth, 0);
  Define("humanz 999\n");
  EXPECT_EQ(standingImageDepth, 999);
  Define("humanz 10*5\n");
  EXPECT_EQ(standingImageDepth, 50);
  for (const char* bad : {"humanz -1\n", "humanz 1000\n"}) {
    SCOPED_TRACE(bad);
    test::RecordedBox box = DefineError(bad);
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "humanz指定が範囲外です。");
    EXPECT_EQ(standingImageDepth, 50);
  }
}

TEST_F(BackgroundTest, TransmodeWords) {
  struct Case {
    const char* word;
    int32_t mode;
  };
  for (const Case& c : {Case{"copy", 3}, {"alpha", 1}, {"leftup", 0}, {"COPY", 3}, {"Alpha", 1}}) {
    SCOPED_TRACE(c.word);
    // No word gives 7, so a command that left the mode alone would fail. Starting from 0, "leftup"
    // would pass without doing anything.
    defaultTransMode = 7;
    Define(std::string("transmode ") + c.word + "\n");
    EXPECT_EQ(defaultTransMode, c.mode);
  }
  for (const char* bad : {"transmode rightup\n", "transmode\n", "transmode \"copy\"\n"}) {
    SCOPED_TRACE(bad);
    test::RecordedBox box = DefineError(bad);
    EXPECT_EQ(box.title, "構文エラー");
    EXPECT_EQ(test::Message(box), "不正な命令\"transmode\"です。");
  }
  // The mode reaches untagged images.
  Block("man.bmp", 40, 100, kRed);
  Define("transmode copy\n");
  Main("ld l,\"man.bmp\",1\n");
  EXPECT_EQ(StandingImages.surface[0].transMode, 3);
  // This is the image's own top-left pixel: under the default mode it would be the key and stay
  // black, as a copy it is red.
  EXPECT_EQ(Shown(60, 140), kRed);
}

TEST_F(BackgroundTest, NoterasemanKeepsTheStandingImagesWhileSpritesAreHidden) {
  Block("man.bmp", 40, 100, kRed);
  Main("ld l,\":c;man.bmp\",1\n");
  spritesHidden = 1;
  // humanorder serves for its redraw here: it marks the whole screen, so the effect composes the
  // slots afresh. While sprites are hidden the standing images vanish with them, until noteraseman
  // is given.
  Main("humanorder \"\",1\n");
  EXPECT_EQ(Shown(70, 200), kBlack);
  Define("noteraseman\n");
  Main("humanorder \"\",1\n");
  EXPECT_EQ(Shown(70, 200), kRed);
  spritesHidden = 0;
}

// The screen after a few commands, compared with a committed picture.
TEST_F(BackgroundTest, GoldenScreen) {
  Picture("sky.bmp", 400, 300, [](int32_t x, int32_t y) {
    return Bgr{uint8_t(255 - y * 255 / 300), uint8_t(80 + x * 100 / 400), uint8_t(40)};
  });
  Picture("girl.bmp", 2 * 60, 120, [](int32_t x, int32_t y) {
    if (x < 60) return Bgr{uint8_t(90 + y), 60, 200};
    // The right 60 columns are the mask, centred on column 90 and row 60. Black, the opaque part,
    // reaches 22 columns sideways (484) and 31 rows up or down (480); the grey ring up to 800
    // brings in values between opaque and transparent.
    const int32_t d = (x - 90) * (x - 90) + (y - 60) * (y - 60) / 2;
    return d < 500 ? kBlack : d < 800 ? Bgr{128, 128, 128} : Bgr{255, 255, 255};
  });
  Block("box.bmp", 50, 80, {40, 200, 40});
  Define("humanpos 60,160,250\n");
  // The images stand at x 30..89, 130..189 and 225..274 and do not overlap. The picture thus
  // checks placement, masks and the half opacity of the right slot over the sky, but not which
  // slot lies in front.
  Main("bg \"sky.bmp\",1\nld l,\":a;girl.bmp\",1\nld r,\":c;box.bmp\",1\nld c,\":a;girl.bmp\",1\n"
       "tal r,128,1\nhumanorder \"lrc\",1\n");

  test::ExpectScreenMatchesGolden(kW, kH, "tests/unit/golden/background_commands_320x240.png");
}

}  // namespace
}  // namespace velm
