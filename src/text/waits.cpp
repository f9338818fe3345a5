#include "text/waits.h"

#include <algorithm>
#include <climits>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "graphics/blit.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics/window_area.h"
#include "input/input.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "save/save.h"
#include "sound/sound.h"
#include "text/lookback.h"
#include "text/system_menu.h"
#include "text/text.h"

namespace velm {

int32_t clickGlyphShown = 0;
ClickGlyphT ClickGlyph;
ClickSoundsT ClickSounds;
int32_t autoModeWait = 1000;
AutoSpeedRangeT AutoSpeedRange;
int32_t autoModeDeclared = 0;
ScriptTimerT ScriptTimer;
void (*writeGlobalData)() = SaveGlobalData;

namespace {

using platform::TimeGetTime;

// Input made before the wait (a click's release, a typed Enter or space)
// must not end it.
void DropQueuedClicks() {
  platform::Message m;
  while (platform::TakeQueuedMessage(m, 0, platform::WM_LBUTTONUP, platform::WM_LBUTTONUP)) {
  }
  while (platform::TakeQueuedMessage(m, 0, platform::WM_CHAR, platform::WM_CHAR)) {
  }
}

bool MainWindowInFront() {
  const platform::WindowHandle main = enginePtr ? enginePtr->window : 0;
  return main != 0 && platform::GetForegroundWindow() == main;
}

int32_t LastMessage() { return enginePtr ? enginePtr->lastMessage : 0; }

// The cursor of the wait, when one is shown.
Surface* ShownCursor() {
  if (clickGlyphShown != 1 && clickGlyphShown != 2) return nullptr;
  return &ClickGlyph.surface[clickGlyphShown - 1];
}

// The screen under the cursor, one pixel wider and taller than a cell.
// Parts off the screen stay out of the copy both ways.
void SaveCursorArea(const Surface& cursor) {
  const int32_t width = std::max(cursor.SurfaceCellWidth(), 0) + 1;
  const int32_t height = std::max(cursor.dib.height, 0) + 1;
  ClickGlyph.backup.CreateSurface(width, height, 24);
  ClickGlyph.backup.BltIntoSurface(0, 0, width, height, BackBuffer, ClickGlyph.screenX, ClickGlyph.screenY);
}

void PutBackCursorArea() {
  Surface& backup = ClickGlyph.backup;
  if (!backup.HasImage()) return;
  BackBuffer.BltIntoSurface(ClickGlyph.screenX, ClickGlyph.screenY, backup.dib.width, backup.dib.height, backup, 0,
                            0);
}

void ShowCursorArea() {
  const Surface& backup = ClickGlyph.backup;
  CopyBackBufferToWindow(ClickGlyph.screenX, ClickGlyph.screenY, backup.dib.width, backup.dib.height);
}

int32_t ClampToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One frame of the cursor's cells when its interval has passed; a single
// cell is never drawn here.
void AnimateCursor(Surface& cursor) {
  if (cursor.cellCount <= 1) return;
  const uint32_t now = TimeGetTime();
  if (now - cursor.lastFrameTime <= uint32_t(cursor.cellInterval)) return;
  bool redraw = true;
  int64_t cell = int64_t(cursor.cell) + cursor.cellStep;
  if (cell >= cursor.cellCount || cell < 0) {
    switch (cursor.loopMode) {
      case 0:
        cell = 0;
        break;
      case 1:
        cell = cursor.cellCount - 1;
        redraw = false;
        break;
      case 2:
        cursor.cellStep = cursor.cellStep == INT32_MIN ? INT32_MAX : -cursor.cellStep;
        cell += 2 * int64_t(cursor.cellStep);
        break;
      default:
        break;
    }
  }
  // A step larger than the cells (or an unknown loop mode) would leave the
  // image's cells behind.
  cursor.cell = int32_t(std::clamp<int64_t>(cell, 0, cursor.cellCount - 1));
  if (redraw) {
    PutBackCursorArea();
    const int64_t x = ClickGlyph.screenX, y = ClickGlyph.screenY;
    const ClipRect oneCell{ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + cursor.SurfaceCellWidth() - 1),
                           ClampToInt32(y + cursor.dib.height - 1)};
    BlitSprite(cursor, BackBuffer, &oneCell, ClickGlyph.screenX, ClickGlyph.screenY);
    ShowCursorArea();
  }
  cursor.lastFrameTime = now;
}

enum class End { Normal, Silent };

End RunClickWait() {
  rgosubActive = 0;
  DoEventsOnce();
  DropQueuedClicks();
  ClickFlags = ClickFlagsT{};
  if (!AutoClick.on && (IsSkipKeyDown() || skipMode)) return End::Silent;
  if (Surface* cursor = ShownCursor()) SaveCursorArea(*cursor);

  const uint32_t start = TimeGetTime();
  bool saveAfterASecond = true;
  if (menuResetRequested) return End::Silent;
  for (;;) {
    if (saveAfterASecond && TimeGetTime() - start > 1000) {
      writeGlobalData();
      saveAfterASecond = false;
    }
    if (autoMode && AutoModeMayEnd(start)) return End::Normal;
    if (AutoClick.on && int64_t(TimeGetTime() - start) >= AutoClick.intervalMs) return End::Normal;

    const bool handled = DoEventsIdle() != 0;

    if (!AutoClick.on) {
      if (ClickFlags.left || IsSkipKeyDown()) {
        ClickFlags.left = 0;
        return End::Normal;
      }
      if (skipMode) return End::Normal;
    }
    if (ShownCursor() && !AutoClick.on &&
        (ClickFlags.right || (platform::IsKeyDown(platform::VK_ESCAPE) && MainWindowInFront()))) {
      while (platform::IsKeyDown(platform::VK_ESCAPE)) platform::Sleep(0);
      ClickFlags.right = 0;
      if (rightClickMode == 2) {
        PutBackCursorArea();
        ShowCursorArea();
        clickGlyphShown = 0;
      }
      SystemCall(-1);
      if (rightClickMode == 2 || resetPending || gameLoaded) return End::Silent;
    }
    // Only in the pass that handled the wheel: lastMessage keeps its number
    // until the next message, and the viewer must open once per turn.
    if (ShownCursor() && handled && LastMessage() == int32_t(platform::WM_MOUSEWHEEL) && enginePtr->inputX > 0) {
      LookbackView();
    }
    AnimateSprites();
    if (Surface* cursor = ShownCursor()) AnimateCursor(*cursor);
    if (menuResetRequested) return End::Silent;
  }
}

}  // namespace

bool AutoModeMayEnd(uint32_t start) {
  const uint64_t elapsed = TimeGetTime() - start;
  const int64_t needed = autoModeWait >= 0 ? int64_t(autoModeWait) : int64_t(pageCharCount) * -int64_t(autoModeWait);
  if (needed > 0 && elapsed < uint64_t(needed)) return false;
  return !IsVoicePlaying();
}

void WaitClick() {
  if (RunClickWait() == End::Silent) return;
  if (!skipMode) {
    const std::string& sound = clickGlyphShown == 2 ? ClickSounds.page : ClickSounds.click;
    if (!sound.empty()) PlaySystemWave(sound);
  }
  if (ShownCursor()) {
    PutBackCursorArea();
    ShowCursorArea();
    clickGlyphShown = 0;
  }
}

void WaitMs(int32_t ms, int32_t clickable) {
  DropQueuedClicks();
  const uint32_t start = TimeGetTime();
  bool enterSeen = false;
  if (menuResetRequested) return;
  for (;;) {
    if (DoEventsSleep()) {
      if (LastMessage() == int32_t(platform::WM_LBUTTONUP) && clickable == 1) return;
      if (clickable == 1 && IsSkipKeyDown()) return;
      // Enter ends the wait on its release, in both forms.
      const bool enterHeld = platform::IsKeyDown(platform::VK_RETURN);
      if (enterHeld && MainWindowInFront()) enterSeen = true;
      if (!enterHeld && enterSeen) return;
    }
    if (skipMode && clickable == 1) return;
    AnimateSprites();
    if (int64_t(TimeGetTime() - start) >= ms) return;
    if (menuResetRequested) return;
  }
}

void LoadDefaultClickGlyphs() {
  static const char* const kDefaults[2] = {":l/3,160,2;cursor0.bmp", ":l/3,160,2;cursor1.bmp"};
  const int32_t quiet = systemImageLoading;
  systemImageLoading = 1;
  // The specs stay empty: a saved game without cursors of its own loads
  // these again.
  for (int k = 0; k < 2; ++k) LoadImageToSurface(ClickGlyph.surface[k], kDefaults[k]);
  systemImageLoading = quiet;
}

void WaitsRunDefaults() { ClickSounds = ClickSoundsT{}; }

}  // namespace velm
