// Rotated, scaled and matrix drawing of a sprite around a centre point.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

namespace velm {

// Scales in percent, angle in degrees (counter-clockwise), additive 0 or 1.
void BlitSpriteRotZoom(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t scaleX,
                       int32_t scaleY, int32_t angle, int32_t additive);

}  // namespace velm
