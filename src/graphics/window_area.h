// An area of BackBuffer shown in the main window's picture at once, without
// waiting for a paint: a character as it is drawn, the click cursor's cell.
#pragma once
#include <cstdint>

namespace velm {

// Clipped to BackBuffer and the picture; nothing when either is missing.
void CopyBackBufferToWindow(int64_t left, int64_t top, int64_t width, int64_t height);

}  // namespace velm
