// Rotated, scaled and matrix drawing of a sprite around a centre point:
// both renderers work backwards from the destination, 16.16
// fixed point over a bounding box, with a one-pixel source cache.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

namespace velm {

// Scales in percent, angle in degrees (counter-clockwise), additive 0 or 1.
// An alpha of -1 (or any negative one) draws as 255; a scale of 0 draws
// nothing; a cell outside the image draws the nearest cell (the source is
// not changed); 1- and 4-bit sources draw nothing.
void BlitSpriteRotZoom(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t scaleX,
                       int32_t scaleY, int32_t angle, int32_t additive);

// The source through the 2x2 matrix (m11 m12; m21 m22) in thousandths, as a
// mask image: `source.transMode` becomes 1 for good (unless the matrix is
// nearly singular, which draws nothing and changes nothing).
void BlitSpriteAffine(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t m11, int32_t m12,
                      int32_t m21, int32_t m22);

}  // namespace velm
