#include "graphics/sprites.h"

#include <algorithm>
#include <cstdlib>

#include "core/debug_window.h"
#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "platform/platform.h"
#include "plugins/plugins.h"

namespace velm {

SpriteTableT SpriteTable;
StandingImagesT StandingImages;
ExtSprite ExtSpriteTable[kExtSpriteCount];
std::string backgroundName = "black";

namespace {

bool CheckNumber(int32_t n, int32_t count, const char* kind, const char* what) {
  if (n >= 0 && n < count) return true;
  if (DebugWindowOpen()) {
    const std::string line = std::string(what ? what : "") + ": " + kind + " " + std::to_string(n) +
                             " is outside 0.." + std::to_string(count - 1);
    DebugLogWrite(line.c_str());
  }
  return false;
}

}  // namespace

bool CheckSpriteNumber(int32_t n, const char* what) { return CheckNumber(n, kSpriteCount, "sprite", what); }
bool CheckExtSpriteNumber(int32_t n, const char* what) {
  return CheckNumber(n, kExtSpriteCount, "extended sprite", what);
}

void ClearSpriteTables() {
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    SpriteTable.name[n].clear();
    SpriteTable.x[n] = 0;
    SpriteTable.y[n] = 0;
  }
  for (std::string& name : StandingImages.name) name.clear();
  for (ExtSprite& e : ExtSpriteTable) {
    e.name.clear();
    e.additive = 0;
  }
}

namespace {

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The wait before the next cell. Per-cell intervals are read at the current
// cell, which a sprite-change string may have put past the list; without a
// list there is nothing to time and the cell never moves.
uint32_t CellDelay(const Surface& s) {
  if (s.cellInterval != -1) return uint32_t(s.cellInterval);
  if (s.cellIntervals.empty()) return UINT32_MAX;
  const size_t last = s.cellIntervals.size() - 1;
  return uint32_t(s.cellIntervals[s.cell < 0 ? 0 : std::min(size_t(s.cell), last)]);
}

// The next cell once its time has come (the clock may wrap, so the elapsed
// time is an unsigned difference); true when the picture changed.
bool AdvanceCell(Surface& s, uint32_t now) {
  // A still image keeps its cell however long the wait: its interval of
  // 16777215 ms would otherwise pass after four and a half hours.
  if (s.loopMode == 3) return false;
  if (now - s.lastFrameTime <= CellDelay(s)) return false;
  int64_t cell = int64_t(s.cell) + s.cellStep;
  if (cell < 0 || cell >= s.cellCount) {
    switch (s.loopMode) {
      case 0:
        cell = 0;
        break;
      case 1:
        // Stopped on the last cell: nothing to redraw, the time is kept.
        s.cell = s.cellCount - 1;
        return false;
      case 2:
        // Turn back without showing the end cell twice.
        s.cellStep = s.cellStep == INT32_MIN ? INT32_MAX : -s.cellStep;
        cell += 2 * int64_t(s.cellStep);
        break;
      default:
        // Left past the end, where the renderer shows the last cell.
        break;
    }
  }
  s.cell = Clamp32(cell);
  s.lastFrameTime = now;
  return true;
}

// A standing image has no sprite number: its own rectangle, one pixel wider
// and taller, as a sprite's.
void DirtyStandingImageRect(int32_t i) {
  const Surface& s = StandingImages.surface[i];
  const int64_t x = StandingImages.x[i], y = StandingImages.y[i];
  AddDirtyRect(Clamp32(x), Clamp32(y), Clamp32(x + s.SurfaceCellWidth() + 1), Clamp32(y + s.dib.height + 1));
}

}  // namespace

// Runs between every message of every wait: an idle sprite costs a look at
// its flag, its name and its cell count, and nothing is allocated.
void AnimateSprites() {
  const uint32_t now = platform::TimeGetTime();
  bool changed = false;
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    if (!SpriteTable.visible[n]) continue;
    const std::string& name = SpriteTable.name[n];
    if (name.empty()) continue;
    if (name[0] == '*') {
      if (TickLayer(std::atoi(name.c_str() + 1), now)) {
        AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height);
        changed = true;
      }
      continue;
    }
    Surface& s = SpriteTable.surface[n];
    if (s.cellCount > 1 && AdvanceCell(s, now)) {
      DirtySpriteRect(n);
      changed = true;
    }
  }
  for (int32_t i = 0; i < kStandingImageCount; ++i) {
    Surface& s = StandingImages.surface[i];
    if (StandingImages.name[i].empty() || s.cellCount <= 1 || !AdvanceCell(s, now)) continue;
    DirtyStandingImageRect(i);
    changed = true;
  }
  if (!changed) return;
  ComposeRect(&DirtyRect);
  RunEffect(1, 0, std::string(), &DirtyRect);
}

}  // namespace velm
