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

// The wait at a click or page mark; the caller sets clickGlyphShown and
// the cursor position first.
void WaitClick();
// Waits `ms` milliseconds; clickable 1 lets a click end it.
void WaitMs(int32_t ms, int32_t clickable);

}  // namespace velm
