/*
 * Drives the engine through successive runs: setup happens once, then a run is prepared and
 * interpreted until runEndRequested becomes 1, its global data is saved and its script freed
 * before the next begins. Within a run, ResetEngine goes before each InterpretLoop(0), so a return
 * without a run end starts the loaded script over at its start label. RunEngine wraps all of this
 * to report exceptions, and the three pumps share HandleOneMessage, differing only in when they
 * sleep.
 */
#include "core/run_loop.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "archive/archive.h"
#include "commands/commands.h"
#include "commands/sprite_commands.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/main_window.h"
#include "core/debug_window.h"
#include "core/menu_words.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/variables.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "plugins/plugins.h"
#include "save/save.h"
#include "sound/sound.h"
#include "text/text.h"

namespace velm {

int32_t runEndRequested = 0;
int32_t menuResetRequested = 0;
int32_t resetPending = 0;
int32_t gameStarted = 0;
int32_t gameLoaded = 0;
int32_t quitting = 0;
int32_t skipMode = 0;
int32_t autoMode = 0;
int32_t readSkipMode = 0;

namespace {

using namespace platform;

bool HandleOneMessage() {
  Message m;
  if (!PeekMessage(m, 0, 0, 0, true)) return false;
  // With no engine yet, the accelerator lookup gets window 0.
  WindowHandle main = enginePtr ? enginePtr->window : 0;
  // An accelerator's key message is still dispatched after its command.
  if (!TranslateAccelerator(main, m)) TranslateMessage(m);
  DispatchMessage(m);
  return true;
}

void InitialiseOnce(Engine& engine) {
  // COM and the timer period have no counterpart here: our clock always
  // counts single milliseconds.
  InitGameController();
  InitDirectSound();
  LoadSoundModule();
  FindCdVolumeControls();
  ReadConfigTxt();
  if (FileExists("trace.582")) debugMode = 1;
  runEndRequested = 0;
  ForgetCsvFile();
}

void PrepareRun(Engine& engine, bool afterDefineReset) {
  RestoreKinsokuDefaults();
  customMenuFlag = 0;
  debugLogToFile = 0;
  ReadSaveFolderSetting();
  ClearUserCommands();
  menuResetDone = 0;
  ForgetArrays();
  engine.cdTrack = -1;
  ArchiveRunDefaults();
  engine.midiFile[0] = '\0';
  engine.bgmFile[0] = '\0';
  ClearIntLimits();
  TextRunDefaults();
  labelCount = 0;
  ClickFlags = ClickFlagsT{};
  resetPending = 0;
  gameLoaded = 0;
  SaveRunDefaults();
  SpriteFontRunDefaults();
  SoundRunDefaults();
  readSkipMode = 1;
  SeedRandom(TimeGetTime());
  StopAllSound(true);
  InputRunDefaults();
  // The script's header can change ScreenSize and firstGlobalVariable, so steps that depend on
  // either must come after this.
  LoadScript();
  SetStandingImageCentres();
  GraphicsRunDefaults();
  CreateScreenSurfaces();
  ClearLocalVariables();
  LoadGlobalVariables();
  CreateTextColorLayer();
  ClearPluginTables();
  ResetEffectTable();
  ClearAliases();
  CheckDefaultFontMenuItem();
  if (afterDefineReset) ReattachWindowMenu();
  // The flag is still 1 from the run just ended; left so, the next run would end after its first
  // InterpretLoop(0).
  runEndRequested = 0;
  // Uses the candidates LoadScript noted, and must be done before script code can jump to a label.
  BuildLabelTable();
  InterpretLoop(1);
  // The flag was cleared at the top of this function, so nonzero means it was set during this
  // preparation.
  if (!customMenuFlag) FillFontMenu();
  LoadLogsAsRequested();
  LoadLookbackButtonImages();
  ApplyUserSettings();
  ShowWindow(engine.window, engine.showCmd);
  UpdateWindow(engine.window);
  platform::Sleep(500);
  SetTimer(engine.window, kMainTimerId, kMainTimerPeriodMs);
}

[[noreturn]] void RunEngineLoop(Engine& engine) {
  InitialiseOnce(engine);
  for (bool afterDefineReset = false;; afterDefineReset = true) {
    PrepareRun(engine, afterDefineReset);
    do {
      ResetEngine();
      platform::Sleep(5);
      InterpretLoop(0);
    } while (runEndRequested != 1);
    // The next run reads them back at its start.
    SaveGlobalData();
    FreeScript();
  }
}

}  // namespace

void RunEngine(Engine& engine) {
  KeepMemoryReserve();
  // Everything the engine does runs below here, the window procedure and
  // every modal loop included, so no exception ends the process unreported.
  // The tests' replaced exit is no std::exception and passes on.
  try {
    RunEngineLoop(engine);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to stand first.
    FatalOutOfMemory();
  } catch (const std::exception& e) {
    FatalException(e.what());
  }
}

void ResetEngine() {
  lineTagHandled = 0;
  CloseCsvFile();
  BuildArchiveDirectoryOnce();
  // Both fade times are zero while sound and CD are stopped, and get their values back only after
  // CloseCdDevice, so a reset does not change the settings.
  const int32_t cdFade = FadeTimes.cdFadeOut, bgmFade = FadeTimes.bgmFadeOut;
  FadeTimes.cdFadeOut = 0;
  FadeTimes.bgmFadeOut = 0;
  ForgetCsvFile();
  ClickCapture.armed = 0;
  SoundResetDefaults();
  StopAllSound(true);
  StartSoundThread();
  CloseCdDevice();
  FadeTimes.cdFadeOut = cdFade;
  FadeTimes.bgmFadeOut = bgmFade;
  SaveResetDefaults();
  Engine& engine = *enginePtr;
  engine.cdTrack = -1;
  engine.bgmFile[0] = '\0';
  engine.waveFile[0] = '\0';
  engine.midiFile[0] = '\0';
  InputResetDefaults();
  gameLoaded = 0;
  resetPending = 0;
  skipMode = 0;
  autoMode = 0;
  ResetEffectSpeed();
  TextResetState();
  TrapState.clickLabel[0] = '\0';
  TrapState.timerLabel[0] = '\0';
  GraphicsResetState();
  ClearLocalVariables();
  // Needs the label table PrepareRun built; without a start label this ends in a script error.
  JumpToLabel("start");
  // The jump moves only the cursor, so calls pending from before the reset are dropped here.
  CallStack.depth = 0;
}

int DoEventsSleep() {
  // The sleep comes even when messages wait: draining ten takes ten calls and at least 20 ms.
  platform::Sleep(2);
  return HandleOneMessage() ? 1 : 0;
}

int DoEventsIdle() {
  if (HandleOneMessage()) return 1;
  platform::Sleep(5);
  return 0;
}

int DoEventsOnce() { return HandleOneMessage() ? 1 : 0; }

}  // namespace velm
