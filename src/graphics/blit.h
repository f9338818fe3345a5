// The sprite renderer: one cell of a source surface onto a 24-bit
// destination, clipped, with the source's transparency mode, opacity and
// premultiplied form.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

namespace velm {

// Inclusive: right and bottom are the last column and row that may change.
struct ClipRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// (x, y): where the top-left corner of the shown cell goes. Changes only
// destination pixels and a `cell` at or above `cellCount`.
void BlitSprite(Surface& source, Surface& destination, const ClipRect* clip, int32_t x, int32_t y);

// 1 when pixel (x, y) of the current cell as shown is transparent.
int32_t IsSpritePixelTransparent(const Surface& surface, int32_t x, int32_t y);

// The row loops (tests run each against the others). Fast: the widest vector
// loops the processor has; Baseline: the SSE2 loops every x86-64 has; Plain:
// no vector loops.
enum class BlitPath { Fast, Baseline, Plain };
void SetBlitPath(BlitPath path);
BlitPath CurrentBlitPath();

}  // namespace velm
