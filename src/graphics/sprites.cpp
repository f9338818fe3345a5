#include "graphics/sprites.h"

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

}  // namespace velm
