// The button wait and the button commands on virtual time with input at set
// times: what each event returns, which button the pointer and the keyboard
// light, how the lit looks reach the window, and every command's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/run_loop.h"
#include "core/variables.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "input/button_wait.h"
#include "input/input.h"
#include "platform/messages.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"
#include "wait_world.h"

namespace velm {
namespace {

using platform::WindowPicture;
using test::Bgr;
using test::globalDataWrites;

// These are 0xRRGGBB words, as Probe reads them from the window, not the blue-first triples of
// Bgr. RgbToGdi converts them before a fill.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

// Since a wait blocks until an event ends it, a test schedules its input first and then runs the
// command. The times count from the last StartClock. A further round in the same test calls
// StartClock and Forget again before it schedules anything, and ResetButtons where it needs an
// empty table.
class ButtonWaitTest : public test::WaitWorld {
 public:
  ButtonWaitTest() {
    ResetButtons();
    // The window timer keeps passes coming, as in a game.
    platform::SetTimer(engine_.window, kMainTimerId, kMainTimerPeriodMs);
    StartClock();
  }
  ~ButtonWaitTest() override { ResetButtons(); }

  static void ResetButtons() {
    ButtonTable.count = 0;
    ButtonState = ButtonStateT{};
    // This has to clear all the options here, because btndef does not: useescspc, usewheel and a
    // few others outlast it, as BtndefResetsTheOptionsButKeepsThePlayersOwn shows.
    ButtonWaitOptions = ButtonWaitOptionsT{};
    TextButtonTable.count = 0;
    ButtonSurface.ResetSurface();
    buttonImage.clear();
    skipMode = autoMode = 0;
    menuResetRequested = 0;
    modeTorvel = 0;
    // The sprites that the tests of this file make or expect to be absent. A test that uses
    // another number has to add it here, or its sprite stays visible for the tests after it.
    for (int32_t n : {0, 3, 4, 5, 7, 999}) {
      SpriteTable.surface[n].ResetSurface();
      SpriteTable.name[n].clear();
      SpriteTable.visible[n] = 0;
    }
  }

  void Move(uint32_t ms, int32_t x, int32_t y) {
    backend_.At(ms, [x, y] { test::ScriptedBackend::Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y)); });
  }
  void ClickAt(uint32_t ms, int32_t x, int32_t y) {
    Move(ms, x, y);
    backend_.Click(ms, x, y);
  }
  void RightClick(uint32_t ms) { backend_.RightClick(ms); }
  test::ScriptedBackend& backend() { return backend_; }
  void Key(uint32_t ms, uint32_t vk, uint32_t ch = 0) {
    backend_.KeyDown(ms, vk, ch);
    backend_.KeyUp(ms + 10, vk);
  }

  // Runs one wait command and gives what it stored in %0.
  int32_t Wait(const std::string& command = "btnwait2 %0") {
    // The command has to name %0 as its variable. The default is btnwait2 because it leaves the
    // buttons in the table, so a test can wait on them again; btnwait would drop them after a hit.
    Exec(command);
    return NumVariables[0];
  }

  uint32_t Probe(int32_t x, int32_t y) {
    const WindowPicture& p = platform::GetWindowPicture(engine_.window);
    return p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
  }

  // A text button of the page, numbered `number`, over x 12..30 of the line
  // at y 12 (lines are 28 pixels).
  static void AddTextButton(int32_t number, int32_t startX = 12, int32_t endX = 30, int32_t startY = 12) {
    TextButtonT& t = TextButtonTable.buttons[TextButtonTable.count++];
    t.number = number;
    // Both ends lie outside the button: with 12 and 30 the pointer hits from x 13 to 29. The same
    // goes for the line, where a start at y 30 gives rows 31 to 57. An end smaller than the start
    // makes the button wrap to the next line.
    t.startX = startX;
    t.endX = endX;
    t.startY = startY;
    t.label = "ab";
    t.exString.clear();
  }

  // Sprite n at (x, y): cells of 8x8, cell c in colours[c].
  static void MakeSprite(int32_t n, int32_t x, int32_t y, std::vector<uint32_t> colours) {
    Surface& s = SpriteTable.surface[n];
    s.ResetSurface();
    s.CreateSurface(8 * int32_t(colours.size()), 8, 24);
    for (size_t c = 0; c < colours.size(); ++c) {
      // The right and bottom edges are exclusive. With two colours the surface is 16x8, cell 0
      // taking x 0..7 and cell 1 x 8..15, and cellCount below is what divides it that way.
      s.FillSurfaceRect(8 * int32_t(c), 0, 8 * int32_t(c) + 8, 8, RgbToGdi(colours[c]));
    }
    s.cellCount = int32_t(colours.size());
    s.transMode = 3;  // no transparency
    s.cell = 0;
    s.loopMode = 3;  // a still image: no animation changes its cell
    SpriteTable.name[n] = "sprite.bmp";
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
    SpriteTable.visible[n] = 1;
  }
};

// ---- hit tests ---------------------------------------------------------------------

struct HitCase {
  int32_t x, y;
  int32_t expected;
};

// Button 1 covers 10..19, button 2 (defined later) 15..24 each way; the
// text button 7 lies over x 12..30 of the line from y 30.
TEST_F(ButtonWaitTest, TheLastSlotWinsAndTextButtonsBeatSlots) {
  // (14, 14) lies in button 1 alone, while (15, 15) and (19, 19) lie in both and give the later
  // one. 0 is what a click beside the buttons returns.
  const HitCase cases[] = {
      {10, 10, 1}, {9, 10, 0},   {10, 9, 0},  {14, 14, 1}, {15, 15, 2}, {19, 19, 2},
      {24, 24, 2}, {25, 24, 0},  {24, 25, 0}, {20, 12, 0}, {13, 31, 7}, {12, 31, 0},
      {30, 31, 0}, {29, 57, 7}, {29, 58, 0},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Needed in each round: btndef leaves the text buttons alone, so without this reset the table
    // would gain another button 7 every time.
    ResetButtons();
    Lines("btndef \"\"\nbtn 1,10,10,10,10,0,0\nbtn 2,15,15,10,10,0,0");
    AddTextButton(7, 12, 30, 30);
    StartClock();
    backend_.Forget();
    ClickAt(50, c.x, c.y);
    EXPECT_EQ(Wait(), c.expected);
  }
}

TEST_F(ButtonWaitTest, MaskAndTheStartOfTheProcess) {
  // Before any btndef the mask is 0: button 0 cannot be hit.
  Lines("btn 0,10,10,10,10,0,0");
  ClickAt(50, 12, 12);
  // The left click at 50 should already have ended the wait with 0. If it had not, this click
  // would end it with -1 and the test would fail rather than hang.
  backend_.RightClick(100);
  EXPECT_EQ(Wait(), 0);
  Lines("btndef \"\"\nbtn 0,10,10,10,10,0,0\nbtn 5,30,10,10,10,0,0\nbtn 6,30,30,10,10,0,0");
  const HitCase cases[] = {{12, 12, 0}, {32, 12, 0}, {32, 32, 6}};
  Exec("maskbtn 5");
  for (const HitCase& c : cases) {
    StartClock();
    backend_.Forget();
    ClickAt(50, c.x, c.y);
    EXPECT_EQ(Wait(), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(ButtonWaitTest, ASourcePositionNamingNoSpriteOrChoiceMakesAnInertButton) {
  Lines("btndef \"\"\nbtn 1,10,10,10,10,0,-2000\nbtn 2,30,10,10,10,-21,0\nbtn 3,10,30,10,10,0,-1999");
  // A srcY of -1999 names sprite 999 as an extended button, that is -1000 - srcY, so -2000 would
  // be sprite 1000, a number that spbtn refuses as well. Plain sprite buttons use -1 - srcY, which
  // makes -1000 the last of them. The inert buttons keep their slots but are not hit.
  EXPECT_EQ(ButtonTable.slots[0].kind, ButtonKind::Inert);
  EXPECT_EQ(ButtonTable.slots[1].kind, ButtonKind::Inert);
  EXPECT_EQ(ButtonTable.slots[2].kind, ButtonKind::Extended);
  EXPECT_EQ(ButtonTable.slots[2].target, 999);
  ClickAt(50, 12, 12);
  EXPECT_EQ(Wait(), 0);
  StartClock();
  backend_.Forget();
  ClickAt(50, 32, 12);
  EXPECT_EQ(Wait(), 0);
}

// ---- results of the events -----------------------------------------------------------

struct EventCase {
  const char* name;
  const char* setup;  // button commands run before the wait
  void (*input)(ButtonWaitTest&);
  int32_t expected;
  int32_t elapsedAfter;  // getbtntimer afterwards (0 when the event leaves it)
};

// A left click gives the button's number, or 0 beside the buttons; a right click gives -1, a
// time-out -2 and the pointer area -4. The lambdas capture nothing, as they must to convert to the
// plain function pointer in EventCase.
const EventCase kEventCases[] = {
    {"no buttons: a left click is 0", "", [](ButtonWaitTest& t) { t.ClickAt(40, 50, 40); }, 0, 40},
    {"a right click is -1", "btn 1,10,10,10,10,0,0", [](ButtonWaitTest& t) { t.RightClick(30); }, -1, 30},
    {"btntime 100 before a click", "btntime 100", [](ButtonWaitTest& t) { t.ClickAt(150, 12, 12); }, -2, 100},
    {"a click before btntime 100", "btn 1,10,10,10,10,0,0\nbtntime 100", [](ButtonWaitTest& t) { t.ClickAt(60, 12, 12); },
     1, 60},
    {"btntime 0 ends at once", "btntime 0", [](ButtonWaitTest&) {}, -2, 0},
    {"btntimer is btntime", "btntimer 30", [](ButtonWaitTest&) {}, -2, 30},
    {"btntime2 without a voice times out as btntime", "btntime2 40", [](ButtonWaitTest&) {}, -2, 40},
    {"btnarea 20: the pointer above y 20", "btnarea 20", [](ButtonWaitTest& t) { t.Move(30, 5, 19); }, -4, 30},
    {"btnarea -20: the pointer below y 20", "btnarea -20",
     [](ButtonWaitTest& t) {
       // Row 20 itself does not count as below, so this first move must not end the wait; an
       // elapsed time near 20 instead of 30 would show that it did.
       t.Move(20, 5, 20);
       t.Move(30, 5, 21);
     },
     -4, 30},
    {"getmouseover 1,9: resting on 3", "btn 3,10,10,10,10,0,0\ngetmouseover 1,9", [](ButtonWaitTest& t) { t.Move(30, 12, 12); },
     3, 0},
    {"getmouseover 1,9: not on 12", "btn 12,10,10,10,10,0,0\ngetmouseover 1,9\nbtntime 100",
     [](ButtonWaitTest& t) { t.Move(30, 12, 12); }, -2, 100},
    {"btndown: the press ends it", "btn 1,10,10,10,10,0,0\nbtndown 1",
     [](ButtonWaitTest& t) {
       t.Move(20, 12, 12);
       t.backend().At(40, [] { test::ScriptedBackend::Post(platform::WM_LBUTTONDOWN, 0, platform::MakeLParam(12, 12)); });
     },
     1, 40},
    {"btn0down: a press on a button waits for its release", "btn 1,10,10,10,10,0,0\nbtn0down",
     [](ButtonWaitTest& t) {
       // The pointer is brought onto the button before the press. The press at 40 must not end the
       // wait, which the expected time of 70, that of the release, makes visible.
       t.Move(20, 12, 12);
       t.backend().At(40, [] { test::ScriptedBackend::Post(platform::WM_LBUTTONDOWN, 0, platform::MakeLParam(12, 12)); });
       t.backend().At(70, [] { test::ScriptedBackend::Post(platform::WM_LBUTTONUP, 0, platform::MakeLParam(12, 12)); });
     },
     1, 70},
    {"btn0down: a press outside ends it with 0", "btn 1,10,10,10,10,0,0\nbtn0down",
     [](ButtonWaitTest& t) {
       t.Move(20, 40, 40);
       t.backend().At(40, [] { test::ScriptedBackend::Post(platform::WM_LBUTTONDOWN, 0, platform::MakeLParam(40, 40)); });
     },
     0, 40},
};

TEST_F(ButtonWaitTest, EveryEventEndsWithItsCode) {
  for (const EventCase& c : kEventCases) {
    SCOPED_TRACE(c.name);
    ResetButtons();
    Lines(std::string("btndef \"\"\n") + c.setup);
    StartClock();
    backend_.Forget();
    c.input(*this);
    EXPECT_EQ(Wait(), c.expected);
    // Input is read between sleeps of 5 ms.
    EXPECT_GE(ButtonWaitOptions.elapsed, c.elapsedAfter);
    // The allowance is one sleep of 5 ms plus 1. Where an event leaves the time alone, the value
    // is still the one that ResetButtons put there.
    EXPECT_LE(ButtonWaitOptions.elapsed, c.elapsedAfter + 6);
  }
}

struct KeyCase {
  const char* option;  // the switch's command; "" none
  uint32_t vk;
  int32_t expected;  // with the switch
};

const KeyCase kKeyCases[] = {
    {"getpage", platform::VK_PRIOR, -12},  {"getpage", platform::VK_NEXT, -13},
    {"getpageup", platform::VK_PRIOR, -12}, {"getinsert", platform::VK_INSERT, -50},
    {"getzxc", 'Z', -51},                   {"getzxc", 'X', -52},
    {"getzxc", 'C', -53},                   {"getenter", platform::VK_RETURN, -19},
    {"gettab", platform::VK_TAB, -20},      {"getfunction", platform::VK_F1, -21},
    {"getfunction", platform::VK_F12, -32}, {"getcursor", platform::VK_UP, -40},
    {"getcursor", platform::VK_RIGHT, -41}, {"getcursor", platform::VK_DOWN, -42},
    {"getcursor", platform::VK_LEFT, -43},
};

// Without its switch a key is nothing to the wait, which then times out.
TEST_F(ButtonWaitTest, EachSpecialKeyWithAndWithoutItsSwitch) {
  for (const KeyCase& c : kKeyCases) {
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(c.option) + (on ? " on" : " off") + " vk " + std::to_string(c.vk));
      ResetButtons();
      // The time-out ends the rounds without a switch, with -2. The key comes at 50, long before
      // it, so a key that did count would be noticed.
      Lines(std::string("btndef \"\"\nbtntime 300") + (on ? std::string("\n") + c.option : std::string()));
      StartClock();
      backend_.Forget();
      Key(50, c.vk);
      EXPECT_EQ(Wait(), on ? c.expected : -2);
      // Keys do not count as the wait's duration.
      if (on) {
        EXPECT_EQ(ButtonWaitOptions.elapsed, 0);
      }
    }
  }
}

TEST_F(ButtonWaitTest, PageDownIsNotReportedByGetpageupAlone) {
  Lines("btndef \"\"\nbtntime 200\ngetpageup");
  Key(50, platform::VK_NEXT);
  EXPECT_EQ(Wait(), -2);
}

TEST_F(ButtonWaitTest, EnterHeldAsTheWaitBeginsCountsOnlyAfterItsRelease) {
  Lines("btndef \"\"\ngetenter");
  backend_.KeyDown(0, platform::VK_RETURN);
  backend_.KeyUp(200, platform::VK_RETURN);
  backend_.KeyDown(300, platform::VK_RETURN);
  backend_.KeyUp(310, platform::VK_RETURN);
  EXPECT_EQ(Wait(), -19);
  // Both presses would give the same -19. Only the time tells that the first one, still held from
  // before, was passed over.
  EXPECT_GE(backend_.Elapsed(), 300u);
}

TEST_F(ButtonWaitTest, EscapeAndSpaceWithUseescspc) {
  Lines("btndef \"\"\nbtn 1,10,10,10,10,0,0");
  ButtonWaitOptions.escSpace = 1;
  Key(50, platform::VK_ESCAPE);
  EXPECT_EQ(Wait(), -10);

  StartClock();
  backend_.Forget();
  Key(50, platform::VK_SPACE, ' ');
  EXPECT_EQ(Wait(), -11);

  // spclclk: Space is the click of the window procedure again.
  Exec("spclclk");
  StartClock();
  backend_.Forget();
  Move(20, 12, 12);
  Key(50, platform::VK_SPACE, ' ');
  EXPECT_EQ(Wait(), 1);

  // escoutcursor: Esc over a lit button sends the pointer away (which puts
  // the button out); Esc again returns -10.
  Exec("escoutcursor 40,40");
  StartClock();
  backend_.Forget();
  Move(20, 12, 12);
  Key(50, platform::VK_ESCAPE);
  Key(200, platform::VK_ESCAPE);
  EXPECT_EQ(Wait(), -10);
  // The result alone would also fit a wait that ended on the first Esc at 50; the time shows that
  // it took the second.
  EXPECT_GE(backend_.Elapsed(), 200u);
  EXPECT_EQ(engine_.inputX, 40);
  EXPECT_EQ(engine_.inputY, 40);
}

TEST_F(ButtonWaitTest, TheWheelWithAndWithoutUsewheel) {
  struct {
    int notches;
    int32_t wheel, expected;
  } cases[] = {{1, 1, -2}, {-1, 1, -3}, {1, 0, -2}, {-1, 0, -2}};
  for (const auto& c : cases) {
    ResetButtons();
    Lines("btndef \"\"\nbtntime 200");
    ButtonWaitOptions.wheelInput = c.wheel;
    StartClock();
    backend_.Forget();
    backend_.Wheel(50, c.notches);
    const int32_t result = Wait();
    // Without usewheel the turn is nothing and the time-out is -2.
    EXPECT_EQ(result, c.expected) << c.notches << " " << c.wheel;
    // With -2 standing for both a turn upwards and a time-out, the time tells them apart: 50 to 56
    // ms for the wheel, 197 to 203 for the time-out.
    EXPECT_NEAR(ButtonWaitOptions.elapsed, c.wheel ? 53 : 200, 3);
  }
  // With usewheel a time-out is -5.
  ResetButtons();
  Lines("btndef \"\"\nbtntime 30");
  ButtonWaitOptions.wheelInput = 1;
  StartClock();
  backend_.Forget();
  EXPECT_EQ(Wait(), -5);
}

TEST_F(ButtonWaitTest, SkipAndAutoModeChangesWithGetskipoff) {
  Lines("btndef \"\"\ngetskipoff");
  backend_.At(50, [] { autoMode = 1; });
  EXPECT_EQ(Wait(), -61);
  // btnwait ends skip mode as it begins: that is already a change.
  skipMode = 1;
  autoMode = 0;
  StartClock();
  backend_.Forget();
  EXPECT_EQ(Wait(), -60);
}

TEST_F(ButtonWaitTest, TextbtnwaitEndsInAutoModeAndWhileSkipping) {
  struct {
    int32_t autoWait, timeout;
    int32_t expected;
    uint32_t endMin, endMax;
  } cases[] = {{300, 500, 0, 300, 310}, {800, 500, -2, 500, 510}};
  // Whichever comes first ends the wait: the auto mode's 300 ms before the time-out of 500 give 0,
  // while with 800 the time-out wins and gives -2.
  for (const auto& c : cases) {
    ResetButtons();
    Lines("btndef \"\"\nbtntime2 " + std::to_string(c.timeout));
    autoModeWait = c.autoWait;
    autoMode = 1;
    StartClock();
    backend_.Forget();
    EXPECT_EQ(Wait("textbtnwait %0"), c.expected) << c.autoWait;
    EXPECT_GE(backend_.Elapsed(), c.endMin);
    EXPECT_LE(backend_.Elapsed(), c.endMax);
    // textbtnwait keeps auto mode; btnwait would have kept it too.
    EXPECT_EQ(autoMode, 1);
  }
  ResetButtons();
  Lines("btndef \"\"");
  skipMode = 1;
  StartClock();
  EXPECT_EQ(Wait("textbtnwait %0"), 0);
  EXPECT_EQ(skipMode, 1);
  EXPECT_LE(backend_.Elapsed(), 2u);
}

TEST_F(ButtonWaitTest, TheGlobalDataIsWrittenAfterASecondAndAtATimeOut) {
  Lines("btndef \"\"\nbtn 1,10,10,10,10,0,0");
  ClickAt(900, 12, 12);
  EXPECT_EQ(Wait(), 1);
  EXPECT_EQ(globalDataWrites, 0);
  StartClock();
  backend_.Forget();
  ClickAt(1100, 12, 12);
  EXPECT_EQ(Wait(), 1);
  EXPECT_EQ(globalDataWrites, 1);
  Exec("btntime 1500");
  StartClock();
  backend_.Forget();
  EXPECT_EQ(Wait(), -2);
  // The count runs on through the test. This wait adds two to the 1 before it: one for having
  // lasted over a second and one for the time-out itself.
  EXPECT_EQ(globalDataWrites, 3);
}

// ---- lighting ------------------------------------------------------------------------

TEST_F(ButtonWaitTest, AnImageButtonLightsFromTheButtonImageAndGoesOutFromTheScreen) {
  test::Make24(ButtonSurface, 20, 10, Bgr{0, 0, 0});
  // The button's source starts at x 10 and so takes this red half. If the source position were
  // ignored, the button would light up in the black of the left half.
  ButtonSurface.FillSurfaceRect(10, 0, 20, 10, RgbToGdi(kRed));
  Lines("btndef clear\nbtn 1,10,10,10,10,10,0");
  Move(20, 12, 12);
  // A right click ends the wait without moving the pointer, so the button is still lit when the
  // window is read.
  backend_.RightClick(50);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(10, 10), kRed);
  EXPECT_EQ(Probe(19, 19), kRed);
  EXPECT_EQ(Probe(20, 19), kBlack);

  StartClock();
  backend_.Forget();
  Move(20, 12, 12);
  Move(40, 30, 30);
  backend_.RightClick(60);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(10, 10), kBlack);
  EXPECT_EQ(Probe(19, 19), kBlack);
}

// The image may be smaller than the button: the copy takes what there is.
TEST_F(ButtonWaitTest, TheLightingCopyStaysInsideTheButtonImage) {
  test::Make24(ButtonSurface, 4, 4, Bgr{0, 0, 0});
  ButtonSurface.FillSurfaceRect(0, 0, 4, 4, RgbToGdi(kGreen));
  Lines("btndef clear\nbtn 1,60,40,30,30,2,2");
  Move(20, 61, 41);
  backend_.RightClick(50);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(61, 41), kGreen);
  // From (2, 2) the 4x4 image has only 2x2 pixels left to give. They land on (60, 40) to (61, 41),
  // and the rest of the 30x30 button keeps the screen's black.
  EXPECT_EQ(Probe(62, 42), kBlack);
}

TEST_F(ButtonWaitTest, ASpriteButtonShowsCellOneWhileLit) {
  MakeSprite(3, 20, 20, {kGreen, kBlue});
  // Set to the lit cell beforehand, so the green found after the first wait proves that the wait
  // itself went back to cell 0.
  SpriteTable.surface[3].cell = 1;
  Lines("btndef \"\"\nspbtn 3,5");
  EXPECT_EQ(ButtonTable.count, 1);
  EXPECT_EQ(ButtonTable.slots[0].right, 27);
  // The wait starts with every sprite button at cell 0.
  backend_.RightClick(30);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(21, 21), kGreen);
  StartClock();
  backend_.Forget();
  Move(20, 21, 21);
  backend_.RightClick(50);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(21, 21), kBlue);
  EXPECT_EQ(SpriteTable.surface[3].cell, 1);
}

TEST_F(ButtonWaitTest, TransbtnHitsOnlyOpaquePixelsOfTheCellAsItIsNow) {
  // Cell 0 red with a transparent (keyed) left half: mode 0 takes the key
  // from the top-left pixel.
  MakeSprite(4, 10, 10, {kRed, kBlue});
  Surface& s = SpriteTable.surface[4];
  s.FillSurfaceRect(0, 0, 4, 8, RgbToGdi(kGreen));
  s.transMode = 0;
  Lines("btndef \"\"\nspbtn 4,9\ntransbtn");
  // The sprite stands at x 10. A click at 11 falls on its pixel 1, which is green like the key,
  // and a click at 15 on pixel 5, which is red and opaque.
  const HitCase cases[] = {{11, 11, 0}, {15, 11, 9}};
  for (const HitCase& c : cases) {
    StartClock();
    backend_.Forget();
    ClickAt(50, c.x, c.y);
    EXPECT_EQ(Wait(), c.expected) << c.x;
  }
  // The sprite shrank after the definition: beyond its cell nothing is hit,
  // and the next cell's pixels are never read.
  s.ResetSurface();
  s.CreateSurface(12, 8, 24);
  s.FillSurfaceRect(0, 0, 12, 8, RgbToGdi(kRed));
  s.FillSurfaceRect(0, 0, 1, 1, RgbToGdi(kGreen));
  s.cellCount = 2;
  s.transMode = 0;
  StartClock();
  backend_.Forget();
  // The button still reaches to x 17 from the old width of 8, but the cells are now 12 / 2 = 6
  // wide. The click falls on pixel 7, past cell 0 and inside cell 1, whose red is opaque: a lookup
  // in the whole surface would wrongly report 9.
  ClickAt(50, 17, 11);
  EXPECT_EQ(Wait(), 0);
}

// ---- the keyboard --------------------------------------------------------------------

TEST_F(ButtonWaitTest, TheArrowsMoveThePointerAcrossImageSpriteAndTextButtons) {
  MakeSprite(5, 30, 10, {kGreen, kBlue});
  Lines("btndef \"\"\nbtn 1,10,10,8,8,0,0\nspbtn 5,2");
  AddTextButton(3, 12, 40, 14);
  // The arrows go through the slots in order, then the text buttons, and wrap at both ends. With
  // no button lit, down starts at the first and up at the last. Right, right, left thus visits 1,
  // 2 and 1 again.
  struct {
    const char* name;
    std::vector<uint32_t> keys;
    int32_t expected;
  } cases[] = {
      {"down: the first slot", {platform::VK_DOWN}, 1},
      {"down down: the sprite", {platform::VK_DOWN, platform::VK_DOWN}, 2},
      {"down down down: the text button", {platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN}, 3},
      {"round again", {platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN}, 1},
      {"up: the last, the text button", {platform::VK_UP}, 3},
      {"up up: back to the sprite", {platform::VK_UP, platform::VK_UP}, 2},
      {"right and left as down and up", {platform::VK_RIGHT, platform::VK_RIGHT, platform::VK_LEFT}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClock();
    backend_.Forget();
    uint32_t at = 50;
    for (uint32_t vk : c.keys) {
      Key(at, vk);
      at += 200;
    }
    // Enter clicks the button under the pointer, so the result tells where the arrows led. The
    // keys are 200 ms apart, more than the 125 ms between the steps of a held arrow.
    Key(at, platform::VK_RETURN, '\r');
    EXPECT_EQ(Wait(), c.expected);
  }
}

TEST_F(ButtonWaitTest, AHeldArrowMovesOnceEvery125Ms) {
  Lines("btndef \"\"\nbtn 1,10,10,8,8,0,0\nbtn 2,30,10,8,8,0,0\nbtn 3,10,30,8,8,0,0");
  // The key is down from 50 to 220. The first step comes with the press, the second 125 ms later
  // at about 175, and a third at about 300 would come after the release. Two steps lead to button
  // 2.
  backend_.KeyDown(50, platform::VK_DOWN);
  backend_.KeyUp(220, platform::VK_DOWN);
  Key(300, platform::VK_RETURN, '\r');
  EXPECT_EQ(Wait(), 2);
}

TEST_F(ButtonWaitTest, TheWarpedPointerStaysInsideTheWindow) {
  Lines("btndef \"\"\nbtn 1,10,10,8,8,0,0\nescoutcursor 5000,-20");
  ButtonWaitOptions.escSpace = 1;
  Move(20, 12, 12);
  Key(50, platform::VK_ESCAPE);
  Key(200, platform::VK_ESCAPE);
  EXPECT_EQ(Wait(), -10);
  EXPECT_EQ(engine_.inputX, kW - 1);
  EXPECT_EQ(engine_.inputY, 0);
}

// ---- the commands --------------------------------------------------------------------

TEST_F(ButtonWaitTest, BtnwaitDropsTheButtonsAfterAButtonBtnwait2KeepsThem) {
  Lines("btndef \"\"\nbtn 3,10,10,10,10,0,0");
  ClickAt(50, 12, 12);
  EXPECT_EQ(Wait("btnwait2 %0"), 3);
  EXPECT_EQ(ButtonTable.count, 1);
  StartClock();
  backend_.Forget();
  ClickAt(50, 12, 12);
  EXPECT_EQ(Wait("btnwait %0"), 3);
  EXPECT_EQ(ButtonTable.count, 0);
  StartClock();
  backend_.Forget();
  ClickAt(50, 12, 12);
  EXPECT_EQ(Wait("btnwait %0"), 0);
}

TEST_F(ButtonWaitTest, DefiningCommandsAndWhatTheyLeaveInTheTable) {
  MakeSprite(3, 20, 22, {kGreen});
  MakeSprite(4, 40, 10, {kGreen, kBlue});
  // Sprite 3 has one cell, sprite 4 has two and sprite 7 does not exist. The cellcheck commands
  // want a second cell. spbtn2 defines a button even without a sprite, 0 wide, and replaces one
  // that has the same number. delbtn keeps the slot but moves it away to x 999. btncancel keeps
  // only the button with the given number, so 9 empties the table, while a negative number changes
  // nothing.
  struct {
    const char* lines;
    int32_t count;
    int32_t firstNumber, firstX, firstWidth;
  } cases[] = {
      {"spbtn 7,1", 0, 0, 0, 0},
      {"existspbtn 3,1", 1, 1, 20, 8},
      {"cellcheckspbtn 3,1", 0, 0, 0, 0},
      {"cellcheckspbtn 4,1", 1, 1, 40, 8},
      {"spbtn2 7,1", 1, 1, 0, 0},
      {"btn 1,1,1,1,1,0,0\nspbtn2 4,1", 1, 1, 40, 8},
      {"exbtn 7,1,\"s0\"", 0, 0, 0, 0},
      {"exbtn 4,6,\"s0\"", 1, 6, 40, 8},
      {"cellcheckexbtn 3,1,\"s0\"", 0, 0, 0, 0},
      {"btn 2,5,5,5,5,0,0\ndelbtn 2", 1, 2, 999, 5},
      {"btn 1,5,5,5,5,0,0\nbtn 2,5,5,5,5,0,0\nbtncancel 1", 1, 1, 5, 5},
      {"btn 1,5,5,5,5,0,0\nbtncancel 9", 0, 0, 0, 0},
      {"btn 1,5,5,5,5,0,0\nbtncancel -3", 1, 1, 5, 5},
      {"spbtn 1000,1\nspbtn -1,1", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Lines(std::string("btndef \"\"\n") + c.lines);
    ASSERT_EQ(ButtonTable.count, c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(ButtonTable.slots[0].number, c.firstNumber);
    EXPECT_EQ(ButtonTable.slots[0].x, c.firstX);
    EXPECT_EQ(ButtonTable.slots[0].width, c.firstWidth);
  }
  // A skipped exbtn still read its string: the next line runs.
  Lines("btndef \"\"\nexbtn 7,1,\"s0\"\nbtn 9,1,1,1,1,0,0");
  EXPECT_EQ(ButtonTable.count, 1);
}

TEST_F(ButtonWaitTest, AButtonOnSprite999IsASpriteButton) {
  MakeSprite(999, 10, 10, {kGreen, kBlue});
  Lines("btndef \"\"\nspbtn 999,4");
  EXPECT_EQ(ButtonTable.slots[0].srcY, -1000);
  EXPECT_EQ(ButtonTable.slots[0].kind, ButtonKind::Sprite);
  EXPECT_EQ(ButtonTable.slots[0].target, 999);
  Move(20, 11, 11);
  RightClick(50);
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(Probe(11, 11), kBlue);
}

TEST_F(ButtonWaitTest, BtndefResetsTheOptionsButKeepsThePlayersOwn) {
  Lines("maskbtn 9\nbtntime2 5\nbtnarea 3\nbtndown 1\ngetmouseover 1,2\nescoutcursor 1,1\nspclclk\ngetpage\n"
        "getpageup\ngetinsert\ngetzxc\ngetenter\ngettab\ngetfunction\ngetcursor\ngetskipoff\ntransbtn");
  ButtonWaitOptions.escSpace = ButtonWaitOptions.wheelInput = ButtonWaitOptions.keepTextWindow = 1;
  EXPECT_EQ(ButtonWaitOptions.time2Mode, 1);
  Exec("btndef clear");
  // Built from a fresh object in the same two steps: what btndef resets, then the settings that
  // have to survive it, among them the mode set by btntime2 and the position of escoutcursor.
  ButtonWaitOptionsT expected;
  expected.ResetByBtndef();
  expected.time2Mode = 1;
  expected.escOutCursor1 = expected.escOutCursor2 = 1;
  expected.escSpace = expected.wheelInput = expected.keepTextWindow = 1;
  const ButtonWaitOptionsT& o = ButtonWaitOptions;
  // Compares the whole object at once, so an option added to ButtonWaitOptionsT is checked here
  // without a line of its own. Any padding in it would be compared as well.
  EXPECT_EQ(std::memcmp(&o, &expected, sizeof o), 0);
  EXPECT_EQ(ButtonState.textButtonsEnabled, 1);
}

TEST_F(ButtonWaitTest, TextButtonCommands) {
  Exec("btndef \"\"");
  AddTextButton(9);
  AddTextButton(4, 40, 60);
  TextButtonTable.buttons[1].label = "cd";
  Lines("gettextbtnstr $1,4\ngettextbtnstr $2,5\ntextexbtn 9,\" \"\ntextbtnstart 30");
  EXPECT_EQ(ReadStrVariable(1).view(), "cd");
  EXPECT_EQ(ReadStrVariable(2).view(), "");
  EXPECT_EQ(TextButtonTable.buttons[0].exString, " ");
  EXPECT_EQ(textButtonStart, 30);
  // ResetButtons does not cover this global, so the test puts it back itself.
  textButtonStart = 1;
  // textbtnoff takes them out of the wait.
  Exec("textbtnoff");
  ClickAt(50, 20, 20);
  EXPECT_EQ(Wait(), 0);
  // btndef switches the text buttons on again without emptying their table, so the same click that
  // gave 0 after textbtnoff now finds button 9.
  Exec("btndef clear");
  StartClock();
  backend_.Forget();
  ClickAt(50, 20, 20);
  EXPECT_EQ(Wait("textbtnwait %0"), 9);
  EXPECT_EQ(ButtonState.lastTextButton, 0);
  // A value that is not the expected one, so that the 0 below must have been written by tbtnwait.
  NumVariables[0] = 5;
  Exec("tbtnwait %0");
  EXPECT_EQ(NumVariables[0], 0);
  EXPECT_EQ(TextButtonTable.count, 0);
}

TEST_F(ButtonWaitTest, AWrappedTextButtonIsHitOnBothLines) {
  Exec("btndef \"\"");
  TextWindowSettings.x = 4;
  TextWindowSettings.charAdvance = 10;
  TextWindowSettings.charsPerLine = 5;  // the text area ends at x 54
  TextWindowSettings.lineAdvance = 10;
  // The end, 23, is smaller than the start, 40, so the button runs on into the next line. It is
  // hit at x 41..53 and y 3..11, up to the text area's end, and then at x 5..22 and y 13..21. Row
  // 12, between the two lines, belongs to neither.
  AddTextButton(8, 40, 23, 2);
  const HitCase cases[] = {{41, 3, 8}, {53, 11, 8}, {54, 3, 0}, {39, 3, 0}, {5, 13, 8}, {22, 21, 8}, {23, 13, 0},
                           {5, 12, 0}};
  for (const HitCase& c : cases) {
    StartClock();
    backend_.Forget();
    ClickAt(50, c.x, c.y);
    EXPECT_EQ(Wait(), c.expected) << c.x << "," << c.y;
  }
  TextWindowSettings = TextWindowSettingsT{};
}

TEST_F(ButtonWaitTest, EveryCommandsErrors) {
  struct {
    const char* line;
    const char* title;
    const char* message;
  } cases[] = {
      {"btnwait 0", "構文エラー", "btnwaitの第一引数は数字変数です。"},
      {"btnwait2 $0", "構文エラー", "btnwaitの第一引数は数字変数です。"},
      {"textbtnwait x", "構文エラー", "textbtnwaitの第一引数は数字変数です。"},
      {"tbtnwait 1", "構文エラー", "tbtnwaitの第一引数は数字変数です。"},
      {"getbtntimer $1", "構文エラー", "getbtntimerの第一引数は数字変数です。"},
      {"gettextbtnstr %1,1", "構文エラー", "gettextbtnstrの第１引数は文字変数です。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const test::RecordedBox box = MainError(c.line);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
    OpenMainWindow();
  }
}

TEST_F(ButtonWaitTest, The512thDefinitionOverflows) {
  Exec("btndef \"\"");
  // Each btn takes a slot of its own even though all carry the number 1, so the table fills up;
  // spbtn2 would have replaced the earlier one. 511 definitions fit and the next one is the error.
  for (int i = 0; i < 511; ++i) Exec("btn 1,0,0,1,1,0,0");
  EXPECT_EQ(ButtonTable.count, 511);
  for (const char* line : {"btn 1,0,0,1,1,0,0", "btn 1,0,0,1,1,0,0"}) {
    const test::RecordedBox box = test::ExpectFatal(scope_, [&] { Exec(line); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "ボタン定義がオーバーフローしました。btndef命令は適切に使われていますか？");
    OpenMainWindow();
  }
  // The overflowing command was run twice, and even so the count must not pass the table's size,
  // since code that walks the slots up to count would run off the array.
  EXPECT_LE(ButtonTable.count, ButtonTableT::kCapacity);
}

}  // namespace
}  // namespace velm
