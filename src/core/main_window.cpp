#include "core/main_window.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "commands/commands.h"
#include "core/debug_window.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/menu_words.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/display.h"
#include "platform/instance_lock.h"
#include "platform/menu.h"
#include "plugins/plugins.h"
#include "save/save.h"
#include "sound/sound.h"
#include "sound/sound_thread.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm {

ClickFlagsT ClickFlags;
MainWindowStateT MainWindowState;

namespace {

using namespace platform;

// The menu bar shows again while the pointer is above this line in full screen.
constexpr int32_t kMenuRevealHeight = 20;
// WM_SIZE's kind for a window restored from the task bar.
constexpr WParam kSizeRestored = 0;
// MM_MCINOTIFY's code for a device that played to its end.
constexpr WParam kMciNotifySuccessful = 1;
constexpr int kRestoreAttempts = 10;

Engine& TheEngine() { return *enginePtr; }

// The named items lose their check mark, then the command's item gets it.
void CheckSwap(uint32_t id, std::initializer_list<uint32_t> others) {
  const MenuHandle menu = TheEngine().menu;
  for (uint32_t other : others) CheckMenuItem(menu, other, MF_BYCOMMAND | MF_UNCHECKED);
  CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
}

void Repaint(WindowHandle window) {
  InvalidateRect(window, nullptr, false);
  UpdateWindow(window);
}

void ShowMenuBar(WindowHandle window, bool shown) {
  SetMenu(window, shown ? TheEngine().menu : 0);
  MainWindowState.fullScreenMenuHidden = shown ? 0 : 1;
  Repaint(window);
}

// The client area ScreenSize, centred on the desktop, under a menu bar
// unless `deletemenu` removed the menu.
void CentreWindow(WindowHandle window) {
  const Rect r = CenteredWindowRect(menuDeleted == 0);
  MoveWindow(window, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, true);
}

// ---- mouse -----------------------------------------------------------------------

void RecordPosition(LParam lParam) {
  Engine& engine = TheEngine();
  engine.inputX = int32_t(LoWord(uintptr_t(lParam)));
  engine.inputY = int32_t(HiWord(uintptr_t(lParam)));
  ClickPosition.x = engine.inputX;
  ClickPosition.y = engine.inputY;
}

// A click while skipping or in auto mode only ends those modes.
bool ConsumedByModes() {
  if (autoMode != 1 && skipMode != 1) return false;
  autoMode = 0;
  skipMode = 0;
  return true;
}

void Capture(int32_t value) {
  if (!ClickCapture.armed) return;
  WriteNumVariable(ClickCapture.variable, value);
  ClickCapture.armed = 0;
}

void OnMouseMove(WindowHandle window, LParam lParam) {
  Engine& engine = TheEngine();
  engine.inputX = int32_t(LoWord(uintptr_t(lParam)));
  engine.inputY = int32_t(HiWord(uintptr_t(lParam)));
  if (menuDeleted || !engine.fullScreen) return;
  const bool hidden = MainWindowState.fullScreenMenuHidden != 0;
  if (engine.inputY < kMenuRevealHeight && hidden) ShowMenuBar(window, true);
  if (engine.inputY >= kMenuRevealHeight && !hidden) ShowMenuBar(window, false);
}

void OnLeftButtonUp(LParam lParam) {
  if (ConsumedByModes()) return;
  ClickFlags.left = 1;
  if (voiceShortcutPlaying) {
    StopWavePlayer();
    voiceShortcutPlaying = 0;
  }
  Capture(1);
  RecordPosition(lParam);
}

void OnRightButtonUp(LParam lParam) {
  if (ConsumedByModes()) return;
  ClickFlags.right = 1;
  Capture(-1);
  RecordPosition(lParam);
}

// ---- keys ------------------------------------------------------------------------

bool SwallowsF10(WParam key) { return ButtonWaitOptions.functionKeys && key == VK_F10; }

LResult OnKeyUp(WindowHandle window, WParam wParam, LParam lParam) {
  // The default handling would open the menu for the keyboard.
  if (SwallowsF10(wParam)) return 1;
  Engine& engine = TheEngine();
  if (wParam == VK_MENU && engine.fullScreen && MainWindowState.fullScreenMenuHidden && !menuDeleted) {
    ShowMenuBar(window, true);
  }
  DefWindowProc(window, WM_SYSKEYUP, wParam, lParam);
  return 0;
}

void OnChar(WindowHandle window, WParam wParam) {
  skipMode = 0;
  TheEngine().inputX = int32_t(wParam);
  switch (wParam) {
    case 'n':
      PostMessage(window, WM_COMMAND, kMenuSkip, 0);
      return;
    case ' ':
      ClickFlags.left = 1;
      return;
    case '\r':
      if (!ButtonWaitOptions.enterKey) ClickFlags.left = 1;
      return;
    case 'd':
      if (scriptFromTextFiles) CreateDebugWindow();
      return;
    default:
      return;
  }
}

// ---- full screen and window mode --------------------------------------------------

bool SwitchToFullScreen(WindowHandle window) {
  const int32_t w = ScreenSize.width, h = ScreenSize.height;
  // The window's own refresh rate first; any rate when the display refuses it.
  return ChangeDisplayToFullScreen(w, h, GetDisplayRefreshRate(window)) || ChangeDisplayToFullScreen(w, h, 0);
}

bool RestoreDisplay() {
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (attempt > 0) platform::Sleep(5);
    if (RestoreDisplayMode()) return true;
  }
  return false;
}

void FullScreenOn(WindowHandle window) {
  Engine& engine = TheEngine();
  CheckSwap(kMenuFull, {kMenuWindow});
  if (engine.fullScreen) return;
  UpdateWindow(window);
  if (MoviePlayer.playing) PauseMovieForDisplaySwitch();
  MainWindowState.displaySwitching = 1;
  if (!SwitchToFullScreen(window)) {
    // A movie paused for the switch would otherwise never go on.
    if (MoviePlayer.playing) ResumeMovieAfterDisplaySwitch();
    MainWindowState.displaySwitching = 0;
    return;
  }
  if (!menuDeleted) {
    SetMenu(window, 0);
    UpdateWindow(window);
  }
  engine.fullScreen = 1;
  MainWindowState.fullScreenMenuHidden = 1;
  SetWindowCaption(window, false);
  SetWindowTopmost(window, true);
  MoveWindow(window, 0, 0, ScreenSize.width, ScreenSize.height, true);
  Repaint(window);
  // Above the reveal line: the bar shows until the pointer first moves lower.
  PostMessage(window, WM_MOUSEMOVE, 0, MakeLParam(0, 1));
  if (MoviePlayer.playing) ResumeMovieAfterDisplaySwitch();
  MainWindowState.displaySwitching = 0;
}

void WindowModeOn(WindowHandle window) {
  Engine& engine = TheEngine();
  if (!menuDeleted && MainWindowState.fullScreenMenuHidden) ShowMenuBar(window, true);
  CheckSwap(kMenuWindow, {kMenuFull});
  UpdateWindow(window);
  if (!engine.fullScreen) return;
  if (MoviePlayer.playing) PauseMovieForDisplaySwitch();
  MainWindowState.displaySwitching = 1;
  if (!RestoreDisplay()) {
    // The display is still full screen, so the window stays so too.
    if (MoviePlayer.playing) ResumeMovieAfterDisplaySwitch();
    MainWindowState.displaySwitching = 0;
    return;
  }
  engine.fullScreen = 0;
  UpdateWindow(window);
  SetWindowTopmost(window, false);
  ShowWindow(window, SW_SHOW);
  Repaint(window);
  SetWindowCaption(window, true);
  UpdateWindow(window);
  CentreWindow(window);
  PostMessage(window, WM_MOUSEMOVE, 0, MakeLParam(0, 1));
  if (MoviePlayer.playing) ResumeMovieAfterDisplaySwitch();
  MainWindowState.displaySwitching = 0;
}

void OnSize(WindowHandle window, WParam kind) {
  if (kind != kSizeRestored || !TheEngine().fullScreen) return;
  // A restore while the display is being switched is the switch's own.
  if (MainWindowState.displaySwitching) return;
  int32_t cx = 0, cy = 0;
  GetDesktopSize(cx, cy);
  // The full-screen mode was lost (another program took the display).
  if (cx > ScreenSize.width) {
    TheEngine().fullScreen = 0;
    PostMessage(window, WM_COMMAND, kMenuFull, 0);
  }
}

void OnDisplayChange(WindowHandle window, LParam lParam) {
  if (MainWindowState.displaySwitching || TheEngine().fullScreen) return;
  if (int32_t(LoWord(uintptr_t(lParam))) > ScreenSize.width) CentreWindow(window);
}

// ---- menu commands ---------------------------------------------------------------

void ShowVersion(WindowHandle window) {
  if (!debugMode) {
    std::snprintf(messageBuffer, kMessageBufferSize, "%s\n%s", VersionInfo.text.c_str(),
                  VersionInfo.credit.c_str());
    MessageBox(window, messageBuffer, SJ("バージョン情報"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Debug mode: the item sets a variable, its number first, then its value.
  InputDialog.maxLength = -1;
  InputDialog.fullWidthOnly = 0;
  InputDialog.initialText.clear();
  OpenInputDialog();
  const int32_t number = DecimalAnswer(InputDialog.text);
  OpenInputDialog();
  const int32_t value = DecimalAnswer(InputDialog.text);
  // Directly, without limits; numbers outside the table are ignored.
  if (number >= 0 && number < kVariableCount) NumVariables[number] = value;
}

void RequestSkip() {
  // With read-skip, skipping starts only on a statement already read.
  if (readSkipMode && ReadHistory.size > 0 && !IsLineRead(scriptCursor)) return;
  skipMode = 1;
}

void CdOn() {
  Engine& engine = TheEngine();
  CheckSwap(kMenuCdOn, {kMenuCdOff});
  if (cdAudioEnabled) return;
  cdAudioEnabled = 1;
  if (engine.cdTrack > 0) PlayCdTrack(engine.cdTrack, engine.cdLoop);
}

// The font items and the default item form one radio group.
void MoveFontCheck(uint32_t id) {
  const MenuHandle menu = TheEngine().menu;
  if (fontMenuCheckedId >= 0) CheckMenuItem(menu, uint32_t(fontMenuCheckedId), MF_BYCOMMAND | MF_UNCHECKED);
  CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
  fontMenuCheckedId = int32_t(id);
}

void SelectFontItem(uint32_t id) {
  const int32_t index = FontFaceIndexOfCommand(int32_t(id));
  if (index < 0 || index >= fontFaceCount) return;
  selectedFontFace = FontFaceTable[index];
  MoveFontCheck(id);
}

void SelectDefaultFont() {
  selectedFontFace = defaultFontFace;
  MoveFontCheck(kMenuDefaultFont);
}

void ConfirmReset(WindowHandle window) {
  const int answer = MessageBox(window, SJ("リセットしますか？"), SJ("リセット確認"), MB_YESNO | MB_ICONQUESTION);
  // The interpreter resets before its next statement; waits end early.
  if (answer == IDYES) menuResetRequested = 1;
}

void OnMenuCommand(WindowHandle window, uint32_t id) {
  switch (id) {
    case kMenuEnd:
      PostMessage(window, WM_CLOSE, 0, 0);
      return;
    case kMenuFull:
      FullScreenOn(window);
      return;
    case kMenuWindow:
      WindowModeOn(window);
      return;
    case kMenuDefaultFont:
      SelectDefaultFont();
      return;
    case kMenuVersion:
      ShowVersion(window);
      return;
    case kMenuSkip:
      RequestSkip();
      return;
    case kMenuClickPage:
      // An automatic click needs a wait at every click mark.
      if (AutoClick.on) return;
      CheckSwap(kMenuClickPage, {kMenuClickDef});
      clickPageMode = 1;
      return;
    case kMenuClickDef:
      CheckSwap(kMenuClickDef, {kMenuClickPage});
      clickPageMode = 0;
      return;
    case kMenuTextSlow:
      CheckSwap(kMenuTextSlow, {kMenuTextMiddle, kMenuTextFast});
      textSpeedMenu = 0;
      return;
    case kMenuTextMiddle:
      CheckSwap(kMenuTextMiddle, {kMenuTextSlow, kMenuTextFast});
      textSpeedMenu = 1;
      return;
    case kMenuTextFast:
      CheckSwap(kMenuTextFast, {kMenuTextSlow, kMenuTextMiddle});
      textSpeedMenu = 2;
      return;
    case kMenuWaveOn:
      CheckSwap(kMenuWaveOn, {kMenuWaveOff});
      soundEnabled = 1;
      return;
    case kMenuWaveOff:
      CheckSwap(kMenuWaveOff, {kMenuWaveOn});
      soundEnabled = 0;
      return;
    case kMenuAuto:
      autoMode = 1;
      return;
    case kMenuCdDrive:
      OpenCdDriveDialog();
      return;
    case kMenuCdOn:
      CdOn();
      return;
    case kMenuCdOff:
      StopAndCloseCdDevice();
      CheckSwap(kMenuCdOff, {kMenuCdOn});
      cdAudioEnabled = 0;
      return;
    case kMenuVolume:
      OpenVolumeDialog();
      return;
    case kMenuKidokuOn:
      CheckSwap(kMenuKidokuOn, {kMenuKidokuOff});
      readSkipMode = 1;
      return;
    case kMenuKidokuOff:
      CheckSwap(kMenuKidokuOff, {kMenuKidokuOn});
      readSkipMode = 0;
      return;
    case kMenuReset:
      ConfirmReset(window);
      return;
    case kMenuToggleFullScreen:
      PostMessage(window, WM_COMMAND, TheEngine().fullScreen ? kMenuWindow : kMenuFull, 0);
      return;
    case kMenuTextSpeed:
      OpenTextSpeedDialog();
      return;
    case kMenuAutoSpeed:
      OpenAutoSpeedDialog();
      return;
    default:
      // The unused numbers of the range take the font items' path.
      SelectFontItem(id);
      return;
  }
}

void OnCommand(WindowHandle window, WParam wParam) {
  const uint32_t id = LoWord(wParam);
  if (id == kTextFieldControlId) {
    TheEngine().inputX = int32_t(HiWord(wParam));
    return;
  }
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
    OnMenuCommand(window, id);
    return;
  }
  SelectFontItem(id);
}

// ---- the 30 ms timer -------------------------------------------------------------

void ReplayCdTrack() {
  Engine& engine = TheEngine();
  const int32_t fade = FadeTimes.cdFadeOut;
  FadeTimes.cdFadeOut = 0;
  const int32_t track = engine.cdTrack;
  // So that the player does not take the track for the one already playing.
  engine.cdTrack = 9999;
  PlayCdTrack(track, 1);
  FadeTimes.cdFadeOut = fade;
}

void OnTimer() {
  Engine& engine = TheEngine();
  ReportSoundThreadError();
  ReleaseFinishedChannels();
  // The count is not reset while the track plays: the 11th silent tick since
  // the last replay replays it.
  if (engine.cdLoop && engine.cdTrack != -1 && !CdIsPlaying()) {
    if (++MainWindowState.cdCheckTicks > 10) {
      MainWindowState.cdCheckTicks = 0;
      ReplayCdTrack();
    }
  }
  if (engine.midiLoop) RestartStoppedMidi();
  if (engine.bgmLoop) ReplayCompletedBgm();
  if (engine.wavePlayer.loop == 1) ReplayStoppedWave();
  if (MoviePlayer.loop && MoviePlayer.playing && MoviePlayer.async) ServiceLoopingMovie();
  // A movie that plays while the script goes on shows its frames here.
  if (MoviePlayer.playing && MoviePlayer.async) PresentAsyncMovie();
}

void OnPaint(WindowHandle window) {
  BeginPaint(window);
  const bool movieOwnsWindow = MoviePlayer.playing && !MoviePlayer.async;
  const bool busy = MoviePlayer.windowBusy && !MoviePlayer.async;
  if (!movieOwnsWindow && !busy) {
    PaintBackBuffer(GetWindowPicture(window));
    // A visible movie's rectangle stays the movie's.
    RedrawAsyncMovie(GetWindowPicture(window));
  }
  EndPaint(window);
}

// ---- close and destruction -------------------------------------------------------

LResult OnClose(WindowHandle window) {
  KillTimer(window, kMainTimerId);
  const int answer = MessageBox(window, SJ("終了しますか？"), SJ("終了確認"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) {
    SetTimer(window, kMainTimerId, kMainTimerPeriodMs);
    return 0;
  }
  // The sound thread reads it.
  std::atomic_ref<int32_t>(quitting).store(1);
  FinalizeLayerPlugins();
  autoMode = 0;
  skipMode = 0;
  AutoClick.on = 0;
  // The instance lock is released at the very end of the destruction, once
  // the global data is written: a second instance started now would read
  // them half-written.
  ReleaseGameController();
  CloseMovies();
  // The run loop's timer period has no counterpart: our clock always counts
  // single milliseconds.
  DestroyWindow(window);
  return 1;
}

[[noreturn]] void OnDestroy() {
  Engine& engine = TheEngine();
  FinalizeSoundModule();
  if (MoviePlayer.playing && !MoviePlayer.async) StopSyncMovieOnDestroy();
  // An asynchronous movie goes too: no player outlives the audio layer.
  CloseMovies();
  CloseCsvFile();
  ShutdownDirectSound();
  SaveGlobalData();
  if (engine.menu) {
    DestroyMenu(engine.menu);
    engine.menu = 0;
  }
  FadeTimes.cdFadeOut = 0;
  FadeTimes.bgmFadeOut = 0;
  StopAllSound(true);
  CloseWavePlayer();
  StopAllChannels();
  CloseCdDevice();
  ApplyCdRestoreVolume();
  if (engine.fullScreen) RestoreDisplayMode();
  RemoveTempFolder();
  ReleaseInstanceLock();
  PostQuitMessage(0);
  Message m;
  while (PeekMessage(m, 0, 0, 0, true)) {
    if (m.message == WM_QUIT) break;
  }
  ExitProcess(fatalErrorRaised ? 1 : 0);
}

void SetCursorOverScreen(WindowHandle window) {
  int32_t x = 0, y = 0;
  if (!GetCursorClientPos(window, x, y)) return;
  if (x > 0 && x < ScreenSize.width && y > 0 && y < ScreenSize.height) SetCursor(mouseCursorHandle);
}

}  // namespace

LResult MainWndProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (!enginePtr) return DefWindowProc(window, message, wParam, lParam);
  Engine& engine = *enginePtr;
  engine.lastMessage = int32_t(message);
  if (message != WM_TIMER && mouseCursorHandle) SetCursorOverScreen(window);
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
    case WM_SIZE:
      OnSize(window, wParam);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_CLOSE:
      return OnClose(window);
    case WM_DISPLAYCHANGE:
      OnDisplayChange(window, lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (SwallowsF10(wParam)) return 0;
      return DefWindowProc(window, message, wParam, lParam);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return OnKeyUp(window, wParam, lParam);
    case WM_CHAR:
      OnChar(window, wParam);
      return 0;
    case WM_COMMAND:
      OnCommand(window, wParam);
      return 0;
    case WM_TIMER:
      OnTimer();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(window, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      RecordPosition(lParam);
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(lParam);
      return 0;
    case WM_RBUTTONUP:
      OnRightButtonUp(lParam);
      return 0;
    case WM_MOUSEWHEEL:
      // +120 a notch away from the user.
      engine.inputX = int32_t(int16_t(HiWord(wParam)));
      return 0;
    case MM_MCINOTIFY:
      if (wParam == kMciNotifySuccessful && engine.cdLoop && engine.cdTrack != -1) ReplayCdTrack();
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

void LoadMainMenu(Engine& engine) {
  auto item = [](MenuHandle menu, uint32_t id, const char* utf8, bool checked = false) {
    AppendMenu(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, SJ(utf8));
  };
  auto popup = [](MenuHandle parent, const char* utf8) {
    MenuHandle p = CreatePopupMenu();
    AppendMenu(parent, MF_POPUP, p, SJ(utf8));
    return p;
  };
  const MenuHandle bar = CreateMenu();
  MenuHandle screen = popup(bar, "画面");
  item(screen, kMenuFull, "フルスクリーン");
  item(screen, kMenuWindow, "ウィンドウ", true);
  MenuHandle font = popup(bar, "フォント");
  item(font, kMenuDefaultFont, "デフォルト", fontMenuCheckedId == int32_t(kMenuDefaultFont));
  MenuHandle paging = popup(bar, "表示形式");
  item(paging, kMenuClickDef, "デフォルト", true);
  item(paging, kMenuClickPage, "一ページごと");
  MenuHandle speed = popup(bar, "文字速度");
  item(speed, kMenuTextSlow, "低速");
  item(speed, kMenuTextMiddle, "普通", true);
  item(speed, kMenuTextFast, "高速");
  MenuHandle volume = popup(bar, "ボリューム");
  item(volume, kMenuWaveOn, "オン", true);
  item(volume, kMenuWaveOff, "オフ");
  item(volume, kMenuVolume, "ボリューム");
  item(bar, kMenuSkip, "選択肢まで進む");
  item(bar, kMenuAuto, "オートモード");
  MenuHandle cd = popup(bar, "CD-DA");
  item(cd, kMenuCdDrive, "演奏ドライブ選択");
  MenuHandle cdPlay = popup(cd, "CD-DA再生");
  item(cdPlay, kMenuCdOn, "オン", true);
  item(cdPlay, kMenuCdOff, "オフ");
  item(bar, kMenuVersion, "バージョン情報");
  item(bar, kMenuEnd, "終了");
  engine.menu = bar;
}

}  // namespace velm
