#include "graphics/bars.h"

namespace velm {

// TODO: fill each bar that touches the clip, value * width / max pixels long.
void DrawBars(const ClipRect& clip) {}
// TODO: each display that touches the clip: "%3d" drawn three times larger on WorkSurface, filtered down and blended.
void DrawNumberDisplays(const ClipRect& clip) {}
// TODO: x := -1 for all 100 bars and all 100 number displays.
void ClearBarsAndNumberDisplays() {}

}  // namespace velm
