// The text window as composition sees it.
#pragma once
#include <cstdint>

#include "graphics/compose.h"

namespace velm {

// Composition draws the window while it is set.
extern int32_t textWindowDrawn;

// Draws the window inside an inclusive area (null: whole) into NextImage.
void ComposeTextWindowRect(const DirtyRectT* area);

}  // namespace velm
