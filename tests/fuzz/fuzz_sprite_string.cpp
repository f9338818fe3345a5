// Sprite-change strings over arbitrary bytes on a small screen of named,
// hidden, unused and animated sprites, followed by a few animation passes
// (a string may leave a cell anywhere). A fatal error for a malformed
// string is a correct outcome; a crash, a sanitizer report or a pending
// rectangle outside the screen is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/sprite_string.h"
#include "graphics/sprites.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

constexpr int32_t kW = 32, kH = 24;
// Sprites 0..kUsed-1 take part; the rest stay unused.
constexpr int32_t kUsed = 16;

test::BackendScope* World() {
  static test::BackendScope* scope = [] {
    auto* s = new test::BackendScope;
    ScreenSize = ScreenSizeT{kW, kH};
    enginePtr = nullptr;
    CreateScreenSurfaces();
    GraphicsResetState();
    return s;
  }();
  return scope;
}

// Every fourth sprite unused, the others with 1..3 cells of 3x2 in the
// loop mode that `modes` gives them, some of them on per-cell intervals.
void SetUpSprites(uint8_t modes, uint32_t now) {
  for (int32_t n = 0; n < kSpriteCount; ++n) SpriteTable.visible[n] = 0;
  for (int32_t n = 0; n < kUsed; ++n) {
    Surface& s = SpriteTable.surface[n];
    s.ResetSurface();
    SpriteTable.name[n].clear();
    SpriteTable.x[n] = n * 2 - 4;
    SpriteTable.y[n] = n - 3;
    if (n % 4 == 0) continue;
    const int32_t cells = 1 + n % 3;
    s.CreateSurface(3 * cells, 2, 24);
    s.transMode = n % 5 == 1 ? 1 : 3;
    s.cellCount = cells;
    s.loopMode = (modes >> (n % 4 * 2)) & 3;
    if (n % 3 == 2) {
      s.cellInterval = -1;
      s.cellIntervals.assign(size_t(cells), n);
    } else {
      s.cellInterval = n;
    }
    s.lastFrameTime = now;
    SpriteTable.name[n] = "sprite";
    SpriteTable.visible[n] = n % 3 != 0;
  }
}

bool PendingInsideScreen() {
  const DirtyRectT& d = DirtyRect;
  return d.IsEmpty() || (d.left >= 0 && d.top >= 0 && d.right <= kW - 1 && d.bottom <= kH - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::BackendScope* scope = World();
  // Every fatal error records a box: keep one input's only.
  scope->backend.boxes.clear();
  scope->backend.observed.clear();
  if (size == 0) return 0;
  SetUpSprites(data[0], scope->backend.clock);
  DirtyRect = DirtyRectT{};
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    RunSpriteString(text);
  } catch (const test::ProcessExit&) {
    return 0;
  }
  if (!PendingInsideScreen()) __builtin_trap();
  for (int32_t k = 0; k < 4; ++k) {
    scope->backend.clock += uint32_t(7 * k + 1);
    AnimateSprites();
    if (!PendingInsideScreen()) __builtin_trap();
  }
  return 0;
}
