// The click wait and the timed wait that hold the script while the player
// reads, and the wait cursor the text display places before a click wait.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace velm {

// 0 none, 1 the click-wait cursor, 2 the page-wait cursor.
extern int32_t clickGlyphShown;

// The cursor images (`setcursor`, `abssetcursor`); index 0 the click wait,
// 1 the page wait. With `relative` the offset from the pen, else a screen
// position. `screenX`, `screenY`: where the shown one goes; `backup` keeps
// the screen under it while it is shown. spec, relative, x and y are saved
// with the game.
struct ClickGlyphT {
  std::string spec[2];  // image specifications, at most 255 bytes
  int32_t relative[2] = {1, 1};
  int32_t x[2] = {};
  int32_t y[2] = {};
  Surface surface[2];
  Surface backup;
  int32_t screenX = 0, screenY = 0;
};
extern ClickGlyphT ClickGlyph;

// `clickvoice`: played at the end of a click wait and of a page wait; empty
// is silent. At most 255 bytes each.
struct ClickSoundsT {
  static constexpr size_t kLimit = 255;
  std::string click;
  std::string page;
};
extern ClickSoundsT ClickSounds;

// How long auto mode waits at a click wait, in ms; -n is n ms for every
// character of the page (pageCharCount).
extern int32_t autoModeWait;
// The range of the auto-speed dialog's slider (`automode_time2`).
struct AutoSpeedRangeT {
  int32_t min = 0;
  int32_t max = 0;
};
extern AutoSpeedRangeT AutoSpeedRange;
// `automode` in the define block: kept, never read (auto mode is always on
// the window menu).
extern int32_t autoModeDeclared;

// `resettimer`, `waittimer`, `gettimer`; the clock's own 0 until the first
// `resettimer`.
struct ScriptTimerT {
  uint32_t startMs = 0;
  uint32_t untilMs = 0;
};
extern ScriptTimerT ScriptTimer;

// The wait at a click or page mark; the caller sets clickGlyphShown and
// the cursor position first.
void WaitClick();
// Waits `ms` milliseconds; clickable 1 lets a click end it.
void WaitMs(int32_t ms, int32_t clickable);

// What the click wait calls to write the global data once it has lasted a
// second: SaveGlobalData. Tests count the calls.
extern void (*writeGlobalData)();

// Auto mode's test at a wait that began at `start`: its time has passed
// and the voice has finished. The button wait shares it.
bool AutoModeMayEnd(uint32_t start);

// Reset: the two built-in cursors, loaded quietly (a missing file gives a
// blank image).
void LoadDefaultClickGlyphs();
// The start of a run: both click sounds silent.
void WaitsRunDefaults();

}  // namespace velm
