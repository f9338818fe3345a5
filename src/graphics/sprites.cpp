#include "graphics/sprites.h"

#include <cstdlib>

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

void AnimateSprites() {
  const uint32_t now = platform::TimeGetTime();
  bool changed = false;
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    const std::string& name = SpriteTable.name[n];
    if (name.empty() || !SpriteTable.visible[n]) continue;
    if (name[0] == '*') {
      if (TickLayer(std::atoi(name.c_str() + 1), now)) {
        AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height);
        changed = true;
      }
      continue;
    }
    // TODO: sprites with several cells move to their next cell when their
    // interval has passed (loop modes 0, 1 and 2), their rectangle marked.
  }
  // TODO: the standing images' cells likewise.
  if (!changed) return;
  ComposeRect(&DirtyRect);
  RunEffect(1, 0, std::string(), &DirtyRect);
}

}  // namespace velm
