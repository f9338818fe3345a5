#include "graphics/rotate.h"

namespace velm {

// TODO: the rotation renderer: backwards mapping in 16.16 fixed point over the
// bounding square, the source-pixel cache and the per-mode blends.
void BlitSpriteRotZoom(Surface& source, Surface& destination, int32_t cx, int32_t cy, int32_t scaleX,
                       int32_t scaleY, int32_t angle, int32_t additive) {}

}  // namespace velm
