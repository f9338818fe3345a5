// The click, wait and auto-mode commands run by the interpreter on virtual
// time with input at set times: their errors, what each stores, how long
// each waits, and the reset a wait leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_loop.h"
#include "core/variables.h"
#include "input/input.h"
#include "platform/event_script.h"
#include "platform/headless/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/menu.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/waits.h"
#include "wait_world.h"

namespace velm {
namespace {

// Tests queue input first and run a script afterwards. Input times count from the last StartClock,
// and loading a script leaves queued events alone, so a click can be set before Script is called.
// Results are read from variables or globals once Run returns.
class WaitCommandsTest : public test::WaitWorld {
 protected:
  WaitCommandsTest() { StartClock(); }
  int32_t Num(int32_t n) const { return NumVariables[n]; }
  // A script run ends by destroying the window; the next needs a new one.
  void Script(const std::string& utf8) {
    // Does nothing while the window still exists, so a test's first script uses the fixture's
    // window and the later ones of a loop get a new one.
    OpenMainWindow();
    test::WaitWorld::Script(utf8);
  }
};

TEST_F(WaitCommandsTest, ArgumentErrors) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"isskip 5", "isskipの引数は数字変数です。"},
      {"isskip $1", "isskipの引数は数字変数です。"},
      {"gettimer 1", "gettimerの引数は数字変数です。"},
      {"clickpos 1,%2", "clickposの第一引数は数字変数です。"},
      // The second message's "ニ" is the katakana, as the program has it.
      {"clickpos %1,$2", "clickposの第ニ引数は数字変数です。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Script(std::string("*start\n") + c.line + "\n");
    const test::RecordedBox box = RunToError();
    EXPECT_EQ(box.title, "構文エラー");
    EXPECT_EQ(test::Message(box), c.message);
  }
}

TEST_F(WaitCommandsTest, LrclickReturnsWhichButton) {
  const struct {
    bool left;
    int32_t ret;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left ? "left" : "right");
    // By the second case the clock is past 300, so the click needs a new origin. Forget drops the
    // events already played.
    StartClock(backend_.Clock() + 1000);
    backend_.Forget();
    // 99 is neither expected result, so the 0 of a right click has to come from getret.
    NumVariables[0] = 99;
    // Skip mode and the automatic click do not end it.
    skipMode = 0;
    // If the automatic click counted, the wait would end near 10 ms, and the check on the elapsed
    // time would catch it.
    AutoClick = AutoClickT{1, 10};
    if (c.left) {
      backend_.Click(300);
    } else {
      backend_.RightClick(300);
    }
    Script("*start\nlrclick\ngetret %0\n");
    Run();
    EXPECT_EQ(Num(0), c.ret);
    EXPECT_GE(backend_.Elapsed(), 300u);
    EXPECT_EQ(ClickFlags.left, 0);
    EXPECT_EQ(ClickFlags.right, 0);
  }
}

TEST_F(WaitCommandsTest, DelayEndsInSkipModeWaitDoesNot) {
  skipMode = 1;
  // The second resettimer makes each reading measure its own command. The few milliseconds of
  // slack below allow for the clock's steps during a pass.
  Script("*start\nresettimer\ndelay 500\ngettimer %0\nresettimer\nwait 500\ngettimer %1\n");
  Run();
  EXPECT_LE(Num(0), 3);
  EXPECT_GE(Num(1), 500);
  EXPECT_LE(Num(1), 503);
}

TEST_F(WaitCommandsTest, DelayEndsOnAClickWaitOnEnter) {
  backend_.Click(100);
  backend_.KeyDown(300, platform::VK_RETURN, '\r');
  backend_.KeyUp(350, platform::VK_RETURN);
  // The timer is reset once, so %1 also counts the delay: delay stops near 100, and the wait begun
  // there stops near 350, when Enter comes up, not at 300, when it goes down, nor at 1100.
  Script("*start\nresettimer\ndelay 1000\ngettimer %0\nwait 1000\ngettimer %1\n");
  Run();
  EXPECT_GE(Num(0), 100);
  EXPECT_LE(Num(0), 106);
  EXPECT_GE(Num(1), 350);
  EXPECT_LE(Num(1), 356);
}

TEST_F(WaitCommandsTest, TheScriptTimer) {
  struct Case {
    const char* name;
    uint32_t clockAtStart;
    const char* lines;
    int32_t min, max;
  };
  // The passed target counts from resettimer: after wait 200 the timer is beyond 100, so the
  // reading stays near 200 instead of reaching 300. The wrap case starts 256 ms before the 32-bit
  // clock returns to 0, so its 500 ms end at clock value 244.
  const Case cases[] = {
      {"gettimer after wait 1500", 1000, "resettimer\nwait 1500\ngettimer %0", 1500, 1503},
      {"waittimer 300", 1000, "resettimer\nwaittimer 300\ngettimer %0", 300, 306},
      {"waittimer 0 returns after one message", 1000, "resettimer\nwaittimer 0\ngettimer %0", 0, 3},
      {"a target already passed does not wait", 1000, "resettimer\nwait 200\nwaittimer 100\ngettimer %0", 200,
       206},
      {"a negative time does not wait", 1000, "resettimer\nwaittimer -5\ngettimer %0", 0, 3},
      {"the clock's wrap ends no wait", 0xFFFFFF00u, "resettimer\nwaittimer 500\ngettimer %0", 500, 506},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartClock(c.clockAtStart);
    ScriptTimer = ScriptTimerT{};
    Script(std::string("*start\n") + c.lines + "\n");
    Run();
    EXPECT_GE(Num(0), c.min);
    EXPECT_LE(Num(0), c.max);
  }
}

TEST_F(WaitCommandsTest, GettimerWithoutResettimerIsTheClock) {
  StartClock(123456);
  // The fixture has put the timer back to its default, so nothing is subtracted from the clock.
  // The exact comparison also requires that reaching gettimer takes no virtual time.
  Script("*start\ngettimer %0\n");
  Run();
  EXPECT_EQ(Num(0), 123456);
}

TEST_F(WaitCommandsTest, IsskipAndSkipoff) {
  const struct {
    // Auto mode wins when both are on: the value is 2, not 1 or 3.
    int32_t autoOn, skipOn, value;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto " << c.autoOn << " skip " << c.skipOn);
    autoMode = c.autoOn;
    skipMode = c.skipOn;
    Script("*start\nisskip %0\nskipoff\nisskip %1\n");
    Run();
    EXPECT_EQ(Num(0), c.value);
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(autoMode, 0);
    EXPECT_EQ(skipMode, 0);
  }
}

TEST_F(WaitCommandsTest, AutoclickEndsClickWaitsByItself) {
  backend_.Click(100);
  // The timer starts after autoclick, so %0 covers the click wait alone. A reading near 100 would
  // mean that the queued click had ended it.
  Script("*start\nautoclick 300\nresettimer\nclick\ngettimer %0\n");
  Run();
  EXPECT_GE(Num(0), 300);
  EXPECT_LE(Num(0), 306);
  EXPECT_EQ(AutoClick.on, 1);
  EXPECT_EQ(AutoClick.intervalMs, 300);
}

// 0 leaves the automatic click off but still puts the menu to click waits.
TEST_F(WaitCommandsTest, AutoclickZeroStillSwitchesThePageMode) {
  clickPageMode = 1;
  Script("*start\nautoclick 0\nwait 10\n");
  Run();
  EXPECT_EQ(AutoClick.on, 0);
  EXPECT_EQ(clickPageMode, 0);
  const platform::MenuItem* item = platform::FindMenuItem(engine_.menu, kMenuClickDef);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->flags & platform::MF_CHECKED);
}

TEST_F(WaitCommandsTest, ClickposStoresTheLastPress) {
  struct Case {
    const char* name;
    bool autoClick;
    bool press;
    int32_t x, y;
  };
  // In the second case the press at 100 does not end the wait, but its position is kept until the
  // automatic click at 200. In the third nothing replaces the -1,-1 that clickclear puts in place
  // of the 7,8 set below.
  const Case cases[] = {
      {"a click ends it", false, true, 20, 30},
      {"the automatic click, a press during it", true, true, 20, 30},
      {"the automatic click, no press since clickclear", true, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartClock(backend_.Clock() + 1000);
    backend_.Forget();
    ClickPosition = ClickPositionT{7, 8};
    AutoClick = AutoClickT{};
    rightClickMode = 1;
    if (c.press) backend_.Click(100, 20, 30);
    Script(std::string("*start\n") + (c.autoClick ? "autoclick 200\n" : "") + "clickclear\nclickpos %0,%1\n");
    Run();
    EXPECT_EQ(Num(0), c.x);
    EXPECT_EQ(Num(1), c.y);
    EXPECT_EQ(rightClickMode, 1);
  }
}

TEST_F(WaitCommandsTest, ClickWaitsWithoutTheRightClickMenu) {
  rightClickMode = 2;
  int32_t modeDuringWait = 0;
  // Runs from the backend's input pump while the wait is in progress, 50 ms before the click that
  // ends it. The mode is negated for that time, 2 to -2, and restored afterwards.
  backend_.At(50, [&] { modeDuringWait = rightClickMode; });
  backend_.Click(100);
  Script("*start\nclick\n");
  Run();
  EXPECT_EQ(modeDuringWait, -2);
  EXPECT_EQ(rightClickMode, 2);
}

// A reset chosen during the wait is carried out when the command ends: the
// script starts again from `start`, where a global counter tells.
TEST_F(WaitCommandsTest, ResetPendingAfterTheWaitResets) {
  // Events with equal times run in the order they were queued, so the reset is pending before the
  // click is posted.
  backend_.At(100, [] { resetPending = 1; });
  backend_.Click(100);
  // On the first run %300 goes from 0 to 1 and click waits. After the reset it goes to 2, the
  // condition fails, and no second click is needed.
  Script("*start\nadd %300,1\nif %300==1 click\n");
  Run();
  EXPECT_EQ(Num(300), 2);
  EXPECT_EQ(resetPending, 0);
}

TEST_F(WaitCommandsTest, ALoadedGameIsClearedAfterTheWait) {
  backend_.At(100, [] { gameLoaded = 1; });
  backend_.Click(100);
  Script("*start\nclick\n");
  Run();
  EXPECT_EQ(gameLoaded, 0);
}

TEST_F(WaitCommandsTest, DefineBlockSettings) {
  std::string longName;
  // Each character takes two bytes in Shift_JIS, 400 in all. A cut at 255 would split the 128th,
  // so 127 of them remain, 254 bytes.
  for (int i = 0; i < 200; ++i) longName += "あ";
  Script("*define\nclickvoice \"" + longName + "\",\"page.wav\"\nautomode\nclickskippage\n"
         "automode_time -50\nautomode_time2 100,2000,5000\n");
  Run("define", 1);
  // Cut to 255 bytes on a character boundary.
  EXPECT_EQ(ClickSounds.click.size(), 254u);
  EXPECT_EQ(ClickSounds.click, test::Sjis(longName).substr(0, 254));
  EXPECT_EQ(ClickSounds.page, "page.wav");
  EXPECT_EQ(autoModeDeclared, 1);
  EXPECT_EQ(clickSkipPageMode, 1);
  EXPECT_EQ(AutoSpeedRange.min, 100);
  // The middle value of automode_time2 replaces the -50 that automode_time stored just before.
  EXPECT_EQ(autoModeWait, 2000);
  EXPECT_EQ(AutoSpeedRange.max, 5000);
}

TEST_F(WaitCommandsTest, AutomodeTimeSetsTheWait) {
  Script("*start\nautomode_time -50\n");
  Run();
  // The sign has to survive, since the click wait takes a negative value as time per character.
  EXPECT_EQ(autoModeWait, -50);
}

// The event script holds a key from its key-down line to its key-up line,
// which is what the waits poll.
TEST_F(WaitCommandsTest, TheEventScriptHoldsKeys) {
  platform::EventScript script;
  std::string error;
  // Lines without a time fire through FireOnWait, the one marked `at 100` through FireDue once
  // that time is reached. The calls below take the three in order.
  ASSERT_TRUE(script.LoadText("keydown escape\nat 100 keyup escape\nkey return\n", "/", error)) << error;
  struct NoShots : platform::EventSink {
    bool WriteScreenshot(const std::string&, std::string&) override { return false; }
  } sink;
  EXPECT_FALSE(script.KeyHeld(platform::VK_ESCAPE));
  EXPECT_TRUE(script.FireOnWait(0, sink));
  EXPECT_TRUE(script.KeyHeld(platform::VK_ESCAPE));
  script.FireDue(99, sink);
  EXPECT_TRUE(script.KeyHeld(platform::VK_ESCAPE));
  script.FireDue(100, sink);
  EXPECT_FALSE(script.KeyHeld(platform::VK_ESCAPE));
  // Down and up in one line: never held.
  EXPECT_TRUE(script.FireOnWait(100, sink));
  EXPECT_FALSE(script.KeyHeld(platform::VK_RETURN));
}

// The headless backend answers for the script's keys, and a yield moves its
// clock, so a wait for Escape's release reaches the line that releases it.
TEST(HeadlessKeyboard, ScriptKeysAreHeldUntilReleased) {
  test::TempDir dir;
  dir.Write("events.txt", "at 10 keydown escape\nat 60 keyup escape\n");
  platform::HeadlessOptions options;
  options.eventsPath = dir / "events.txt";
  std::string error;
  std::unique_ptr<platform::Backend> backend = platform::CreateHeadlessBackend(options, error);
  ASSERT_TRUE(backend) << error;
  platform::ResetMessageQueue();
  platform::ResetWindows();
  platform::SetBackend(backend.get());
  platform::WindowDesc desc;
  desc.outerWidth = 64;
  desc.outerHeight = 48;
  const platform::WindowHandle main = platform::CreateWindow(desc);
  const uint32_t start = platform::TimeGetTime();

  EXPECT_FALSE(platform::IsKeyDown(platform::VK_ESCAPE));
  platform::Sleep(10);
  EXPECT_TRUE(platform::IsKeyDown(platform::VK_ESCAPE));
  EXPECT_EQ(platform::GetForegroundWindow(), main);
  while (platform::IsKeyDown(platform::VK_ESCAPE)) platform::Sleep(0);
  // The key goes down after the 10 ms sleep. Each Sleep(0) then moves the clock by 1 ms, so 50
  // turns of the loop reach the release at 60; if a yield took no time, the loop would not end.
  EXPECT_EQ(platform::TimeGetTime() - start, 60u);

  platform::ResetMessageQueue();
  platform::ResetWindows();
  // The backend is destroyed when the test returns, so the platform has to drop its pointer before
  // that.
  platform::SetBackend(nullptr);
}

}  // namespace
}  // namespace velm
