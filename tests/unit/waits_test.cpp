// The click wait and the timed wait on virtual time with input at set
// times: how and when each ends, what it plays, draws and writes, the
// cursor's cells per loop mode, and the cursor area at the screen's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/messages.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/waits.h"
#include "wait_world.h"

namespace velm {
namespace {

using test::ScriptedBackend;
using test::globalDataWrites;
using platform::VK_ESCAPE;
using platform::VK_RETURN;

// Written as 0xRRGGBB, the form in which window pictures are compared; for surfaces RgbToGdi
// converts them.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A cursor of `cells` cells of 4x4 pixels, cell c in kCellColours[c].
constexpr uint32_t kCellColours[] = {kRed, kGreen, kBlue};
// Lays the cells side by side in one strip, so three cells make 12x4 pixels. The frame time is
// taken from the clock at this call, so set the clock first where the first frame has to come 100
// ms into a wait.
void MakeCursor(Surface& s, int32_t cells, int32_t step = 1, int32_t loopMode = 0) {
  s.ResetSurface();
  s.CreateSurface(4 * cells, 4, 24);
  for (int32_t c = 0; c < cells; ++c) s.FillSurfaceRect(4 * c, 0, 4 * c + 4, 4, RgbToGdi(kCellColours[c % 3]));
  s.transMode = 3;
  s.cellCount = cells;
  s.cellStep = step;
  s.loopMode = loopMode;
  s.cellInterval = 100;
  s.cell = 0;
  s.lastFrameTime = platform::TimeGetTime();
}

// Pixels are stored row by row without padding. Nothing checks the bounds, so x and y must lie
// inside the picture.
uint32_t PictureAt(const platform::WindowPicture& p, int32_t x, int32_t y) {
  return p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
}

class WaitsTest : public test::WaitWorld {
 protected:
  WaitsTest() {
    ClickSounds.click = "click.wav";
    ClickSounds.page = "page.wav";
    // A one-cell cursor: the wait never draws it, but takes it away.
    MakeCursor(ClickGlyph.surface[0], 1);
    MakeCursor(ClickGlyph.surface[1], 1);
    ClickGlyph.screenX = 10;
    ClickGlyph.screenY = 12;
    clickGlyphShown = 1;
    StartClock();
  }
};

// The right click calls the routine at *hook.
void HookLabelMode() {
  static const char kScript[] = "*hook\nreturn\n";
  // The array's closing null byte is not part of the script. The label table is built from this
  // buffer, so the text, its length and the file ends have to be in place before BuildLabelTable
  // runs.
  scriptBuffer.assign(kScript, sizeof kScript - 1);
  scriptLength = int32_t(sizeof kScript - 1);
  for (int32_t& end : scriptFileEnds) end = scriptLength;
  scriptCursor = 0;
  BuildLabelTable();
  SetLabelField(HookLabels.rgosub, "hook");
  rightClickMode = 2;
}

// One wait and what must hold when WaitClick returns. `setup` changes the state the loop has just
// reset and queues the input; it is a plain function pointer, so its lambdas capture nothing and
// get the backend as an argument.
struct ClickCase {
  const char* name;
  void (*setup)(ScriptedBackend&);
  uint32_t endMin, endMax;  // elapsed ms when the wait returned
  const char* sound;        // observed at the end; null: none
  int writes;               // of the global data
  int32_t shownAfter;       // clickGlyphShown afterwards
  // Counted over the wait alone: 1 is the drawing that takes the cursor away, 0 means that nothing
  // was drawn.
  int presents;
  int systemCalls;
  int lookbacks = 0;
};

// The upper bounds leave a few milliseconds because a wait notices its end during a pass, and
// passes move the clock. The global data is written once when a wait goes beyond 1000 ms: an end
// at 990 writes nothing, ends at 1001 and 3500 write once.
const ClickCase kClickCases[] = {
    {"a click ends it", [](ScriptedBackend& b) { b.Click(100); }, 100, 107, "click.wav", 0, 0, 1, 0},
    {"skip mode returns at once, quietly and drawing nothing", [](ScriptedBackend&) { skipMode = 1; }, 0, 1,
     nullptr, 0, 1, 0, 0},
    {"the automatic click ignores clicks and right clicks",
     [](ScriptedBackend& b) {
       AutoClick = AutoClickT{1, 300};
       b.Click(50);
       b.RightClick(80);
     },
     300, 306, "click.wav", 0, 0, 1, 0},
    {"the automatic click waits in skip mode, which keeps it quiet",
     [](ScriptedBackend&) {
       skipMode = 1;
       AutoClick = AutoClickT{1, 300};
     },
     300, 306, nullptr, 0, 0, 1, 0},
    {"a release queued before the wait does not end it",
     [](ScriptedBackend& b) {
       // Posted straight to the queue, so both messages are there before WaitClick starts and must
       // not count as its click.
       ScriptedBackend::Post(platform::WM_LBUTTONUP, 0, 0);
       ScriptedBackend::Post(platform::WM_CHAR, ' ', 0);
       b.Click(200);
     },
     200, 207, "click.wav", 0, 0, 1, 0},
    {"a wait of 1001 ms writes the global data once", [](ScriptedBackend&) { AutoClick = AutoClickT{1, 1001}; },
     1001, 1007, "click.wav", 1, 0, 1, 0},
    {"a wait ended within 1000 ms never writes it", [](ScriptedBackend& b) { b.Click(990); }, 990, 997,
     "click.wav", 0, 0, 1, 0},
    {"a long wait writes it only once", [](ScriptedBackend& b) { b.Click(3500); }, 3500, 3507, "click.wav", 1,
     0, 1, 0},
    {"auto mode by characters: -50 x 40 characters",
     [](ScriptedBackend&) {
       // A negative wait is time per character: 50 x 40 = 2000 ms, long enough for one write of
       // the global data.
       autoMode = 1;
       autoModeWait = -50;
       pageCharCount = 40;
     },
     2000, 2006, "click.wav", 1, 0, 1, 0},
    {"auto mode by time",
     [](ScriptedBackend&) {
       autoMode = 1;
       autoModeWait = 300;
     },
     300, 306, "click.wav", 0, 0, 1, 0},
    {"a click in auto mode only ends auto mode",
     [](ScriptedBackend& b) {
       // The click at 100 switches auto mode off, and with it the 5000 ms limit. The wait goes on
       // as an ordinary one until the second click.
       autoMode = 1;
       autoModeWait = 5000;
       b.Click(100);
       b.Click(300);
     },
     300, 307, "click.wav", 0, 0, 1, 0},
    {"a page cursor plays the page sound",
     [](ScriptedBackend& b) {
       clickGlyphShown = 2;
       b.Click(100);
     },
     100, 107, "page.wav", 0, 0, 1, 0},
    {"no cursor: the click sound, nothing drawn",
     [](ScriptedBackend& b) {
       clickGlyphShown = 0;
       b.Click(100);
     },
     100, 107, "click.wav", 0, 0, 0, 0},
    {"right click, window erase mode: the menu, then the wait goes on",
     [](ScriptedBackend& b) {
       // The reset left the right-click mode at 0. The single system call shows that the menu ran,
       // and the end at 300 that it did not end the wait.
       b.RightClick(100);
       b.Click(300);
     },
     300, 307, "click.wav", 0, 0, 1, 1},
    {"right click, hook label mode: cursor taken away, silent end",
     [](ScriptedBackend& b) {
       HookLabelMode();
       b.RightClick(100);
     },
     100, 107, nullptr, 0, 0, 1, 1},
    {"Escape opens the menu once released",
     [](ScriptedBackend& b) {
       // The press alone opens nothing: the wait watches the held key until its release, so the
       // end comes at 250, not at 100.
       HookLabelMode();
       b.KeyDown(100, VK_ESCAPE);
       b.KeyUp(250, VK_ESCAPE);
     },
     250, 257, nullptr, 0, 0, 1, 1},
    {"Escape while another window has the keyboard does nothing",
     [](ScriptedBackend& b) {
       // KeyboardWindow now returns 0, though the key messages still go to the main window. They
       // alone must not open the menu.
       HookLabelMode();
       b.mainWindowInFront = false;
       b.KeyDown(100, VK_ESCAPE);
       b.KeyUp(150, VK_ESCAPE);
       b.Click(300);
     },
     300, 307, "click.wav", 0, 0, 1, 0},
    {"without a cursor a right click is not handled",
     [](ScriptedBackend& b) {
       clickGlyphShown = 0;
       HookLabelMode();
       b.RightClick(100);
       b.Click(300);
     },
     300, 307, "click.wav", 0, 0, 0, 0},
    {"a reset chosen in the menu ends it silently",
     [](ScriptedBackend& b) {
       // Queued ahead of the right click at the same time, so the reset is already set when the
       // menu is called. The wait then leaves the cursor shown and presents nothing.
       b.At(100, [] { resetPending = 1; });
       b.RightClick(100);
     },
     100, 107, nullptr, 0, 1, 0, 1},
    {"a reset from the window menu ends it silently",
     [](ScriptedBackend& b) { b.At(200, [] { menuResetRequested = 1; }); }, 200, 207, nullptr, 0, 1, 0, 0},
    {"a reset requested before returns at once", [](ScriptedBackend&) { menuResetRequested = 1; }, 0, 1, nullptr,
     0, 1, 0, 0},
    {"the wheel away from the user opens the backlog once",
     [](ScriptedBackend& b) {
       b.Wheel(100, 1);
       b.Click(400);
     },
     400, 407, "click.wav", 0, 0, 1, 0, 1},
    {"the wheel towards the user does nothing",
     [](ScriptedBackend& b) {
       b.Wheel(100, -1);
       b.Click(400);
     },
     400, 407, "click.wav", 0, 0, 1, 0, 0},
};

TEST_F(WaitsTest, ClickWaitScenarios) {
  for (const ClickCase& c : kClickCases) {
    SCOPED_TRACE(c.name);
    // ResetWaitState clears the sound names and hides the cursor, so both are set again after it.
    // Modes such as skipMode are not among its fields and depend on this call.
    test::ResetInterpreterWorld();
    ResetWaitState();
    ClickSounds.click = "click.wav";
    ClickSounds.page = "page.wav";
    clickGlyphShown = 1;
    ClickGlyph.backup.ResetSurface();
    globalDataWrites = 0;
    scope_.backend.observed.clear();
    backend_.presents = 0;
    backend_.mainWindowInFront = true;
    backend_.Forget();
    platform::ResetMessageQueue();
    StartClock(backend_.Clock() + 10000);
    // Runs after the resets, since Forget and ResetMessageQueue would throw away the events and
    // messages it queues.
    c.setup(backend_);

    WaitClick();

    const uint32_t end = backend_.Elapsed();
    EXPECT_GE(end, c.endMin);
    EXPECT_LE(end, c.endMax);
    // The right side is 0 or 1, so the sound has to play exactly once or not at all. The null test
    // comes first because strcmp must not get a null pointer.
    EXPECT_EQ(backend_.CountObserved("[sound] wave play click.wav"), c.sound && !std::strcmp(c.sound, "click.wav"));
    EXPECT_EQ(backend_.CountObserved("[sound] wave play page.wav"), c.sound && !std::strcmp(c.sound, "page.wav"));
    EXPECT_EQ(globalDataWrites, c.writes);
    EXPECT_EQ(clickGlyphShown, c.shownAfter);
    EXPECT_EQ(backend_.presents, c.presents);
    EXPECT_EQ(backend_.CountObserved("[systemcall] -1"), c.systemCalls);
    EXPECT_EQ(backend_.CountObserved("[lookback] view"), c.lookbacks);
  }
}

// Both waits measure from their start, so the clock's wrap ends neither.
TEST_F(WaitsTest, TheClocksWrapEndsNoWait) {
  // The clock wraps after 256 ms, so the wait ends at clock value 244. Comparing the clock with
  // start + 500 would fail here: that sum wraps to 244, which 0xFFFFFF00 already exceeds, and the
  // wait would end at once.
  StartClock(0xFFFFFF00u);
  AutoClick = AutoClickT{1, 500};
  WaitClick();
  EXPECT_GE(backend_.Elapsed(), 500u);
  EXPECT_LE(backend_.Elapsed(), 506u);

  StartClock(0xFFFFFF80u);
  WaitMs(500, 0);
  EXPECT_GE(backend_.Elapsed(), 500u);
  EXPECT_LE(backend_.Elapsed(), 503u);
}

struct MsCase {
  const char* name;
  int32_t ms, clickable;
  void (*setup)(ScriptedBackend&);
  uint32_t endMin, endMax;
};

// A time of 0 or less still runs one pass, which takes 2 or 3 ms, while a reset requested earlier
// is found before any pass, hence exactly 0. Clicks and skip mode count only in a clickable wait;
// Enter and a reset end the other kind too.
const MsCase kMsCases[] = {
    {"not clickable: a click does not end it", 500, 0, [](ScriptedBackend& b) { b.Click(100); }, 500, 503},
    {"clickable: a click ends it", 500, 1, [](ScriptedBackend& b) { b.Click(100); }, 100, 103},
    {"not clickable: skip mode does not end it", 500, 0, [](ScriptedBackend&) { skipMode = 1; }, 500, 503},
    {"clickable: skip mode ends the first pass", 500, 1, [](ScriptedBackend&) { skipMode = 1; }, 2, 3},
    {"Enter ends it on its release", 500, 0,
     [](ScriptedBackend& b) {
       b.KeyDown(100, VK_RETURN, '\r');
       b.KeyUp(200, VK_RETURN);
     },
     200, 203},
    {"Enter held for another window does not count", 500, 0,
     [](ScriptedBackend& b) {
       b.mainWindowInFront = false;
       b.KeyDown(100, VK_RETURN, '\r');
       b.KeyUp(200, VK_RETURN);
     },
     500, 503},
    {"a reset from the window menu ends it", 500, 0,
     [](ScriptedBackend& b) { b.At(100, [] { menuResetRequested = 1; }); }, 100, 103},
    {"a reset requested before returns at once", 500, 0, [](ScriptedBackend&) { menuResetRequested = 1; }, 0, 0},
    {"0 ms runs one pass", 0, 0, [](ScriptedBackend&) {}, 2, 3},
    {"a negative time runs one pass", -5, 1, [](ScriptedBackend&) {}, 2, 3},
    {"a release queued before does not end it", 300, 1,
     [](ScriptedBackend&) { ScriptedBackend::Post(platform::WM_LBUTTONUP, 0, 0); }, 300, 303},
};

TEST_F(WaitsTest, TimedWaitScenarios) {
  for (const MsCase& c : kMsCases) {
    SCOPED_TRACE(c.name);
    test::ResetInterpreterWorld();
    backend_.mainWindowInFront = true;
    backend_.Forget();
    platform::ResetMessageQueue();
    StartClock(backend_.Clock() + 10000);
    c.setup(backend_);

    WaitMs(c.ms, c.clickable);

    EXPECT_GE(backend_.Elapsed(), c.endMin);
    EXPECT_LE(backend_.Elapsed(), c.endMax);
  }
}

// The cells as the window shows them at each frame of a three-cell cursor,
// while the automatic click holds the wait for 650 ms.
std::vector<int> CellsShown(WaitsTest& t, ScriptedBackend& b, int32_t step, int32_t loopMode) {
  MakeCursor(ClickGlyph.surface[0], 3, step, loopMode);
  std::vector<int> cells;
  // Samples one pixel inside the cell at each present. The last present, with the cursor taken
  // away, matches none of the three colours and adds nothing.
  b.onPresent = [&](const platform::WindowPicture& p) {
    const uint32_t colour = PictureAt(p, ClickGlyph.screenX + 1, ClickGlyph.screenY + 1);
    for (int c = 0; c < 3; ++c) {
      if (colour == kCellColours[c]) cells.push_back(c);
    }
  };
  // At 100 ms a cell the frames fall at 100 to 600, six of them, and the wait ends well before a
  // seventh.
  AutoClick = AutoClickT{1, 650};
  WaitClick();
  // The callback refers to the local vector, so it has to be removed before the function returns.
  b.onPresent = nullptr;
  return cells;
}

TEST_F(WaitsTest, TheCursorStepsThroughItsCellsByLoopMode) {
  struct Case {
    int32_t step, loopMode;
    std::vector<int> cells;
  };
  // Starting from cell 0, mode 0 goes back to the first cell after the last, and mode 2 turns
  // round at each end. With step 5, mode 2 alternates between the end cells and mode 7 draws the
  // last one every time.
  const Case cases[] = {
      {1, 0, {1, 2, 0, 1, 2, 0}},
      {1, 1, {1, 2}},  // stays on the last cell, not drawn again
      {1, 2, {1, 2, 1, 0, 1, 2}},
      // A step beyond the cells keeps to them.
      {5, 2, {0, 2, 0, 2, 0, 2}},
      {5, 7, {2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " loop mode " << c.loopMode);
    // The previous wait took the cursor away, so it has to be shown again. The clock is set before
    // CellsShown because MakeCursor reads the frame time from it.
    clickGlyphShown = 1;
    StartClock(backend_.Clock() + 1000);
    EXPECT_EQ(CellsShown(*this, backend_, c.step, c.loopMode), c.cells);
    EXPECT_GE(ClickGlyph.surface[0].cell, 0);
    EXPECT_LT(ClickGlyph.surface[0].cell, 3);
  }
}

// Only the cursor's area reaches the window while it animates.
TEST_F(WaitsTest, AnimationCopiesOnlyTheCursorsArea) {
  MakeCursor(ClickGlyph.surface[0], 3, 1, 0);
  platform::WindowPicture& picture = platform::GetWindowPicture(engine_.window);
  // A marker put in the window but not in the back buffer, so a pixel copied from outside the
  // cursor's area would overwrite it.
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0x123456u);
  AutoClick = AutoClickT{1, 250};
  WaitClick();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // The 4x4 cell plus the backup's one extra pixel to the right and below make 5x5.
      const bool inArea = x >= 10 && x < 10 + 5 && y >= 12 && y < 12 + 5;
      if (!inArea) {
        ASSERT_EQ(PictureAt(picture, x, y), 0x123456u) << x << "," << y;
      }
    }
  }
}

// A cursor partly off the screen draws and restores only what is on it, and
// leaves the screen as it was.
TEST_F(WaitsTest, TheCursorAreaIsClippedToTheScreen) {
  // The first two places are partly on the screen, at opposite corners, and the next two wholly
  // off it. At the last, adding the cursor's width to x would overflow, so clipping must not rely
  // on that sum.
  const struct {
    int32_t x, y;
  } places[] = {{kW - 2, kH - 3}, {-2, -3}, {-100, 5}, {kW + 50, kH + 50}, {INT32_MAX - 1, INT32_MIN + 1}};
  for (auto at : places) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    for (int32_t y = 0; y < kH; ++y) {
      // Every pixel gets its own value, since x * 4 stays at or below 252 and rows are 1000 apart.
      // A pixel restored to the wrong place therefore shows in the comparison of the bytes.
      for (int32_t x = 0; x < kW; ++x) BackBuffer.FillSurfaceRect(x, y, x + 1, y + 1, uint32_t(x * 4 + y * 1000));
    }
    const std::vector<uint8_t> before = BackBuffer.dib.bits;
    MakeCursor(ClickGlyph.surface[0], 3, 1, 0);
    ClickGlyph.screenX = at.x;
    ClickGlyph.screenY = at.y;
    clickGlyphShown = 1;
    StartClock(backend_.Clock() + 1000);
    AutoClick = AutoClickT{1, 350};
    WaitClick();
    EXPECT_EQ(clickGlyphShown, 0);
    EXPECT_TRUE(BackBuffer.dib.bits == before);
  }
}

// While it animates, the cursor shows over the screen it restores.
TEST_F(WaitsTest, TheCursorIsDrawnOverTheSavedScreen) {
  BackBuffer.FillSurfaceRect(0, 0, kW, kH, RgbToGdi(0x808080));
  MakeCursor(ClickGlyph.surface[0], 3, 1, 0);
  std::vector<uint32_t> corner;
  backend_.onPresent = [&](const platform::WindowPicture& p) {
    corner.push_back(PictureAt(p, 10 + 4, 12 + 4));  // beside the cell, in the backup's extra pixel
  };
  AutoClick = AutoClickT{1, 250};
  WaitClick();
  backend_.onPresent = nullptr;
  // Without a single present the loop below would check nothing and the test would pass.
  ASSERT_FALSE(corner.empty());
  for (uint32_t c : corner) EXPECT_EQ(c, 0x808080u);
}

}  // namespace
}  // namespace velm
