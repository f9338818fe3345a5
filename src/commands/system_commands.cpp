// The program, the window and the window menu: the version, the caption
// and size, other programs and documents, the script's own menu, and the
// window-menu commands done from the script as if the player chose them.
#include <string>

#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/menu_words.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "plugins/plugins.h"
#include "sound/sound.h"

namespace velm {
namespace {

// What `getversion` reports: version 2.82.
constexpr int32_t kEngineVersion = 282;
// What the program that `winexec` waits for posts to the main window.
constexpr uint32_t kProgramDone = platform::WM_USER + 10;
constexpr uint32_t kProgramEndsGame = platform::WM_USER + 20;
// Sleeps of the wait between two looks at the messages, and pumps around
// a posted menu command.
constexpr uint32_t kProgramPollMs = 10;
constexpr int kMenuPumps = 50;

platform::WindowHandle MainWindow() { return enginePtr ? enginePtr->window : 0; }

void GetVersion() {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != '%') ScriptError(SJ("構文エラー"), SJ("getversionの第一引数は数字変数です。"));
  ++scriptCursor;
  WriteNumVariable(EvalIntExpr(), kEngineVersion);
  ClampVariables();
}

void Caption() { platform::SetWindowText(MainWindow(), ReadStringArgument()); }

// No exit box: the window's destruction writes the global data and ends
// the program.
void End() {
  FinalizeLayerPlugins();
  if (enginePtr && platform::IsWindow(enginePtr->window)) platform::DestroyWindow(enginePtr->window);
}

// With a wait the command ends when the program posts WM_USER + 10, or
// when it ends: nothing here can post to our window, so its exit is its
// completion and the wait never hangs. WM_USER + 20 ends the game.
void WinExec() {
  const std::string line = ReadStringArgument();
  ExpectComma();
  const int32_t wait = EvalIntExpr();
  // The other program finds the audio devices free.
  StopCd();
  CloseCdDevice();
  StopWavePlayer();
  const int32_t pid = platform::StartProgram(platform::SplitCommandLine(line));
  if (wait == 0 || pid <= 0 || !enginePtr) return;
  for (;;) {
    if (DoEventsSleep()) {
      if (uint32_t(enginePtr->lastMessage) == kProgramDone) return;
      if (uint32_t(enginePtr->lastMessage) == kProgramEndsGame) {
        platform::DestroyWindow(enginePtr->window);
        return;
      }
    }
    if (platform::WaitForProgram(pid, kProgramPollMs)) return;
  }
}

// Opening a document is the job; a program is refused by the layer, and
// nothing is reported either way.
void Shell() { platform::OpenDocument(ReadStringArgument()); }

void VersionStr() {
  std::string text = ReadStringArgument();
  ExpectComma();
  std::string credit = ReadStringArgument();
  TruncateSjis(text, VersionInfoT::kLimit);
  TruncateSjis(credit, VersionInfoT::kLimit);
  VersionInfo.text = std::move(text);
  VersionInfo.credit = std::move(credit);
}

int32_t NumTarget(const char* utf8Message) { return ReadVariableTarget('%', "構文エラー", utf8Message); }

void GetWindowSize() {
  const int32_t width = NumTarget("getwindowsizeの第一引数は数字変数です。");
  WriteNumVariable(width, ScreenSize.width);
  ClampVariables();
  ExpectComma();
  const int32_t height = NumTarget("getwindowsizeの第ニ引数は数字変数です。");
  WriteNumVariable(height, ScreenSize.height);
  ClampVariables();
}

void IsFull() {
  const int32_t number = NumTarget("isfullの引数は数字変数です。");
  WriteNumVariable(number, enginePtr && enginePtr->fullScreen ? 1 : 0);
  ClampVariables();
}

// A full-screen display mode is left; the window's restore brings it back
// through the size handling of the window procedure.
void MinimizeWindow() {
  platform::MinimizeWindow(MainWindow());
  if (enginePtr && enginePtr->fullScreen) platform::RestoreDisplayMode();
}

void ResetMenu() { ResetScriptMenu(); }
void InsertMenu() { InsertCustomMenuItem(); }
void DeleteMenu() { DeleteScriptMenu(); }
void KillMenu() { KillMenuItem(EvalIntExpr()); }

// Pumps around the posted command, so the window procedure has normally
// handled it before the script goes on.
void PumpForMenu(bool idle) {
  for (int i = 0; i < kMenuPumps; ++i) {
    if (idle) {
      DoEventsIdle();
    } else {
      DoEventsSleep();
      platform::Sleep(1);
    }
  }
}

void DoMenuCommand(uint32_t id, bool idle = false) {
  PumpForMenu(idle);
  platform::PostMessage(MainWindow(), platform::WM_COMMAND, id, 0);
  PumpForMenu(idle);
}

void MenuEnd() { DoMenuCommand(kMenuEnd); }
void MenuFull() { DoMenuCommand(kMenuFull); }
void MenuWindow() { DoMenuCommand(kMenuWindow); }
void MenuClickPage() { DoMenuCommand(kMenuClickPage); }
void MenuClickDef() { DoMenuCommand(kMenuClickDef); }
void MenuAutoMode() { DoMenuCommand(kMenuAuto); }
void MenuCdOn() { DoMenuCommand(kMenuCdOn); }
void MenuCdOff() { DoMenuCommand(kMenuCdOff, true); }
void MenuDwavVol() { DoMenuCommand(kMenuVolume); }

constexpr CommandDef kCommands[] = {
    {"getversion", CommandGroup::A, GetVersion},
    {"caption", CommandGroup::A, Caption},
    {"end", CommandGroup::A, End},
    {"winexec", CommandGroup::A, WinExec},
    {"shell", CommandGroup::A, Shell},
    {"versionstr", CommandGroup::D, VersionStr},
    {"getwindowsize", CommandGroup::R, GetWindowSize},
    {"isfull", CommandGroup::R, IsFull},
    {"minimizewindow", CommandGroup::R, MinimizeWindow},
    {"resetmenu", CommandGroup::D, ResetMenu},
    {"insertmenu", CommandGroup::D, InsertMenu},
    {"deletemenu", CommandGroup::D, DeleteMenu},
    {"killmenu", CommandGroup::D, KillMenu},
    {"menu_end", CommandGroup::R, MenuEnd},
    {"menu_full", CommandGroup::R, MenuFull},
    {"menu_window", CommandGroup::R, MenuWindow},
    {"menu_click_page", CommandGroup::R, MenuClickPage},
    {"menu_click_def", CommandGroup::R, MenuClickDef},
    {"menu_automode", CommandGroup::R, MenuAutoMode},
    {"menu_cd_on", CommandGroup::R, MenuCdOn},
    {"menu_cd_off", CommandGroup::R, MenuCdOff},
    {"menu_dwavvol", CommandGroup::R, MenuDwavVol},
};

}  // namespace

extern const CommandFamily kSystemCommands{"system", kCommands};

}  // namespace velm
