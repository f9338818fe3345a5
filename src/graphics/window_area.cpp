/*
 * Converts a rectangle of the 24-bit BackBuffer into the window picture's 32-bit pixels and
 * presents the window, leaving BackBuffer unchanged.
 */
#include "graphics/window_area.h"

#include <algorithm>

#include "core/engine.h"
#include "graphics/surface.h"
#include "platform/platform.h"

namespace velm {

void CopyBackBufferToWindow(int64_t left, int64_t top, int64_t width, int64_t height) {
  if (!enginePtr || !enginePtr->window) return;
  const Dib& dib = BackBuffer.dib;
  if (!dib.HasImage() || dib.BitCount() != 24) return;
  platform::WindowPicture& picture = platform::GetWindowPicture(enginePtr->window);
  // The copy below indexes by width and height, so a vector shorter than they promise is refused.
  if (picture.pixels.size() < size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0))) return;
  const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
  const int64_t r = std::min<int64_t>({left + width, dib.width, picture.width});
  const int64_t b = std::min<int64_t>({top + height, dib.height, picture.height});
  if (l >= r || t >= b) return;
  for (int64_t y = t; y < b; ++y) {
    const uint8_t* src = dib.Row(int32_t(y)) + 3 * l;
    uint32_t* dst = picture.pixels.data() + size_t(y) * size_t(picture.width);
    // Bytes B, G, R = 0x10, 0x20, 0x30 become 0x00302010.
    for (int64_t x = l; x < r; ++x, src += 3) dst[x] = uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
  }
  platform::PresentWindow(enginePtr->window);
}

}  // namespace velm
