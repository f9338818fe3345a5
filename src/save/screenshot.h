// The screenshot a save screen shows: the back buffer scaled into a small
// 24-bit image, written as a BMP under a name the script gives.
#pragma once
#include <cstdint>
#include <string_view>

#include "graphics/surface.h"

namespace velm {

extern Surface ScreenshotSurface;

// `getscreenshot`: the whole back buffer scaled into width x height by
// area averaging; sizes the image limit refuses leave no image.
void TakeScreenshot(int32_t width, int32_t height);
// The image as a BMP inside the game folder; false without an image, for a
// name outside the folder (traced) or when it cannot be written.
bool WriteScreenshot(std::string_view name);
void FreeScreenshot();

}  // namespace velm
