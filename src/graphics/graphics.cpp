#include "graphics/graphics.h"

namespace velm {

// TODO: left width/4, centre width/2, right 3*(width/4), baseline height.
void SetStandingImageCentres() {}
// TODO: make the 24-bit screen surfaces at ScreenSize and the 128x128 glyph canvas.
void CreateScreenSurfaces() {}
// TODO: every time 0 and type -1; effect 0 type 0, effect 1 type 1.
void ResetEffectTable() {}
// TODO: lookback colour, defaultTransMode, string-sprite font width -1.
void GraphicsRunDefaults() {}
// TODO: sprite hide range, hidden flags, DirtyRect, black surfaces copied to the window, sprite names and positions, bars, number displays, screen filters.
void GraphicsResetState() {}
// TODO: copy BackBuffer into the window's picture. Until surfaces exist the picture stays as it is (black).
void PaintBackBuffer(platform::WindowPicture& picture) {}

}  // namespace velm
