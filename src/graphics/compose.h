// Screen composition: drawing commands widen one pending rectangle, and
// ComposeRect redraws a rectangle of NextImage from every layer in a fixed
// order.
#pragma once
#include <cstdint>

#include "graphics/blit.h"

namespace velm {

// Inclusive screen coordinates; all four zero is empty (so the single pixel
// (0, 0) cannot be pending on its own).
struct DirtyRectT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};
extern DirtyRectT DirtyRect;

// Where the background shows on the screen (`bgalia`); x -1: everywhere.
struct BackgroundAreaT {
  int32_t x = -1, y = 0, width = 0, height = 0;
};
extern BackgroundAreaT BackgroundArea;

// Sprites low <= n <= high are not drawn; 9999 / -9999 is none.
struct SpriteHideRangeT {
  int32_t low = 9999, high = -9999;
};
extern SpriteHideRangeT SpriteHideRange;

// `nega` 1 inverts before the tint, 2 after it; `monocro` tints grey.
struct ScreenFilterT {
  int32_t monocro = 0;
  int32_t monocroBlue = 0, monocroGreen = 0, monocroRed = 0;
  int32_t nega = 0;
};
extern ScreenFilterT ScreenFilter;

extern int32_t spritesHidden;        // allsphide
extern int32_t keepStandingImages;   // noteraseman
extern int32_t extSpritesHidden;     // allsp2hide
// Sprites above it are drawn behind the standing images (humanz).
extern int32_t standingImageDepth;
extern int32_t windowBehindSprites;  // windowback
extern int32_t modeQuil;             // mode_quil
// Set while the window-erase system call composes without the text window.
extern int32_t windowEraseActive;

void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The rectangle of sprite n, one pixel wider and taller.
void DirtySpriteRect(int32_t n);
// The square any rotation of extended sprite n can cover.
void DirtySprite2Rect(int32_t n);
// Composes the inclusive rectangle (one more column and row), or the whole
// screen when null, into NextImage. Does not touch DirtyRect.
void ComposeRect(const DirtyRectT* rect);

// The filters over an inclusive area of a 24-bit surface.
void ApplyScreenFilters(Surface& target, int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace velm
