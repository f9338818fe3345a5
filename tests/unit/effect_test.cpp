// Transitions in process on virtual time, with every present of the window
// recorded: the steps of each type and what each step reveals, the final
// state of the screen surfaces, the timing rules (speed, skip, effectcut),
// the exact arithmetic of the cross-fade and the wipes, the effect argument
// and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "graphics/alpha.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/effect_kernels.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "platform/platform.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/text_window.h"

namespace velm {
namespace {

using platform::WindowPicture;
using test::Bgr;
using test::PixelAt;

// BackBuffer starts as kOld and NextImage as kNext. They differ in every channel, so one pixel
// tells whether the new picture has reached it.
constexpr Bgr kOld{10, 20, 30}, kNext{200, 150, 100};

// Turns a surface colour into the word a window picture holds: kOld, blue 10, green 20, red 30,
// becomes 0x1E140A.
uint32_t Rgb(Bgr c) { return uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]; }

// Every present of the window: the steps' own presents and, apart, the
// repaints from BackBuffer.
class RecordingBackend : public test::TestBackend {
 public:
  // Raised by Proc around EndPaint, so that Present can tell a repaint from a step of the effect.
  bool painting = false;
  int paints = 0;
  std::vector<uint32_t> presentTimes;
  // Called after the time is recorded, so Presents() read inside it already counts the present
  // being reported: it is 1 during the first step.
  std::function<void(const WindowPicture&)> onPresent;

  int Presents() const { return int(presentTimes.size()); }
  // A repaint only adds to paints and never reaches onPresent. Step counts and logs therefore hold
  // the effect's own presents alone, and the closing repaint can be checked on its own.
  void Present(platform::WindowHandle, const WindowPicture& p) override {
    if (painting) {
      ++paints;
      return;
    }
    presentTimes.push_back(clock);
    if (onPresent) onPresent(p);
  }
};

// The window procedure is a free function and cannot see the fixture, so it reaches the backend
// through this pointer, which is set only while a fixture lives.
RecordingBackend* backendPtr = nullptr;

// Answers WM_PAINT with the contents of BackBuffer. The flag goes up only after the picture is
// filled, around the call whose present is to count as a repaint.
platform::LResult Proc(platform::WindowHandle w, uint32_t message, platform::WParam, platform::LParam) {
  if (message == platform::WM_PAINT) {
    platform::BeginPaint(w);
    PaintBackBuffer(platform::GetWindowPicture(w));
    backendPtr->painting = true;
    platform::EndPaint(w);
    backendPtr->painting = false;
  }
  return 0;
}

// Effects that finish are expected to leave 0, 0, 0, 0 here; the ones that keep the old picture
// leave the whole screen marked.
std::array<int32_t, 4> Pending() { return {DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}; }

// Calls RunEffect directly on surfaces of two flat colours. Time is the backend's clock, so
// durations compare exactly, and every step is seen through onPresent.
class EffectTest : public ::testing::Test {
 protected:
  // The backend and both pointers are in place before Screen, because Screen creates and paints a
  // window, which runs Proc and with it backendPtr.
  EffectTest() {
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::SetBackend(&backend_);
    backendPtr = &backend_;
    enginePtr = &engine_;
    EffectTable.Reset();
    for (EffectEntry& e : EffectTable.entries) e.maskImage.clear();
    effectSpeed = effectCut = 0;
    // With a pause of 30 each timed effect is expected to take 30 ms beyond its steps, which is
    // the + 30 in the numbers below.
    effectPause = 30;
    skipMode = 0;
    ignoreLoadErrors = 0;
    imageSources = DefaultImageSources();
    Screen(64, 48);
  }
  // The backend and the engine are members of the fixture, so the globals pointing at them are
  // cleared before they are destroyed. The windows go while the backend is still installed.
  ~EffectTest() override {
    enginePtr = nullptr;
    backendPtr = nullptr;
    skipMode = 0;
    effectSpeed = effectCut = 0;
    effectPause = 30;
    ignoreLoadErrors = 0;
    DirtyRect = DirtyRectT{};
    ScreenSize = ScreenSizeT{};
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::SetBackend(nullptr);
  }

  // A screen of w x h showing kOld, with kNext composed.
  void Screen(int32_t w, int32_t h) {
    // May be called again within a test to change the size or start afresh. It replaces the window
    // and surfaces and clears the counters, but keeps onPresent, the clock and the speed settings,
    // which the test must set itself.
    platform::ResetWindows();
    ScreenSize = ScreenSizeT{w, h};
    CreateScreenSurfaces();
    platform::WindowDesc desc;
    desc.proc = Proc;
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, w, h}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    // The first paint now, so that no step finds it queued.
    platform::UpdateWindow(engine_.window);
    backend_.presentTimes.clear();
    backend_.paints = 0;
    // Filled after the first paint, so the window's picture does not have these colours yet;
    // Repaint at the end brings it in line.
    test::FillBgr(BackBuffer, kOld);
    test::FillBgr(NextImage, kNext);
    Repaint();
  }
  // Writes BackBuffer into the window's picture without a present. A test that changes BackBuffer
  // by hand has to call this, or the steps start from a stale picture.
  void Repaint() { PaintBackBuffer(Picture()); }
  WindowPicture& Picture() { return platform::GetWindowPicture(engine_.window); }
  uint32_t Now() const { return backend_.clock; }

  // Runs the effect; the virtual milliseconds it took.
  uint32_t Run(int32_t type, int32_t time, const std::string& mask = "", const DirtyRectT* rect = nullptr) {
    const uint32_t start = Now();
    // A null rect stands for the whole screen.
    RunEffect(type, time, mask, rect);
    return Now() - start;
  }

  template <typename F>
  test::RecordedBox Fatal(F f) {
    // The box count from before tells a box raised by f from an older one, which would otherwise
    // be returned and could pass the caller's check.
    const size_t before = backend_.boxes.size();
    try {
      // A fatal error ends the process, and the test backend turns that into a ProcessExit
      // exception. Returning normally, or exiting without a box, fails the test and gives back an
      // empty box.
      f();
    } catch (const test::ProcessExit& e) {
      EXPECT_EQ(e.code, 1);
      if (backend_.boxes.size() > before) return backend_.boxes.back();
      ADD_FAILURE() << "no box";
      return {};
    }
    ADD_FAILURE() << "no fatal error";
    return {};
  }

  // BackBuffer equals NextImage inside [l, r] x [t, b] and kOld outside.
  void ExpectCopiedOnly(int32_t l, int32_t t, int32_t r, int32_t b) {
    // Counts the wrong pixels and reports once, instead of once per pixel. The edges are
    // inclusive, so 0, 0, -1, -1 has no inside and means that nothing was copied. BackBuffer must
    // have held kOld everywhere before the effect.
    int wrong = 0;
    for (int32_t y = 0; y < ScreenSize.height; ++y) {
      for (int32_t x = 0; x < ScreenSize.width; ++x) {
        const bool inside = x >= l && x <= r && y >= t && y <= b;
        if (PixelAt(BackBuffer, x, y) != (inside ? PixelAt(NextImage, x, y) : kOld)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  RecordingBackend backend_;
  Engine engine_;
};

// ---- the table ---------------------------------------------------------------------

TEST_F(EffectTest, TableResetLeavesZeroAndOneAndKeepsMasks) {
  // Given a type, a time and a mask, so that the reset is seen to clear the first two and leave
  // the third.
  EffectTable.entries[7] = EffectEntry{15, 500, "mask.bmp"};
  ResetEffectTable();
  EXPECT_EQ(EffectTable.entries[0].type, 0);
  EXPECT_EQ(EffectTable.entries[1].type, 1);
  EXPECT_EQ(EffectTable.entries[1].time, 0);
  for (int32_t n = 2; n < kEffectCount; ++n) {
    // Type -1 marks an undefined entry; using one is the error checked in ArgumentErrors.
    EXPECT_EQ(EffectTable.entries[size_t(n)].type, -1) << n;
    EXPECT_EQ(EffectTable.entries[size_t(n)].time, 0) << n;
  }
  EXPECT_EQ(EffectTable.entries[7].maskImage, "mask.bmp");
}

// ---- what each step reveals ----------------------------------------------------------

// For each present, the columns (or rows) of the area that show the new
// picture for the first time. A line is never half shown.
struct LineLog {
  bool columns = true;
  int32_t l = 0, t = 0, r = 0, b = 0;
  uint32_t next = Rgb(kNext);
  std::vector<int> revealedAt;  // per line, the step, or -1
  std::vector<std::vector<int32_t>> steps;
  // Counts, over all presents, the lines caught with some but not all of their pixels new. A
  // correct line effect leaves it at 0.
  int partial = 0;

  // The edges are inclusive, hence the + 1: columns 5 to 50 make 46 lines.
  LineLog(bool cols, int32_t l0, int32_t t0, int32_t r0, int32_t b0)
      : columns(cols), l(l0), t(t0), r(r0), b(b0), revealedAt(size_t(cols ? r0 - l0 + 1 : b0 - t0 + 1), -1) {}

  // Runs once per present. It counts the new pixels along each line and logs the line at the first
  // present that shows it whole.
  void operator()(const WindowPicture& p) {
    std::vector<int32_t> fresh;
    const int32_t lines = int32_t(revealedAt.size());
    const int32_t len = columns ? b - t + 1 : r - l + 1;
    for (int32_t i = 0; i < lines; ++i) {
      int shown = 0;
      for (int32_t k = 0; k < len; ++k) {
        const int32_t x = columns ? l + i : l + k, y = columns ? t + k : t + i;
        if (p.pixels[size_t(y) * size_t(p.width) + size_t(x)] == next) ++shown;
      }
      if (shown != 0 && shown != len) ++partial;
      if (shown == len && revealedAt[size_t(i)] < 0) {
        // The step is pushed after the loop, so steps.size() is still the index of the present
        // being examined.
        revealedAt[size_t(i)] = int(steps.size());
        // Logged as a screen coordinate, not as an index into the area: index 0 of an area
        // starting at 5 is logged as 5.
        fresh.push_back((columns ? l : t) + i);
      }
    }
    // Pushed even when nothing new appeared, so that the number of steps equals the number of
    // presents.
    steps.push_back(fresh);
  }
  int Unrevealed() const { return int(std::count(revealedAt.begin(), revealedAt.end(), -1)); }
};

TEST_F(EffectTest, ShutterOverTheWholeScreenCopiesFortyColumnsPerStepInOrder) {
  Screen(640, 480);
  LineLog log(true, 0, 0, 639, 479);
  // Passed by reference, because std::function would otherwise copy the log and this one would
  // stay empty.
  backend_.onPresent = std::ref(log);
  Run(2, 0);
  ASSERT_EQ(log.steps.size(), 16u);
  for (int32_t i = 0; i < 16; ++i) {
    ASSERT_EQ(log.steps[size_t(i)].size(), 40u) << i;
    // Step i shows every 16th column from i on: step 3 shows 3, 19, 35 and so on to 627, which
    // makes 640 / 16 = 40 columns.
    for (int32_t k = 0; k < 40; ++k) EXPECT_EQ(log.steps[size_t(i)][size_t(k)], i + 16 * k);
  }
  EXPECT_EQ(log.partial, 0);
  EXPECT_EQ(backend_.paints, 1);
  ExpectCopiedOnly(0, 0, 639, 479);
}

struct ShutterCase {
  int32_t type;
  bool columns;
  int32_t firstLine;  // of the first step
};

TEST_F(EffectTest, ShuttersRevealEachLineOfTheAreaOnceIn16Steps) {
  // 46 columns by 38 rows, neither a multiple of 16, so the last band is cut short. Starting away
  // from 0 shows that the bands are counted from the area's edge.
  const DirtyRectT area{5, 3, 50, 40};
  for (const ShutterCase& c : {ShutterCase{2, true, 5}, ShutterCase{3, true, 20}, ShutterCase{4, false, 3},
                               ShutterCase{5, false, 18}}) {
    SCOPED_TRACE(c.type);
    Screen(64, 48);
    LineLog log(c.columns, 5, 3, 50, 40);
    backend_.onPresent = std::ref(log);
    Run(c.type, 0, "", &area);
    ASSERT_EQ(log.steps.size(), 16u);
    EXPECT_EQ(log.Unrevealed(), 0);
    EXPECT_EQ(log.partial, 0);
    ASSERT_FALSE(log.steps[0].empty());
    // Types 2 and 4 open each band at its first line, 5 and 3. Types 3 and 5 go backwards from the
    // band's last line: 5 + 15 = 20 and 3 + 15 = 18.
    EXPECT_EQ(log.steps[0][0], c.firstLine);
    for (const auto& step : log.steps) {
      for (size_t k = 1; k < step.size(); ++k) EXPECT_EQ(step[k] - step[k - 1], 16);
    }
    ExpectCopiedOnly(5, 3, 50, 40);
    EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 0, 0}));
  }
}

struct SweepCase {
  int32_t type, w, h, steps;
  bool complete;  // every line revealed by the steps themselves
};

// The sweeps' step count follows the screen size; on the two small screens
// the last columns (rows) are left to the end copy.
TEST_F(EffectTest, DiagonalSweepsStepCountsAndLinesAtAllScreenSizes) {
  const SweepCase cases[] = {
      {6, 640, 480, 49, true},  {6, 800, 600, 61, true},  {6, 400, 300, 31, false}, {6, 320, 240, 25, false},
      {7, 640, 480, 49, true},  {7, 800, 600, 61, true},  {8, 640, 480, 43, true},  {8, 800, 600, 53, true},
      {8, 400, 300, 27, false}, {8, 320, 240, 22, false}, {9, 640, 480, 43, true},  {9, 320, 240, 22, false},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.w << "x" << c.h);
    Screen(c.w, c.h);
    // Types 6 and 7 sweep over columns, 8 and 9 over rows.
    const bool columns = c.type <= 7;
    LineLog log(columns, 0, 0, c.w - 1, c.h - 1);
    backend_.onPresent = std::ref(log);
    Run(c.type, 0);
    EXPECT_EQ(int(log.steps.size()), c.steps);
    EXPECT_EQ(log.partial, 0);
    EXPECT_EQ(log.Unrevealed() == 0, c.complete);
    // Forward sweeps start with line 0 alone; backward ones start at the
    // diagonal S itself and end with line S mod 24 alone.
    const int32_t S = columns ? c.w * 1170 / 640 - 1 : c.h * 1010 / 480 - 1;
    // The step counts in the table equal S / 24 + 1. At 640 columns S is 1169 and 1169 / 24 = 48,
    // so 49 steps; at 240 rows S is 504, which gives 22.
    if (c.type == 6 || c.type == 8) {
      EXPECT_EQ(log.steps.front(), std::vector<int32_t>{0});
    } else {
      std::vector<int32_t> first;
      // Counting k down lists the lines in rising order, as the log does. For type 9 at 240 rows S
      // = 504 gives rows 21, 44 and so on to 228. For type 7 at 640 columns even k = 23 gives 1169
      // - 529 = 640, just off the screen, so the first step reveals nothing.
      for (int32_t k = 23; k >= 0; --k) {
        if (S - 23 * k >= 0 && S - 23 * k < (columns ? c.w : c.h)) first.push_back(S - 23 * k);
      }
      EXPECT_EQ(log.steps.front(), first);
      EXPECT_EQ(log.steps.back(), std::vector<int32_t>{S % 24});
    }
    ExpectCopiedOnly(0, 0, c.w - 1, c.h - 1);
  }
}

struct SlideCase {
  int32_t type, w, h, steps;
};

TEST_F(EffectTest, SlidesMoveTheWholeWindowInFixedStrips) {
  // A step moves 8 columns or 6 rows whatever the screen size: 640 / 8 = 80 steps sideways and 300
  // / 6 = 50 vertically.
  for (const SlideCase& c : {SlideCase{11, 640, 480, 80}, SlideCase{12, 800, 600, 100}, SlideCase{13, 400, 300, 50},
                             SlideCase{14, 320, 240, 40}, SlideCase{13, 640, 480, 80}, SlideCase{11, 320, 240, 40}}) {
    SCOPED_TRACE(c.type);
    Screen(c.w, c.h);
    // Each column of the new picture its own colour, so the moves show.
    for (int32_t y = 0; y < c.h; ++y) {
      // Blue and green together hold the column, as one byte cannot count to 800: column 300 is
      // blue 44, green 1. Red holds the low byte of the row.
      for (int32_t x = 0; x < c.w; ++x) test::SetPixel(NextImage, x, y, Bgr{uint8_t(x), uint8_t(x >> 8), uint8_t(y)});
    }
    std::vector<WindowPicture> firstAndLast;
    backend_.onPresent = [&](const WindowPicture& p) {
      // Keeps the first present and overwrites the second slot with each later one, so up to 100
      // full pictures need not be stored.
      if (firstAndLast.size() < 2) firstAndLast.push_back(p);
      else firstAndLast[1] = p;
    };
    Run(c.type, 0);
    EXPECT_EQ(backend_.Presents(), c.steps);
    ASSERT_EQ(firstAndLast.size(), 2u);
    // The first step: 8 new columns (6 new rows) on the entering edge, the
    // old picture pushed aside.
    const WindowPicture& first = firstAndLast[0];
    auto at = [](const WindowPicture& p, int32_t x, int32_t y) { return p.pixels[size_t(y) * size_t(p.width) + size_t(x)]; };
    auto next = [](int32_t x, int32_t y) { return Rgb(PixelAt(NextImage, x, y)); };
    const int32_t W = c.w, H = c.h;
    switch (c.type) {
      // The entering edge shows the far side of the new picture for types 11 and 13. At 640
      // columns, type 11 shows new column 632 at window column 0, and the old picture begins at
      // column 8.
      case 11: EXPECT_EQ(at(first, 0, 5), next(W - 8, 5)); EXPECT_EQ(at(first, 8, 5), Rgb(kOld)); break;
      case 12: EXPECT_EQ(at(first, W - 8, 5), next(0, 5)); EXPECT_EQ(at(first, W - 9, 5), Rgb(kOld)); break;
      case 13: EXPECT_EQ(at(first, 7, 0), next(7, H - 6)); EXPECT_EQ(at(first, 7, 6), Rgb(kOld)); break;
      case 14: EXPECT_EQ(at(first, 7, H - 6), next(7, 0)); EXPECT_EQ(at(first, 7, H - 7), Rgb(kOld)); break;
    }
    // The last step shows the whole new picture.
    int wrong = 0;
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) wrong += at(firstAndLast[1], x, y) != next(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(EffectTest, SlidesMoveTheWholeWindowButCopyOnlyTheArea) {
  const DirtyRectT area{10, 10, 20, 20};
  std::vector<uint32_t> last;
  // Overwritten at each present, so after the run it holds the last step, before the repaint.
  backend_.onPresent = [&](const WindowPicture& p) { last = p.pixels; };
  Run(11, 0, "", &area);
  EXPECT_EQ(backend_.Presents(), 8);  // 64 / 8
  EXPECT_EQ(last[0], Rgb(kNext));
  ExpectCopiedOnly(10, 10, 20, 20);
  // The repaint shows BackBuffer again.
  EXPECT_EQ(Picture().pixels[0], Rgb(kOld));
}

// ---- end state of every type -------------------------------------------------------

TEST_F(EffectTest, EveryRevealingTypeCopiesExactlyTheAreaAtTheEnd) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  Surface mask;
  // The three columns carry blue 0, 128 and 255, so the mask types meet an early, a middle and the
  // latest level.
  test::Make24(mask, 3, 2, Bgr{0, 0, 0});
  test::SetPixel(mask, 1, 0, Bgr{128, 0, 0});
  test::SetPixel(mask, 2, 1, Bgr{255, 0, 0});
  ASSERT_TRUE(mask.dib.SaveDibFile(dir / "mask.bmp"));
  const DirtyRectT area{7, 5, 40, 30};
  // Types 16 and 90 are left out because they keep the old picture; they have tests of their own.
  for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18}) {
    SCOPED_TRACE(type);
    Screen(64, 48);
    // An unrelated pending rectangle. The effect works on the area it is given and must still
    // empty this one at the end.
    DirtyRect = DirtyRectT{1, 2, 3, 4};
    Run(type, 40, "mask.bmp", &area);
    EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 0, 0}));
    if (type == 17) ExpectCopiedOnly(0, 0, 63, 47);  // the mosaic takes the whole screen
    else ExpectCopiedOnly(7, 5, 40, 30);
    EXPECT_EQ(backend_.paints, 1);
    // The window shows BackBuffer afterwards.
    EXPECT_EQ(Picture().pixels[size_t(10) * 64 + 10], Rgb(PixelAt(BackBuffer, 10, 10)));
  }
}

TEST_F(EffectTest, AreasAreClampedToTheScreen) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  Surface mask;
  test::Make24(mask, 5, 3, Bgr{40, 0, 0});
  ASSERT_TRUE(mask.dib.SaveDibFile(dir / "x.bmp"));
  // Reaches past all four edges. Used unclamped, it would index outside the surfaces.
  const DirtyRectT huge{-10, -20, 5000, 7000};
  for (int32_t type : {2, 4, 6, 8, 10, 15, 18}) {
    SCOPED_TRACE(type);
    Screen(64, 48);
    Run(type, 0, "x.bmp", &huge);
    ExpectCopiedOnly(0, 0, 63, 47);
  }
  // Nothing of the area on the screen: no step, no copy, no pause.
  for (const DirtyRectT& outside : {DirtyRectT{70, 10, 90, 20}, DirtyRectT{5, 5, INT32_MIN, INT32_MIN},
                                    DirtyRectT{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}}) {
    // The three areas lie right of the screen, end before they begin, and sit at the largest
    // integer, where adding 1 to an edge before clamping would overflow.
    Screen(64, 48);
    DirtyRect = DirtyRectT{1, 1, 5, 5};
    EXPECT_EQ(Run(10, 100, "", &outside), 0u);
    EXPECT_EQ(backend_.Presents(), 0);
    ExpectCopiedOnly(0, 0, -1, -1);
    EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 0, 0}));
  }
}

// ---- timing ---------------------------------------------------------------------------

struct TimingCase {
  const char* what;
  // The last three go into effectSpeed, skipMode and effectCut before the run.
  int32_t type, time, speed, skip, cut;
  uint32_t ms;  // the effect's own time plus the pause
  int presents;
};

TEST_F(EffectTest, SpeedSkipAndEffectCutShortenTheTime) {
  // The time is shortened first and then divided among the steps, whole milliseconds each time.
  // Half of 400 is 200, and 200 / 16 = 12, so the shutter takes 16 * 12 = 192. An eighth is 50,
  // and 50 / 16 = 3 gives 48. Both together make a sixteenth: 800 becomes 50. The hold splits its
  // time by ten.
  const TimingCase cases[] = {
      {"normal", 2, 400, 0, 0, 0, 400 + 30, 16},
      {"half speed", 2, 400, 1, 0, 0, 16 * 12 + 30, 16},
      {"half speed, odd", 90, 401, 1, 0, 0, 200 + 30, 10},
      {"skip mode: an eighth", 90, 400, 0, 1, 0, 50 + 30, 10},
      {"skip mode, shutter", 2, 400, 0, 1, 0, 16 * 3 + 30, 16},
      {"skip and half speed", 90, 800, 1, 1, 0, 50 + 30, 10},
      {"effectcut while skipping: instant, no pause", 2, 400, 0, 1, 1, 0, 0},
      {"effectcut without skipping", 90, 400, 0, 0, 1, 400 + 30, 10},
      {"speed 2: instant", 10, 400, 2, 0, 0, 0, 0},
      {"hold: ten steps", 90, 100, 0, 0, 0, 100 + 30, 10},
      {"mosaic in at 640", 17, 100, 0, 0, 0, 6 * 10 + 30, 6},
      {"instant", 1, 400, 0, 0, 0, 0, 0},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The mosaic has its six steps at 640x480; the other types do not need a screen that large.
    Screen(c.type == 17 ? 640 : 64, c.type == 17 ? 480 : 48);
    backend_.presentTimes.clear();
    effectSpeed = c.speed;
    skipMode = c.skip;
    effectCut = c.cut;
    EXPECT_EQ(Run(c.type, c.time), c.ms);
    EXPECT_EQ(backend_.Presents(), c.presents);
  }
}

TEST_F(EffectTest, StepsSleepOnlyTheRestOfTheStepTime) {
  // Shutter steps of 25 ms: each step's present comes 25 ms after the last.
  Run(2, 400);
  ASSERT_EQ(backend_.Presents(), 16);
  // 400 / 16 = 25. The queue look spends part of a step, so the sleep must make up only the rest;
  // sleeping the full 25 on top would spread the presents further apart.
  for (size_t i = 1; i < 16; ++i) EXPECT_EQ(backend_.presentTimes[i] - backend_.presentTimes[i - 1], 25u);
  // A negative time and a negative pause never sleep.
  effectPause = -5;
  EXPECT_EQ(Run(2, -400), 16u);  // one empty look at the queue per step
}

TEST_F(EffectTest, MosaicStepTimeDoublesOnSmallScreens) {
  Screen(400, 300);
  // A step takes 100 / 10 = 10 ms, doubled to 20 at this size, and there are five of them. At
  // 800x600 it is six steps of 10.
  EXPECT_EQ(Run(16, 100), 5u * 20 + 30);
  EXPECT_EQ(backend_.Presents(), 5);
  Screen(800, 600);
  backend_.presentTimes.clear();
  EXPECT_EQ(Run(16, 100), 6u * 10 + 30);
  EXPECT_EQ(backend_.Presents(), 6);
}

// ---- cross-fade ----------------------------------------------------------------------

struct FadeCase {
  int32_t time;
  int passes;
  // The first pass is at level 1, so this is 1 plus the level increment.
  int secondLevel;
  uint32_t ms;
};

TEST_F(EffectTest, CrossFadeLevelStepsFollowTheTimePerPass) {
  // Every pass takes 1 ms here (the empty look at the queue).
  const FadeCase cases[] = {
      {256, 255, 2, 254 + 30},     // increment 1
      {128, 128, 3, 127 + 30},     // increment 2
      {50, 52, 6, 51 + 30},        // an eighth of 400: increment 5
      {512, 255, 2, 254 * 2 + 30}, // increment below 1: each pass waits 2 ms
      {1000, 255, 2, 254 * 3 + 30},
      {0, 2, 255, 1 + 30},         // no time: the second pass is the last
      {-7, 2, 255, 1 + 30},
  };
  // The increment is 256 / time: time 128 gives 1, 3, 5 and so on to 255, which is 128 passes.
  // Time 50 gives 5, and the 52nd pass would be 1 + 5 * 51 = 256, held at 255. Above 256 the
  // division turns round and becomes a wait: 1000 / 256 = 3 ms. No wait follows the last pass,
  // hence 254 waits for 255 passes.
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.time);
    // Fading from black to white makes a blended byte equal to the level itself.
    test::FillBgr(BackBuffer, Bgr{0, 0, 0});
    test::FillBgr(NextImage, Bgr{255, 255, 255});
    Repaint();
    std::vector<int> levels;
    backend_.onPresent = [&levels](const WindowPicture& p) {
      const uint32_t px = p.pixels[0];
      // Each pass writes only bytes of one parity. Here green sits at an odd offset and blue at an
      // even one, so the first, third and later odd passes are read from green and the others from
      // blue.
      levels.push_back(int(levels.size() % 2 == 0 ? (px >> 8) & 0xFF : px & 0xFF));
    };
    EXPECT_EQ(Run(10, c.time), c.ms);
    ASSERT_EQ(int(levels.size()), c.passes);
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(levels[1], c.secondLevel);
    EXPECT_EQ(levels.back(), 255);
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1]);
  }
}

TEST_F(EffectTest, CrossFadeBlendsOneByteParityPerPassExactly) {
  // A fixed seed, so a failure comes back with the same bytes.
  std::mt19937 rng(7);
  for (uint8_t& b : BackBuffer.dib.bits) b = uint8_t(rng());
  for (uint8_t& b : NextImage.dib.bits) b = uint8_t(rng());
  // Copied now, because the effect overwrites BackBuffer when it ends.
  const std::vector<uint8_t> oldBits = BackBuffer.dib.bits;
  Repaint();
  // An area that starts on an odd column, so its rows start on odd offsets.
  const DirtyRectT area{3, 2, 40, 30};
  std::vector<std::vector<uint32_t>> shown;
  backend_.onPresent = [&](const WindowPicture& p) {
    if (shown.size() < 2) shown.push_back(p.pixels);
  };
  // Time 256 raises the level by one per pass, so the two pictures kept are levels 1 and 2.
  Run(10, 256, "", &area);
  ASSERT_EQ(shown.size(), 2u);
  const Dib& d = NextImage.dib;
  int wrongFirst = 0, wrongSecond = 0, outside = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const bool inside = x >= 3 && x <= 40 && y >= 2 && y <= 30;
      for (int32_t ch = 0; ch < 3; ++ch) {
        // The parity is that of the byte's offset in the whole bitmap, not of its place in the
        // area. Column 3 begins 9 bytes into its row.
        const int64_t off = d.DibRowOffset(y) + 3 * x + ch;
        const uint8_t o = oldBits[size_t(off)], n = d.bits[size_t(off)];
        const uint8_t first = uint8_t(shown[0][size_t(y * 64 + x)] >> (8 * ch));
        const uint8_t second = uint8_t(shown[1][size_t(y * 64 + x)] >> (8 * ch));
        if (!inside) {
          outside += first != o || second != o;
          continue;
        }
        // The two weights add up to 255: 1 and 254 at the first level, 2 and 253 at the second.
        const uint8_t level1 = uint8_t(AlphaTable[1][n] + AlphaTable[254][o]);
        const uint8_t level2 = uint8_t(AlphaTable[2][n] + AlphaTable[253][o]);
        // Odd bytes are blended in the first pass and left alone in the second. Even bytes are
        // still old in the first picture and go straight to level 2.
        if (off % 2 == 1) {
          wrongFirst += first != level1;
          wrongSecond += second != level1;
        } else {
          wrongFirst += first != o;
          wrongSecond += second != level2;
        }
      }
    }
  }
  EXPECT_EQ(wrongFirst, 0);
  EXPECT_EQ(wrongSecond, 0);
  EXPECT_EQ(outside, 0);
}

// The vector loops against the table, at every level, parity and length.
TEST(EffectKernelTest, CrossFadeBytesMatchesTheAlphaTable) {
  std::mt19937 rng(3);
  std::vector<uint8_t> next(203), old(203), start(203);
  for (size_t i = 0; i < next.size(); ++i) {
    next[i] = uint8_t(rng());
    old[i] = uint8_t(rng());
    start[i] = uint8_t(rng());
  }
  // Makes sure that the largest byte occurs in both sources, once at an odd and once at an even
  // place.
  next[5] = 255;
  old[6] = 255;
  int wrong = 0;
  for (int32_t a = 0; a <= 255; ++a) {
    for (int parity = 0; parity < 2; ++parity) {
      // An empty row, a single byte, a multiple of 16 and lengths with an odd remainder, so the
      // block loop and its tail both run.
      for (size_t count : {size_t(0), size_t(1), size_t(17), size_t(64), size_t(203)}) {
        std::vector<uint8_t> work = start;
        effect::CrossFadeBytes(work.data(), next.data(), old.data(), count, a, parity);
        // Checks all 203 bytes, not only the first `count`: a write past the end or to the other
        // parity shows as a change from start.
        for (size_t i = 0; i < work.size(); ++i) {
          const uint8_t want = i < count && int(i % 2) == parity
                                   ? uint8_t(AlphaTable[size_t(a)][next[i]] + AlphaTable[size_t(255 - a)][old[i]])
                                   : start[i];
          wrong += work[i] != want;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(EffectKernelTest, BgrToPictureAtEveryLength) {
  std::mt19937 rng(5);
  std::vector<uint8_t> src(3 * 41);
  for (uint8_t& b : src) b = uint8_t(rng());
  int wrong = 0;
  for (int32_t n = 0; n <= 40; ++n) {
    // The row ends where the source ends: nothing may be read past it.
    const std::vector<uint8_t> row(src.begin(), src.begin() + 3 * n);
    // One word more than needed, filled with a marker that must survive, so writing a pixel too
    // many is caught.
    std::vector<uint32_t> dst(size_t(n) + 1, 0xDEADBEEF);
    effect::BgrToPicture(dst.data(), row.data(), n);
    for (int32_t x = 0; x < n; ++x) {
      // Compares the whole word, so the unused top byte must come out as 0.
      wrong += dst[size_t(x)] != (uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
    }
    wrong += dst[size_t(n)] != 0xDEADBEEF;
  }
  EXPECT_EQ(wrong, 0);
}

// ---- mask wipes ------------------------------------------------------------------------

class MaskEffectTest : public EffectTest {
 protected:
  MaskEffectTest() : cwd_(dir_.path()) {}

  // A 24-bit mask whose blue bytes are `values`, one row.
  void Mask(const std::string& name, const std::vector<uint8_t>& values) {
    Surface s;
    test::Make24(s, int32_t(values.size()), 1);
    // The level is in blue alone. Green and red are fixed at 7 and 9, so reading the wrong channel
    // would give the same level at every pixel.
    for (size_t i = 0; i < values.size(); ++i) test::SetPixel(s, int32_t(i), 0, Bgr{values[i], 7, 9});
    ASSERT_TRUE(s.dib.SaveDibFile(dir_ / name));
  }

  // Records, for each of the first `columns` pixels of row 0, the pass that
  // first showed the new picture there (-1: none did).
  void RevealPasses(int32_t columns) {
    // Shared, because the callback stays in the backend after this function has returned, and the
    // test reads the same vector through revealed_.
    auto passes = std::make_shared<std::vector<int>>(size_t(columns), -1);
    auto count = std::make_shared<int>(0);
    backend_.onPresent = [passes, count](const WindowPicture& p) {
      for (size_t x = 0; x < passes->size(); ++x) {
        if ((*passes)[x] < 0 && p.pixels[x] == Rgb(kNext)) (*passes)[x] = *count;
      }
      ++*count;
    };
    revealed_ = passes;
  }

  // Declared before cwd_, whose constructor uses its path. Destruction runs the other way, so the
  // current directory is restored before the temporary one goes.
  test::TempDir dir_;
  test::CurrentDirScope cwd_;
  std::shared_ptr<std::vector<int>> revealed_;
};

TEST_F(MaskEffectTest, MaskWipeRevealsEachPixelAtItsLevelAndValue255OnlyAtTheEnd) {
  Mask("m.bmp", {0, 1, 2, 100, 254, 255});
  RevealPasses(12);
  // time 256: one level per 1 ms pass.
  EXPECT_EQ(Run(15, 256, "m.bmp"), 254u + 30);
  // Levels 1 to 254 make 254 passes. A value v appears in the pass whose level reaches it: 0 and 1
  // in pass 0, 100 in pass 99, 254 in pass 253. No pass reaches 255, so those pixels wait for the
  // closing copy.
  EXPECT_EQ(backend_.Presents(), 254);
  // The mask repeats every 6 columns.
  const std::vector<int> want = {0, 0, 1, 99, 253, -1, 0, 0, 1, 99, 253, -1};
  EXPECT_EQ(*revealed_, want);
  ExpectCopiedOnly(0, 0, 63, 47);
}

TEST_F(MaskEffectTest, MaskWipeTilesTheFirstCellFromTheTopLeft) {
  // Two cells of 2 columns: 0, 255 | 0, 0. Only the first is tiled.
  Mask("cells.bmp", {0, 255, 0, 0});
  RevealPasses(6);
  Run(15, 0, ":c/2,0,0;cells.bmp");
  // Tiling both cells would give 0, -1, 0, 0 instead of this period of two.
  EXPECT_EQ(*revealed_, (std::vector<int>{0, -1, 0, -1, 0, -1}));
  ExpectCopiedOnly(0, 0, 63, 47);
  // Rows repeat too: a mask one row high covers every row.
  EXPECT_EQ(PixelAt(WorkSurface, 2, 47)[0], 255);  // revealed pixels are marked done
  // Column 3 has mask value 255 from the start, so it reads the same as a pixel that is done.
  EXPECT_EQ(PixelAt(WorkSurface, 3, 47)[0], 255);
}

TEST_F(MaskEffectTest, MaskWipeLevelsFollowTheTime) {
  Mask("m.bmp", {0});
  // time 0: increment e / 1 = 1 per pass; time 2560: each pass waits 10 ms.
  EXPECT_EQ(Run(15, 0, "m.bmp"), 254u + 30);
  EXPECT_EQ(backend_.Presents(), 254);
  backend_.presentTimes.clear();
  Screen(64, 48);
  EXPECT_EQ(Run(15, 2560, "m.bmp"), 254u * 10 + 30);
  // The number of passes does not follow the time here, only the wait does: 2560 / 256 = 10 ms
  // each.
  EXPECT_EQ(backend_.Presents(), 254);
}

TEST_F(MaskEffectTest, SoftWipeBlendsByLevelMinusMask) {
  Mask("soft.bmp", {0, 255});
  test::FillBgr(BackBuffer, Bgr{0, 0, 0});
  test::FillBgr(NextImage, Bgr{255, 255, 255});
  Repaint();
  std::vector<std::array<uint8_t, 2>> blues;  // pixel 0 and pixel 1 per pass
  // The cast keeps the low byte, which is blue. The mask is two columns wide, so pixel 0 has value
  // 0 and pixel 1 has 255.
  backend_.onPresent = [&](const WindowPicture& p) { blues.push_back({uint8_t(p.pixels[0]), uint8_t(p.pixels[1])}); };
  // time 512: one level per pass, L = 1 .. 511.
  EXPECT_EQ(Run(18, 512, "soft.bmp"), 511u + 30);
  // The level has to run past 255, because a pixel with mask 255 is only done at 255 + 255 = 510.
  ASSERT_EQ(blues.size(), 511u);
  // Mask 0: d = L, shown as the level until it is done at 255.
  EXPECT_EQ(blues[0][0], 1);
  EXPECT_EQ(blues[99][0], 100);
  EXPECT_EQ(blues[253][0], 254);
  EXPECT_EQ(blues[254][0], 255);
  EXPECT_EQ(blues[510][0], 255);
  // Mask 255: untouched until L = 256, then d = L - 255.
  EXPECT_EQ(blues[254][1], 0);
  EXPECT_EQ(blues[255][1], 1);
  EXPECT_EQ(blues[509][1], 255);  // L = 510: d = 255, done
  // Exact blend at a middle level over a real old picture.
  Screen(64, 48);
  // A mask of 0 alone makes the difference equal to the level at every pixel.
  Mask("flat.bmp", {0});
  std::vector<uint32_t> third;
  backend_.onPresent = [&](const WindowPicture& p) {
    if (backend_.Presents() == 3) third = p.pixels;
  };
  Run(18, 512, "flat.bmp");
  ASSERT_FALSE(third.empty());
  // The weights for old and new are 252 and 3, again adding up to 255.
  const uint8_t want = uint8_t(AlphaTable[252][kOld[0]] + AlphaTable[3][kNext[0]]);  // L = 3
  EXPECT_EQ(uint8_t(third[0]), want);
}

TEST_F(MaskEffectTest, SoftWipeWithoutTimeMakesOnePass) {
  Mask("soft.bmp", {0});
  // The single pass takes 1 ms, and the closing copy brings the rest of the picture.
  EXPECT_EQ(Run(18, 0, "soft.bmp"), 1u + 30);
  EXPECT_EQ(backend_.Presents(), 1);
  ExpectCopiedOnly(0, 0, 63, 47);
}

TEST_F(MaskEffectTest, AMaskThatDidNotLoadShowsTheNewPictureAtOnce) {
  ignoreLoadErrors = 1;
  for (int32_t type : {15, 18}) {
    SCOPED_TRACE(type);
    Screen(64, 48);
    backend_.presentTimes.clear();
    // Neither the steps nor their 500 ms take place; only the pause remains.
    EXPECT_EQ(Run(type, 500, "missing.bmp"), 30u);
    EXPECT_EQ(backend_.Presents(), 0);
    ExpectCopiedOnly(0, 0, 63, 47);
  }
  // Without noloaderror the loader reports it.
  ignoreLoadErrors = 0;
  Fatal([&] { Run(15, 500, "missing.bmp"); });
}

// ---- mosaics and hold -------------------------------------------------------------------

TEST_F(EffectTest, MosaicOutLeavesACoarseOldPictureAndTheScreenDirty) {
  Screen(640, 480);
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) test::SetPixel(BackBuffer, x, y, Bgr{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
  }
  // Both surfaces are copied, one to work out the blocks after BackBuffer has changed, the other
  // to show that the composed picture is left alone.
  const Surface old = BackBuffer;
  const Surface next = NextImage;
  std::vector<uint32_t> first;
  backend_.onPresent = [&](const WindowPicture& p) {
    if (first.empty()) first = p.pixels;
  };
  Run(16, 0);
  // The block size doubles with each step: 5, 10, 20, 40, 80, 160.
  EXPECT_EQ(backend_.Presents(), 6);
  int wrong = 0, wrongFirst = 0;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      // Blocks laid out from the bottom-left corner: the partial row is at the top.
      auto corner = [&](int32_t s) {
        // Rounds the height above the bottom row down to a block edge. For s = 160, pixel 200,100
        // has (479 - 100) / 160 * 160 = 320, so it takes its colour from column 160, row 159.
        const int32_t up = (479 - y) / s * s;
        return PixelAt(old, x / s * s, 479 - up);
      };
      wrong += PixelAt(BackBuffer, x, y) != corner(160);
      wrongFirst += first[size_t(y) * 640 + size_t(x)] != Rgb(corner(5));
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wrongFirst, 0);
  EXPECT_EQ(NextImage.dib.bits, next.dib.bits);
  // The new picture has yet to appear, so the whole screen stays pending for the next effect and
  // no repaint follows.
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 639, 479}));
  EXPECT_EQ(backend_.paints, 0);
}

TEST_F(EffectTest, MosaicInEndsWithTheWholeNewPicture) {
  Screen(320, 240);
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) test::SetPixel(NextImage, x, y, Bgr{uint8_t(x), uint8_t(y), 3});
  }
  std::vector<uint32_t> first;
  backend_.onPresent = [&](const WindowPicture& p) {
    if (first.empty()) first = p.pixels;
  };
  const DirtyRectT small{10, 10, 20, 20};
  Run(17, 0, "", &small);
  // The blocks halve from 80 down to 5, which is five steps. The small area is ignored: the type
  // takes the whole screen.
  EXPECT_EQ(backend_.Presents(), 5);
  // The first step: blocks of 80 from the bottom-left, partial at the top.
  EXPECT_EQ(first[0], Rgb(PixelAt(NextImage, 0, 239 - 160)));
  EXPECT_EQ(first[size_t(239) * 320 + 319], Rgb(PixelAt(NextImage, 240, 239)));
  ExpectCopiedOnly(0, 0, 319, 239);
}

TEST_F(EffectTest, HoldKeepsTheScreenAndLeavesItDirty) {
  const Surface next = NextImage;
  EXPECT_EQ(Run(90, 100), 100u + 30);
  EXPECT_EQ(backend_.Presents(), 10);
  ExpectCopiedOnly(0, 0, -1, -1);
  EXPECT_EQ(NextImage.dib.bits, next.dib.bits);
  // Nothing was copied, so everything is marked for the effect that comes next.
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 63, 47}));
}

// ---- plug-in effects --------------------------------------------------------------------

TEST_F(EffectTest, PluginEffectsBecomeInstantWhenEverythingIsInstant) {
  DirtyRect = DirtyRectT{1, 1, 5, 5};
  // The plug-in is never looked for, so a missing one is no error.
  effectSpeed = 2;
  // The area handed over is DirtyRect itself, which the effect also empties. It must be read
  // before that, or the copy would have no area.
  EXPECT_EQ(Run(99, 100, "fx.dll/a", &DirtyRect), 0u);
  ExpectCopiedOnly(1, 1, 5, 5);
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 0, 0}));
  Screen(64, 48);
  effectSpeed = 0;
  // The second way to be instant: effectcut counts only together with skipping.
  effectCut = 1;
  skipMode = 1;
  EXPECT_EQ(Run(99, 100, "fx.dll/a"), 0u);
  ExpectCopiedOnly(0, 0, 63, 47);
}

// ---- errors ------------------------------------------------------------------------------

struct ErrorCase {
  int32_t type;
  const char* mask;
  int32_t speed, skip, cut;
  const char* message;  // empty: no error
};

TEST_F(EffectTest, RunEffectErrors) {
  const char* undefined = "未定義のエフェクトを使いました";
  const char* invalid = "不正なエフェクト番号です。EFFECT命令をチェックしてください。";
  const char* noMask = "エフェクトの三番目の画像指定がありません。";
  // The rows fix the order of the checks. An undefined type is reported even at speed 2. Speed 2
  // then ends the effect before the mask is looked at, while effectcut with skipping comes after
  // the mask check but before the type check: 15 without a mask still fails there, and 19 does
  // not.
  const ErrorCase cases[] = {
      {-1, "", 0, 0, 0, undefined}, {-1, "", 2, 0, 0, undefined}, {19, "", 0, 0, 0, invalid},
      {89, "", 0, 0, 0, invalid},   {-2, "", 0, 0, 0, invalid},   {100, "", 0, 0, 0, invalid},
      {15, "", 0, 0, 0, noMask},    {18, "", 0, 0, 0, noMask},    {15, "", 0, 1, 1, noMask},
      // Instant first: no check of the type or the mask.
      {19, "", 2, 0, 0, ""},        {15, "", 2, 0, 0, ""},        {19, "", 0, 1, 1, ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " speed " << c.speed << " skip " << c.skip);
    Screen(64, 48);
    effectSpeed = c.speed;
    skipMode = c.skip;
    effectCut = c.cut;
    if (*c.message) {
      const test::RecordedBox box = Fatal([&] { Run(c.type, 100, c.mask); });
      EXPECT_EQ(test::Message(box), c.message);
      EXPECT_EQ(box.title, "エラー");
    } else {
      Run(c.type, 100, c.mask);
      ExpectCopiedOnly(0, 0, 63, 47);
    }
  }
}

// ---- the effect argument -----------------------------------------------------------------

class EffectArgumentTest : public EffectTest {
 protected:
  void Script(const std::string& utf8) {
    const std::string bytes = test::Sjis(utf8);
    scriptBuffer.assign(bytes.data(), bytes.size());
    scriptLength = int32_t(bytes.size());
    // Puts the end of every file at the end of the text, so the whole script counts as one file.
    for (int32_t& end : scriptFileEnds) end = scriptLength;
    scriptCursor = 0;
  }
  // These tests go through composition, so the sprites, the background area and the text window
  // are cleared. What gets composed is then BackgroundSurface alone, filled with kNext.
  void SetUp() override {
    GraphicsResetState();
    ClearSpriteTables();
    BackgroundArea = BackgroundAreaT{};
    textWindowDrawn = 0;
    test::FillBgr(BackgroundSurface, kNext);
    test::FillBgr(BackBuffer, kOld);
    Repaint();
    backend_.presentTimes.clear();
  }
  // The script buffer and cursor are globals that the base fixture does not reset.
  ~EffectArgumentTest() override {
    scriptBuffer.assign("", 0);
    scriptLength = 0;
    scriptCursor = 0;
  }
};

TEST_F(EffectArgumentTest, ALoneZeroComposesNothingAndKeepsTheRectanglePending) {
  Script("0 ;rest");
  AddDirtyRect(10, 10, 20, 20);
  ReadAndRunEffect();
  EXPECT_EQ(Pending(), (std::array<int32_t, 4>{10, 10, 20, 20}));
  // Composition would have put kNext here, so black shows that it did not run.
  EXPECT_EQ(PixelAt(NextImage, 15, 15), (Bgr{0, 0, 0}));
  EXPECT_EQ(scriptCursor, 2);
  // The next effect takes the rectangle over.
  Script("1");
  ReadAndRunEffect();
  ExpectCopiedOnly(10, 10, 20, 20);
}

struct ArgumentCase {
  const char* text;
  const char* rest;  // what the cursor is left on
  int presents;
};

TEST_F(EffectArgumentTest, NumbersAndDirectTypesRunOverTheComposedRectangle) {
  // Number 5 stands for a shutter of 160 ms. A lone number is looked up in the table, while a
  // number followed by a comma is the type itself, as in `4 , 0`.
  EffectTable.entries[5] = EffectEntry{2, 160, ""};
  const ArgumentCase cases[] = {
      {"1\n", "\n", 0},
      {"5 :", ":", 16},
      {"4 , 0\n", "\n", 16},
      {"2+2,0 , \"unused\"\n", "\n", 16},
      {"1,%3\n", "\n", 0},
      {"0 , 0\n", "\n", 0},  // type 0 given directly: composed, nothing runs
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Blackened so that the pixels composition reaches stand out in kNext.
    test::FillBgr(NextImage, Bgr{0, 0, 0});
    test::FillBgr(BackBuffer, kOld);
    backend_.presentTimes.clear();
    DirtyRect = DirtyRectT{};
    AddDirtyRect(8, 9, 30, 20);
    Script(c.text);
    ReadAndRunEffect();
    // Compares everything from the cursor to the end of the text, so the blanks after the argument
    // must have been skipped and nothing more.
    EXPECT_EQ(std::string(scriptBuffer.data() + scriptCursor), c.rest);
    EXPECT_EQ(backend_.Presents(), c.presents);
    // Composition covers one more column and row than the rectangle.
    EXPECT_EQ(PixelAt(NextImage, 31, 21), kNext);
    EXPECT_EQ(PixelAt(NextImage, 32, 22), (Bgr{0, 0, 0}));
    // Matches only the row with type 0, where the rectangle must stay pending.
    if (std::string(c.text).rfind("0 ", 0) == 0) {
      EXPECT_EQ(Pending(), (std::array<int32_t, 4>{8, 9, 30, 20}));
    } else {
      EXPECT_EQ(Pending(), (std::array<int32_t, 4>{0, 0, 0, 0}));
      ExpectCopiedOnly(8, 9, 30, 20);
    }
  }
}

TEST_F(EffectArgumentTest, TheMaskIsAStringExpression) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  Surface mask;
  test::Make24(mask, 1, 1);
  ASSERT_TRUE(mask.dib.SaveDibFile(dir / "mask.bmp"));
  Script("15,0,\"ma\"+\"sk.bmp\" ;");
  ReadAndRunEffect();
  // All 254 passes run only if the joined name found the file; a mask that did not load gives no
  // step at all.
  EXPECT_EQ(backend_.Presents(), 254);
  EXPECT_EQ(ScriptByte(scriptCursor), ';');
}

struct ArgumentErrorCase {
  const char* text;
  const char* message;
};

TEST_F(EffectArgumentTest, ArgumentErrors) {
  // An entry with a valid type but no mask, and one whose type does not exist. Both are declared
  // without complaint and fail only when used.
  EffectTable.entries[6] = EffectEntry{15, 100, ""};
  EffectTable.entries[7] = EffectEntry{33, 100, ""};
  const ArgumentErrorCase cases[] = {
      {"5", "未定義のエフェクトを使いました"},
      {"255", "未定義のエフェクトを使いました"},
      {"256", "未定義のエフェクトを使いました"},
      {"-3", "未定義のエフェクトを使いました"},
      {"6", "エフェクトの三番目の画像指定がありません。"},
      {"7", "不正なエフェクト番号です。EFFECT命令をチェックしてください。"},
      {"-1,100", "未定義のエフェクトを使いました"},
      {"19,100", "不正なエフェクト番号です。EFFECT命令をチェックしてください。"},
      {"18,100", "エフェクトの三番目の画像指定がありません。"},
  };
  for (const ArgumentErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh screen for each row, since the fatal error leaves the effect halfway.
    Screen(64, 48);
    Script(c.text);
    EXPECT_EQ(test::Message(Fatal([] { ReadAndRunEffect(); })), c.message);
  }
}

}  // namespace
}  // namespace velm
