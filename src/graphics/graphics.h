// Surfaces, sprites, composition and transitions: the calls the core makes.
#pragma once
#include "platform/platform.h"

namespace velm {

// Standing-image centres and baseline from the screen size.
void SetStandingImageCentres();
// BackBuffer, NextImage, BackgroundSurface, WorkSurface and GlyphCanvas anew.
void CreateScreenSurfaces();
void ResetEffectTable();
void GraphicsRunDefaults();
// The screen surfaces black, the window repainted, sprites, bars and filters off.
void GraphicsResetState();
// Copies BackBuffer into the window's picture (WM_PAINT).
void PaintBackBuffer(platform::WindowPicture& picture);
// The window's picture read back into BackBuffer, as far as both reach.
void ReadPictureIntoBackBuffer(const platform::WindowPicture& picture);

}  // namespace velm
