// The sprite tables: 1000 sprites, the three standing images and the 256
// extended (rotated and scaled) sprites, as columns that the commands and
// the save data work on directly.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace velm {

constexpr int32_t kSpriteCount = 1000;
constexpr int32_t kExtSpriteCount = 256;
constexpr int32_t kStandingImageCount = 3;
// Names hold at most 255 bytes.
constexpr size_t kSpriteNameLimit = 255;

// Lower numbers are drawn in front. An empty name is an unused sprite; a
// name "*n" is the placeholder of layer plug-in n.
struct SpriteTableT {
  Surface surface[kSpriteCount];
  std::string name[kSpriteCount];
  int32_t x[kSpriteCount] = {};
  int32_t y[kSpriteCount] = {};
  int32_t visible[kSpriteCount] = {};
};
extern SpriteTableT SpriteTable;

// Index 0 left, 1 centre, 2 right.
struct StandingImagesT {
  std::string name[kStandingImageCount];
  int32_t x[kStandingImageCount] = {};
  int32_t y[kStandingImageCount] = {};
  Surface surface[kStandingImageCount];
  int32_t centreX[kStandingImageCount] = {};
  // The y of the bottom edge of the standing images.
  int32_t baseline = 0;
  // `humanorder`: at most 11 letters; empty is left, centre, right.
  std::string order;
};
extern StandingImagesT StandingImages;

struct ExtSprite {
  int32_t centerX = 0, centerY = 0;
  int32_t scaleX = 0, scaleY = 0;  // percent
  int32_t angle = 0;               // degrees
  std::string name;
  int32_t visible = 0;
  int32_t additive = 0;
  Surface surface;
};
extern ExtSprite ExtSpriteTable[kExtSpriteCount];

// The current background as written: an image string, "black", "white" or
// "#rrggbb".
extern std::string backgroundName;

// The one check of a sprite number that comes from a script, a save file or
// a plug-in: 0..999 (extended sprites 0..255). Outside it the caller does
// nothing; with the debug window open a trace line names `what` and n.
bool CheckSpriteNumber(int32_t n, const char* what);
bool CheckExtSpriteNumber(int32_t n, const char* what);

// Every name empty, every position 0 (reset); the images stay until the
// next load replaces them.
void ClearSpriteTables();

// One step of sprite animation, called by the waits between messages: the
// timers of the layer plug-ins shown by placeholder sprites, the cells of
// the visible sprites and the standing images whose interval has passed,
// and, when anything changed, the pending area composed and shown at once.
void AnimateSprites();

}  // namespace velm
