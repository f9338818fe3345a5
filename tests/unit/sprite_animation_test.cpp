// Sprite animation on virtual time (loop modes, per-cell intervals, the
// due rule across the clock's wrap, what is redrawn and shown) and the
// sprite-change strings of extended buttons and `spstr`.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprite_string.h"
#include "sound/sound.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

constexpr int32_t kW = 16, kH = 8;
constexpr Bgr kBackground{50, 50, 50};
// Painted into BackBuffer before a pass: what is still there was not shown.
constexpr Bgr kUnshown{7, 7, 7};

Bgr CellColour(int32_t c) { return Bgr{uint8_t(10 + 40 * c), 100, 200}; }

// `cells` opaque cells of w x h side by side, cell c in CellColour(c).
void MakeCells(Surface& s, int32_t cells, int32_t w = 2, int32_t h = 2) {
  s.ResetSurface();
  test::Make24(s, cells * w, h);
  for (int32_t c = 0; c < cells; ++c) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) test::SetPixel(s, c * w + x, y, CellColour(c));
    }
  }
  s.transMode = 3;
  s.cellCount = cells;
}

using Rect = std::array<int32_t, 4>;
Rect Pending() { return {DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}; }

class SpriteWorldTest : public ::testing::Test {
 protected:
  SpriteWorldTest() {
    ScreenSize = ScreenSizeT{kW, kH};
    enginePtr = nullptr;
    CreateScreenSurfaces();
    GraphicsResetState();
    SetStandingImageCentres();
    test::FillBgr(BackgroundSurface, kBackground);
    ClearSprites();
    effectSpeed = effectCut = 0;
    effectPause = 30;
    skipMode = 0;
    DirtyRect = DirtyRectT{};
  }
  ~SpriteWorldTest() override {
    ClearSprites();
    GraphicsResetState();
    DirtyRect = DirtyRectT{};
    ScreenSize = ScreenSizeT{};
  }
  static void ClearSprites() {
    for (int32_t n = 0; n < kSpriteCount; ++n) {
      SpriteTable.surface[n].ResetSurface();
      SpriteTable.name[n].clear();
      SpriteTable.visible[n] = 0;
      SpriteTable.x[n] = SpriteTable.y[n] = 0;
    }
    for (int32_t i = 0; i < kStandingImageCount; ++i) {
      StandingImages.surface[i].ResetSurface();
      StandingImages.name[i].clear();
    }
  }
  // A visible sprite of `cells` 2x2 cells, its clock started now.
  Surface& Animated(int32_t n, int32_t cells, int32_t interval, int32_t loopMode, int32_t x = 4, int32_t y = 2) {
    Surface& s = SpriteTable.surface[n];
    MakeCells(s, cells);
    s.cellInterval = interval;
    s.loopMode = loopMode;
    s.lastFrameTime = Clock();
    SpriteTable.name[n] = "anim";
    SpriteTable.visible[n] = 1;
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
    return s;
  }
  uint32_t& Clock() { return scope_.backend.clock; }
  // One pass after `ms` more milliseconds, BackBuffer painted first.
  void Pass(uint32_t ms) {
    Clock() += ms;
    test::FillBgr(BackBuffer, kUnshown);
    AnimateSprites();
  }
  Bgr Shown(int32_t x, int32_t y) { return PixelAt(BackBuffer, x, y); }

  test::BackendScope scope_;
};

// ---- animation -------------------------------------------------------------------

TEST_F(SpriteWorldTest, EachLoopModeStepsThroughItsCellsWhenTheIntervalHasPassed) {
  struct Case {
    const char* what;
    int32_t cells, interval, loopMode;
    std::vector<int32_t> cellsAfter;  // one entry per due pass
    std::vector<bool> redrawn;
  };
  const Case cases[] = {
      {"wrap", 3, 100, 0, {1, 2, 0, 1}, {true, true, true, true}},
      {"stop at the last cell, then nothing to redraw", 3, 100, 1, {1, 2, 2, 2}, {true, true, false, false}},
      {"back and forth without repeating an end", 3, 100, 2, {1, 2, 1, 0, 1, 2, 1}, std::vector<bool>(7, true)},
      {"back and forth over two cells", 2, 50, 2, {1, 0, 1, 0}, std::vector<bool>(4, true)},
      {"still, past its 16777215 ms", 3, 16777215, 3, {0, 0}, {false, false}},
      {"still with a short interval", 3, 10, 3, {0, 0}, {false, false}},
      // Past the end, and the renderer takes it back to the last cell as it
      // draws it: redrawn at every interval.
      {"an unknown mode runs past the end", 3, 10, 4, {1, 2, 2, 2}, std::vector<bool>(4, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface& s = Animated(0, c.cells, c.interval, c.loopMode);
    for (size_t k = 0; k < c.cellsAfter.size(); ++k) {
      SCOPED_TRACE("pass " + std::to_string(k));
      const int32_t before = s.cell;
      const uint32_t last = s.lastFrameTime;
      Pass(uint32_t(c.interval));  // exactly the interval is not yet due
      EXPECT_EQ(s.cell, before);
      EXPECT_EQ(Shown(4, 2), kUnshown);
      Pass(1);
      EXPECT_EQ(s.cell, c.cellsAfter[k]);
      if (c.redrawn[k]) {
        EXPECT_EQ(Shown(4, 2), CellColour(s.cell));
        EXPECT_EQ(s.lastFrameTime, Clock());
      } else {
        EXPECT_EQ(Shown(4, 2), kUnshown);
        EXPECT_EQ(s.lastFrameTime, last);
      }
    }
    ClearSprites();
  }
}

TEST_F(SpriteWorldTest, PerCellIntervalsTimeEachCellByItsOwnEntry) {
  Surface& s = Animated(0, 3, -1, 0);
  s.cellIntervals = {10, 50, 20};
  const std::pair<uint32_t, int32_t> steps[] = {{10, 0}, {1, 1}, {50, 1}, {1, 2}, {20, 2}, {1, 0}, {10, 0}, {1, 1}};
  for (const auto& [ms, cell] : steps) {
    Pass(ms);
    EXPECT_EQ(s.cell, cell) << "at " << Clock();
  }
}

TEST_F(SpriteWorldTest, APerCellIntervalIsNeverReadPastTheList) {
  // A sprite-change string may put the cell past the list. The memory past
  // it holds zeros, so a read there would make the cell due at once.
  Surface& s = Animated(0, 3, -1, 0);
  s.cellIntervals = {10, 50, 20, 0, 0, 0, 0, 0, 0, 0};
  s.cellIntervals.resize(3);
  s.cell = 7;
  Pass(20);
  EXPECT_EQ(s.cell, 7) << "the last entry times every cell past the list";
  Pass(1);
  EXPECT_EQ(s.cell, 0);

  // Without a list there is nothing to time.
  s.cellIntervals.clear();
  Pass(10000000);
  EXPECT_EQ(s.cell, 0);
}

TEST_F(SpriteWorldTest, TheElapsedTimeIsAnUnsignedDifferenceAcrossTheClockWrap) {
  struct Case {
    uint32_t last, now;
    bool due;
  };
  // Interval 0x200 from 0xFFFFFF00: due once now has passed 0x100 after the wrap.
  const Case cases[] = {
      {0xFFFFFF00u, 0xFFFFFF10u, false},  // before the wrap; last + interval has wrapped
      {0xFFFFFF00u, 0x00000050u, false},  // after the wrap, 0x150 ms on
      {0xFFFFFF00u, 0x00000100u, false},  // exactly the interval
      {0xFFFFFF00u, 0x00000101u, true},
      {0x00000100u, 0x00000301u, true},  // no wrap at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.last << " -> " << c.now);
    Clock() = c.last;
    Surface& s = Animated(0, 2, 0x200, 0);
    Clock() = c.now;
    AnimateSprites();
    EXPECT_EQ(s.cell, c.due ? 1 : 0);
  }
}

TEST_F(SpriteWorldTest, AChangeRedrawsItsSpritesRectangleAndShowsItAtOnce) {
  Animated(0, 2, 10, 0, 4, 2);
  Surface& slow = Animated(1, 2, 1000, 0, 12, 5);
  test::FillBgr(NextImage, kUnshown);
  const uint32_t before = Clock() + 11;
  Pass(11);
  EXPECT_EQ(Clock(), before) << "instant: no steps and no pause";
  EXPECT_TRUE(DirtyRect.IsEmpty());
  EXPECT_EQ(slow.cell, 0);
  // The rectangle (4, 2, 7, 5): the cell, one more column and row of it,
  // shown in BackBuffer; nothing else.
  EXPECT_EQ(Shown(4, 2), CellColour(1));
  EXPECT_EQ(Shown(5, 3), CellColour(1));
  EXPECT_EQ(Shown(7, 5), kBackground);
  for (const auto& [x, y] : {std::pair{3, 2}, {8, 2}, {4, 1}, {4, 6}, {12, 5}}) {
    EXPECT_EQ(Shown(x, y), kUnshown) << x << "," << y;
  }
  // Composition takes one column and row more than the rectangle.
  EXPECT_EQ(PixelAt(NextImage, 8, 6), kBackground);
  EXPECT_EQ(PixelAt(NextImage, 9, 6), kUnshown);
  EXPECT_EQ(PixelAt(NextImage, 12, 5), kUnshown) << "the sprite that was not due";

  // Two changes in one pass: one composition over both rectangles, and a
  // rectangle left pending by a command goes with them.
  SpriteTable.surface[0].lastFrameTime = slow.lastFrameTime = Clock();
  slow.cellInterval = 10;
  AddDirtyRect(0, 7, 0, 7);
  Pass(11);
  EXPECT_EQ(SpriteTable.surface[0].cell, 0);
  EXPECT_EQ(slow.cell, 1);
  EXPECT_EQ(Shown(4, 2), CellColour(0));
  EXPECT_EQ(Shown(12, 5), CellColour(1));
  EXPECT_EQ(Shown(0, 7), kBackground);
  EXPECT_EQ(Shown(0, 2), kBackground) << "the union runs from (0, 2) to (15, 7)";
  EXPECT_EQ(Shown(0, 1), kUnshown);
}

TEST_F(SpriteWorldTest, OnlyNamedVisibleSpritesAnimateAndAnIdlePassComposesNothing) {
  Surface& hidden = Animated(3, 2, 10, 0);
  SpriteTable.visible[3] = 0;
  Surface& unnamed = Animated(4, 2, 10, 0);
  SpriteTable.name[4].clear();
  Surface& single = Animated(5, 1, 0, 0);
  test::FillBgr(NextImage, kUnshown);
  Pass(1000);
  EXPECT_EQ(hidden.cell, 0);
  EXPECT_EQ(unnamed.cell, 0);
  EXPECT_EQ(single.cell, 0);
  EXPECT_EQ(single.lastFrameTime, Clock() - 1000);
  EXPECT_EQ(PixelAt(NextImage, 4, 2), kUnshown) << "nothing changed: nothing composed";
  EXPECT_EQ(Shown(4, 2), kUnshown);
  EXPECT_TRUE(DirtyRect.IsEmpty());
}

TEST_F(SpriteWorldTest, StandingImagesAnimateWithoutAVisibilityFlag) {
  for (int32_t i : {0, 2}) {
    Surface& s = StandingImages.surface[i];
    MakeCells(s, 2, 3, 2);
    s.cellInterval = 10;
    s.lastFrameTime = Clock();
  }
  StandingImages.name[0] = "left";
  StandingImages.x[0] = 2;
  StandingImages.y[0] = 3;
  StandingImages.x[2] = 10;  // cells but no name
  StandingImages.y[2] = 0;
  StandingImages.surface[0].loopMode = 1;
  Pass(11);
  EXPECT_EQ(StandingImages.surface[0].cell, 1);
  EXPECT_EQ(StandingImages.surface[2].cell, 0);
  // Its rectangle (2, 3, 6, 6): the cell of 3 x 2, one more column and row.
  EXPECT_EQ(Shown(2, 3), CellColour(1));
  EXPECT_EQ(Shown(4, 4), CellColour(1));
  EXPECT_EQ(Shown(6, 6), kBackground);
  EXPECT_EQ(Shown(7, 3), kUnshown);
  EXPECT_EQ(Shown(2, 7), kUnshown);
  EXPECT_EQ(Shown(1, 3), kUnshown);
  // Loop mode 1 holds the last cell and redraws nothing more.
  Pass(11);
  EXPECT_EQ(StandingImages.surface[0].cell, 1);
  EXPECT_EQ(Shown(2, 3), kUnshown);
}

// ---- sprite-change strings ---------------------------------------------------------

class SpriteStringTest : public SpriteWorldTest {
 protected:
  // The sounds named are nowhere: they are skipped quietly.
  SpriteStringTest() {
    ignoreLoadErrors = 1;
    soundEnabled = 1;
    SetUpWorld();
  }
  ~SpriteStringTest() override { ignoreLoadErrors = 0; }
  void SetUpWorld() {
    ClearSprites();
    DirtyRect = DirtyRectT{};
    scope_.backend.observed.clear();
    Place(2, "two", 1, 1, 3, true);
    Place(3, "three", 8, 4, 1, true);
    Place(4, "four", 12, 0, 1, false);
    SpriteTable.visible[5] = 1;  // a flag left behind by an unused sprite
    Place(7, "seven", 5, 5, 1, true);
  }
  void Place(int32_t n, const char* name, int32_t x, int32_t y, int32_t cells, bool visible) {
    MakeCells(SpriteTable.surface[n], cells);
    SpriteTable.name[n] = name;
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
    SpriteTable.visible[n] = visible;
  }
  static std::string Visible() {
    std::string flags;
    for (int32_t n = 0; n < 10; ++n) flags += SpriteTable.visible[n] ? '1' : '0';
    return flags;
  }
  std::vector<std::string> Sounds() const {
    std::vector<std::string> out;
    for (const std::string& line : scope_.backend.observed) {
      if (line.rfind("[sound]", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(SpriteStringTest, EachCommandChangesTheSpritesItNames) {
  constexpr Rect kNone{0, 0, 0, 0};
  constexpr Rect kTwo{1, 1, 4, 4}, kThree{8, 4, 11, 7}, kFour{12, 0, 15, 3};
  struct Case {
    std::string text;
    const char* visible;  // sprites 0..9 afterwards
    Rect dirty;
    // One sprite's place and cell afterwards (n -1: none).
    int32_t n = -1, x = 0, y = 0, cell = 0;
    std::vector<std::string> sounds = {};
  };
  const Case cases[] = {
      {"", "0011010100", kNone},
      {" \t ", "0011010100", kNone},
      {"C3", "0010010100", kThree},
      {"c4", "0011010100", kNone},  // already hidden
      {"C5", "0011010100", kNone},  // no name
      {"C2-4", "0000010100", {1, 0, 15, 7}},
      {"C5-3", "0011010100", kNone},
      {"C0-1000", "0011010100", kNone},
      {"C1000", "0011010100", kNone},
      {"C4294967299", "0011010100", kNone},  // 2^32 + 3
      {"C123456789012345678", "0011010100", kNone},
      {std::string("C3\0C2", 5), "0010010100", kThree},
      {"P7", "0011010100", kNone, 7, 5, 5, 0},
      {"P4", "0011110100", kFour, 4, 12, 0, 0},
      {"P2,1", "0011010100", kTwo, 2, 1, 1, 1},
      {"p2,0", "0011010100", kNone, 2, 1, 1, 0},
      {"P2,", "0011010100", kNone, 2, 1, 1, 0},
      {"P2,9", "0011010100", kTwo, 2, 1, 1, 2},  // the last of its three cells
      {"P9,1", "0011010100", kNone},
      {"M2,10,5C3", "0010010100", {1, 1, 13, 7}, 2, 10, 5, 0},
      {"M2,10,5 C3", "0010010100", {1, 1, 13, 7}, 2, 10, 5, 0},
      {"m2;10;5\tc3", "0010010100", {1, 1, 13, 7}, 2, 10, 5, 0},
      {"M9,10,10C3", "0010010100", kThree, 9, 0, 0, 0},
      {"M4,0,0", "0011110100", {0, 0, 15, 3}, 4, 0, 0, 0},
      {"M2", "0011010100", {0, 0, 4, 4}, 2, 0, 0, 0},
      {std::string("M2") + SJ("、") + "10" + SJ("、") + "5", "0011010100", {1, 1, 13, 7}, 2, 10, 5, 0},
      {"M2,99999999999,3", "0011010100", {1, 1, 15, 6}, 2, INT32_MAX, 3, 0},
      {"S3,()", "0011010100", kNone, -1, 0, 0, 0, {"[sound] channel 3 stop"}},
      {"s12,(se\\a b.wav)P4", "0011110100", kFour, -1, 0, 0, 0, {"[sound] channel 12 play se\\a b.wav"}},
      {"S0,(v.ogg)S51,()", "0011010100", kNone, -1, 0, 0, 0, {"[sound] channel 0 play v.ogg", "[sound] channel 51 stop"}},
      {"S52,(x.wav)", "0011010100", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    SetUpWorld();
    RunSpriteString(c.text);
    EXPECT_EQ(Visible(), c.visible);
    EXPECT_EQ(Pending(), c.dirty);
    if (c.n >= 0) {
      EXPECT_EQ(SpriteTable.x[c.n], c.x);
      EXPECT_EQ(SpriteTable.y[c.n], c.y);
      EXPECT_EQ(SpriteTable.surface[c.n].cell, c.cell);
    }
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_TRUE(scope_.backend.boxes.empty());
  }
}

TEST_F(SpriteStringTest, AMalformedStringIsAFatalErrorNamingIt) {
  struct Case {
    std::string text;
    const char* title;
    std::string message;  // UTF-8
  };
  const std::string wrong = "拡張ボタン指定が間違っています：";
  const Case cases[] = {
      {"X", "エラー", wrong + "X"},
      {"C3;M2,1,1", "エラー", wrong + "C3;M2,1,1"},
      {"5", "エラー", wrong + "5"},
      {"P2,1,3", "エラー", wrong + "P2,1,3"},
      {"C2-3-4", "エラー", wrong + "C2-3-4"},
      {SJ("あ"), "エラー", wrong + "あ"},
      {std::string("Q\0C3", 4), "エラー", wrong + "Q"},
      {"S3(x.wav)", "エラー", wrong + "S3(x.wav)"},
      {"S3,x.wav)", "エラー", wrong + "S3,x.wav)"},
      {"S3,", "エラー", wrong + "S3,"},
      {"S3,(x.wav", "エラー", wrong + "S3,(x.wav"},
      {std::string("S3,(x\0)", 7), "エラー", wrong + "S3,(x"},
      {"C1234567890123456789", "構文エラー", "数字が長すぎます。:1234567890123456789"},
      {"M2,1,00000000000000000000", "構文エラー", "数字が長すぎます。:0000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const test::RecordedBox box = test::ExpectFatal(scope_, [&] { RunSpriteString(c.text); });
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
  }
}

TEST_F(SpriteStringTest, ANumberIsTheDigitsAtThePositionSaturatedAt32Bits) {
  struct Case {
    const char* text;
    size_t from;
    int32_t value;
    size_t to;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"x", 0, 0, 0},
      {"123,4", 0, 123, 3},
      {"M12,3", 1, 12, 3},
      {"007", 0, 7, 3},
      {"2147483647", 0, INT32_MAX, 10},
      {"2147483648", 0, INT32_MAX, 10},
      {"4294967299", 0, INT32_MAX, 10},
      {"999999999999999999-", 0, INT32_MAX, 18},
      {"12", 5, 0, 5},  // a position past the end reads nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t pos = c.from;
    EXPECT_EQ(ReadSpriteStringNumber(c.text, pos), c.value);
    EXPECT_EQ(pos, c.to);
  }
}

}  // namespace
}  // namespace velm
