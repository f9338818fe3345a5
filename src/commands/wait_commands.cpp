// Waiting for a click or for time outside the story text, the click
// position and the script's timer, the automatic click, auto mode and the
// click sounds.
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/sprites.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/waits.h"

namespace velm {
namespace {

int32_t NumTarget(const char* utf8Message) { return ReadVariableTarget('%', "構文エラー", utf8Message); }

void StoreClamped(int32_t number, int32_t value) {
  WriteNumVariable(number, value);
  ClampVariables();
}

// What a wait may have left: a reset chosen in the system menu is carried
// out now, a loaded game has done its work.
void CommonTail() {
  if (resetPending) ResetEngine();
  if (gameLoaded) gameLoaded = 0;
}

// The right-click menu stays shut for the command's own wait.
void WaitClickWithoutMenu() {
  const int32_t mode = rightClickMode;
  rightClickMode = -2;
  WaitClick();
  rightClickMode = mode;
}

void Click() {
  WaitClickWithoutMenu();
  CommonTail();
}

// Only a click ends it: 1 for the left button, 0 for the right.
void LrClick() {
  ClickFlags = ClickFlagsT{};
  for (;;) {
    if (DoEventsIdle()) {
      if (ClickFlags.left) {
        retValue = 1;
        break;
      }
      if (ClickFlags.right) {
        retValue = 0;
        break;
      }
    }
    AnimateSprites();
  }
  ClickFlags = ClickFlagsT{};
  CommonTail();
}

void ClickClear() { ClickPosition = ClickPositionT{}; }

// The targets are read before the wait: a reset behind it moves the cursor.
void ClickPos() {
  const int32_t x = NumTarget("clickposの第一引数は数字変数です。");
  ExpectComma();
  const int32_t y = NumTarget("clickposの第ニ引数は数字変数です。");
  WaitClickWithoutMenu();
  CommonTail();
  WriteNumVariable(x, ClickPosition.x);
  WriteNumVariable(y, ClickPosition.y);
  ClampVariables();
}

// The window menu goes to the click-wait mode even for 0, which leaves the
// automatic click off.
void AutoClickCommand() {
  const int32_t ms = EvalIntExpr();
  AutoClick.on = 1;
  if (enginePtr) platform::PostMessage(enginePtr->window, platform::WM_COMMAND, kMenuClickDef, 0);
  AutoClick.intervalMs = ms;
  if (ms == 0) AutoClick.on = 0;
}

void SkipOff() {
  skipMode = 0;
  autoMode = 0;
}

void IsSkip() {
  const int32_t v = NumTarget("isskipの引数は数字変数です。");
  StoreClamped(v, autoMode ? 2 : skipMode ? 1 : 0);
}

void ClickSkipPage() { clickSkipPageMode = 1; }

void ClickVoice() {
  std::string click, page;
  ReadStringExpr(click);
  ExpectComma();
  ReadStringExpr(page);
  TruncateSjis(click, ClickSoundsT::kLimit);
  TruncateSjis(page, ClickSoundsT::kLimit);
  ClickSounds.click = std::move(click);
  ClickSounds.page = std::move(page);
}

void Delay() { WaitMs(EvalIntExpr(), 1); }
void Wait() { WaitMs(EvalIntExpr(), 0); }

void ResetTimer() { ScriptTimer.startMs = platform::TimeGetTime(); }

// Time is measured from the start, so the clock's wrap never ends the wait
// early; a target already passed returns after the first message.
void WaitTimer() {
  const int32_t ms = EvalIntExpr();
  ScriptTimer.untilMs = ScriptTimer.startMs + uint32_t(ms);
  DoEventsSleep();
  while (int64_t(platform::TimeGetTime() - ScriptTimer.startMs) < ms) {
    DoEventsIdle();
    AnimateSprites();
  }
}

void GetTimer() {
  const int32_t v = NumTarget("gettimerの引数は数字変数です。");
  StoreClamped(v, int32_t(platform::TimeGetTime() - ScriptTimer.startMs));
}

void AutoMode() { autoModeDeclared = 1; }
void AutoModeTime() { autoModeWait = EvalIntExpr(); }

void AutoModeTime2() {
  const int32_t min = EvalIntExpr();
  ExpectComma();
  const int32_t ms = EvalIntExpr();
  ExpectComma();
  const int32_t max = EvalIntExpr();
  AutoSpeedRange.min = min;
  autoModeWait = ms;
  AutoSpeedRange.max = max;
}

constexpr CommandDef kCommands[] = {
    {"automode_time", CommandGroup::A, AutoModeTime},
    {"automode_time2", CommandGroup::A, AutoModeTime2},
    {"automode", CommandGroup::D, AutoMode},
    {"clickskippage", CommandGroup::D, ClickSkipPage},
    {"clickvoice", CommandGroup::D, ClickVoice},
    {"autoclick", CommandGroup::R, AutoClickCommand},
    {"click", CommandGroup::R, Click},
    {"clickclear", CommandGroup::R, ClickClear},
    {"clickpos", CommandGroup::R, ClickPos},
    {"delay", CommandGroup::R, Delay},
    {"gettimer", CommandGroup::R, GetTimer},
    {"isskip", CommandGroup::R, IsSkip},
    {"lrclick", CommandGroup::R, LrClick},
    {"resettimer", CommandGroup::R, ResetTimer},
    {"skipoff", CommandGroup::R, SkipOff},
    {"wait", CommandGroup::R, Wait},
    {"waittimer", CommandGroup::R, WaitTimer},
};

}  // namespace

extern const CommandFamily kWaitCommands{"wait", kCommands};

}  // namespace velm
