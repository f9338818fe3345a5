#include "core/main_window.h"

#include "core/engine.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "commands/commands.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/instance_lock.h"
#include "plugins/plugins.h"
#include "save/save.h"
#include "sound/sound.h"

namespace velm {

ClickFlagsT ClickFlags;

namespace {

using namespace platform;

LResult OnClose(WindowHandle window) {
  KillTimer(window, kMainTimerId);
  int answer = MessageBox(window, SJ("終了しますか？"), SJ("終了確認"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) {
    SetTimer(window, kMainTimerId, kMainTimerPeriodMs);
    return 0;
  }
  quitting = 1;
  FinalizeLayerPlugins();
  autoMode = 0;
  skipMode = 0;
  // TODO: AutoClick.on := 0 once auto-click exists.
  ReleaseInstanceLock();
  ReleaseGameController();
  CloseMovies();
  DestroyWindow(window);
  return 1;
}

[[noreturn]] void OnDestroy() {
  FinalizeSoundModule();
  CloseMovies();
  CloseCsvFile();
  ShutdownDirectSound();
  SaveGlobalData();
  // TODO: destroy the window menu once it exists.
  cdFadeOutTime = 0;
  bgmFadeOutTime = 0;
  StopAllSound(true);
  CloseWavePlayer();
  StopAllChannels();
  CloseCdDevice();
  // TODO: restore the display mode when in full screen.
  RemoveTempFolder();
  PostQuitMessage(0);
  Message m;
  while (PeekMessage(m, 0, 0, 0, true)) {
    if (m.message == WM_QUIT) break;
  }
  ExitProcess(fatalErrorRaised ? 1 : 0);
}

}  // namespace

LResult MainWndProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (enginePtr) enginePtr->lastMessage = int32_t(message);
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
    case WM_PAINT:
      BeginPaint(window);
      // TODO: a synchronously playing movie owns the window: end painting without drawing.
      PaintBackBuffer(GetWindowPicture(window));
      EndPaint(window);
      return 0;
    case WM_CLOSE:
      return OnClose(window);
    default:
      // TODO: the window menu's commands, input state, keys, the 30 ms timer jobs.
      return 0;
  }
}

// TODO: build the window menu IDR_MENU with the UI kit.
void LoadMainMenu(Engine& engine) {}

}  // namespace velm
