// Bar gauges and number displays, drawn by composition from their tables.
#pragma once
#include "graphics/blit.h"

namespace velm {

// Both draw onto NextImage what touches the inclusive clip rectangle.
void DrawBars(const ClipRect& clip);
void DrawNumberDisplays(const ClipRect& clip);
// Every bar and number display off (reset).
void ClearBarsAndNumberDisplays();

}  // namespace velm
