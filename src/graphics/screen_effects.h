// Picture routines that are not transitions: the three screen shakes and
// the flush-out draw straight into the main window's picture and hold the
// program until they end (they sleep, and handle no messages); the tint
// darkens a rectangle of a surface by the menu window's colour.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

namespace velm {

// Random offsets in -3a .. 3a on both axes, one every 100 ms for time / 100
// steps, then BackBuffer at rest.
void Quake(int32_t amplitude, int32_t time);
// n rounds of 16 steps, each round smaller; n <= 0 only shows BackBuffer
// at rest.
void QuakeX(int32_t n, int32_t time);
void QuakeY(int32_t n, int32_t time);
// 28 steps zooming into the middle of BackBuffer while brightening it into
// NextImage; ends with BackBuffer, NextImage and BackgroundSurface white.
void FlushOutEffect(int32_t time);

// Each pixel of the inclusive rectangle of a screen-sized 24-bit surface
// becomes T[colour][pixel] channel by channel, `menuColour` 0xRRGGBB. The
// rectangle is clipped to the surface. Sets textWindowShown.
void TintRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& surface, uint32_t menuColour);

}  // namespace velm
