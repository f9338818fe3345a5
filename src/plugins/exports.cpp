// The functions plug-ins call back into the program. Each is as thin as a
// plug-in expects: it performs its one step and neither marks the dirty
// rectangle nor composes. Arguments come from code we do not control, so
// sprite numbers outside the table, null pointers and cell counts below one
// are made harmless here rather than trusted.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/archive.h"
#include "core/engine.h"
#include "core/menu_words.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/blit.h"
#include "graphics/image_load.h"
#include "graphics/rotate.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "platform/platform.h"
#include "plugins/plugins.h"
#include "text/text_window.h"
#include "velm/plugin.h"

using namespace velm;

namespace {

// Nothing may unwind into a plug-in's frame: running out of memory (or any
// other failure thrown) inside an export is the fatal error it would be
// anywhere else, which ends the process without returning.
template <typename F>
auto Guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    FatalOutOfMemory();
  } catch (const std::exception& e) {
    FatalException(e.what());
  }
}

Surface* SpriteSurface(int32_t n) { return CheckSpriteNumber(n, "plug-in") ? &SpriteTable.surface[n] : nullptr; }

ClipRect ScreenClip() { return ClipRect{0, 0, ScreenSize.width - 1, ScreenSize.height - 1}; }

// Cell and opacity as DrawSP keeps them: inside the sprite's cells, 0..255.
void KeepClampedCellAndAlpha(Surface& s, int32_t cell, int32_t alpha) {
  s.cell = std::clamp(cell, 0, std::max(s.cellCount, 1) - 1);
  s.alpha = std::clamp(alpha, 0, 255);
}

// A whole image to (0, 0) of a context, clipped to both; any depth the Dib
// holds, into a 24-bit or 32-bit context.
bool BlitDibTo(const Dib& dib, VelmDC dc) {
  if (!dc || !dc->bits || !dib.HasImage() || dc->width <= 0 || dc->height <= 0) return false;
  if (dc->bitCount != 24 && dc->bitCount != 32) return false;
  const int64_t minStride = dc->bitCount == 24 ? DibStride(dc->width, 24) : int64_t(dc->width) * 4;
  if (dc->stride < minStride) return false;
  const int32_t w = std::min(dib.width, dc->width), h = std::min(dib.height, dc->height);
  if (int64_t(dib.bits.size()) < int64_t(dib.Stride()) * dib.height) return false;
  for (int32_t y = 0; y < h; ++y) {
    // 24-bit contexts are bottom-up, 32-bit ones top-down.
    const int32_t row = dc->bitCount == 24 ? dc->height - 1 - y : y;
    uint8_t* out = dc->bits + int64_t(row) * dc->stride;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t bgr[3];
      DibPixelBgr(dib, x, y, bgr);
      if (dc->bitCount == 24) {
        std::memcpy(out + 3 * x, bgr, 3);
      } else {
        const uint32_t v = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        std::memcpy(out + 4 * x, &v, 4);
      }
    }
  }
  return true;
}

}  // namespace

extern "C" {

VelmWindow VelmGetWindow(void) { return enginePtr ? enginePtr->window : 0; }

int32_t VelmGetWindowSize(int32_t* width, int32_t* height) {
  if (width) *width = ScreenSize.width;
  if (height) *height = ScreenSize.height;
  return ScreenSize.height;
}

VelmDC VelmGetDestDC(void) { return BackBufferDC(); }
VelmDC VelmGetSrcDC(void) { return NextImageDC(); }

void VelmRefreshWindow(void) {
  Guarded([] { RefreshWindowFromBackBuffer(); });
}

int32_t VelmDoEvents(void) {
  return Guarded([] {
    // What an effect plug-in drew on the window is seen before the pause.
    if (effectPluginDrawing) ShowEffectPluginDrawing();
    DoEventsSleep();
    return quitting ? int32_t(1) : int32_t(0);
  });
}

void VelmGetFontType(char* face, int32_t* index) {
  if (face) {
    const size_t n = std::min<size_t>(selectedFontFace.size(), 255);
    std::memcpy(face, selectedFontFace.data(), n);
    face[n] = '\0';
  }
  if (!index) return;
  const int32_t count = std::clamp(fontFaceCount, 0, kFontFaceCapacity);
  for (int32_t i = 0; i < count; ++i) {
    if (!FontFaceTable[i].empty() && FontFaceTable[i] == selectedFontFace) {
      *index = i;
      return;
    }
  }
}

int32_t GetSpriteData(int32_t n, int32_t* cellWidth, int32_t* height, int32_t* cellCount) {
  const Surface* s = SpriteSurface(n);
  if (!s) return 0;
  const int32_t cells = std::max(s->cellCount, 1);
  int32_t w = s->dib.width / cells;
  if (s->transMode == 1) w /= 2;
  if (cellWidth) *cellWidth = w;
  if (height) *height = s->dib.height;
  if (cellCount) *cellCount = s->cellCount;
  return s->cellCount;
}

void RenderSprite(int32_t n, int32_t cell, int32_t x, int32_t y, int32_t alpha) {
  Surface* s = SpriteSurface(n);
  if (!s) return;
  Guarded([&] {
    // Cells below 0 would select a column left of the image.
    s->cell = std::max(cell, 0);
    s->alpha = std::clamp(alpha, -1, 255);
    const ClipRect screen = ScreenClip();
    const int64_t right = int64_t(x) + s->SurfaceCellWidth(), bottom = int64_t(y) + s->dib.height;
    ClipRect clip{std::max(x, screen.left), std::max(y, screen.top),
                  int32_t(std::min<int64_t>(right, screen.right)), int32_t(std::min<int64_t>(bottom, screen.bottom))};
    if (clip.left > clip.right || clip.top > clip.bottom) return;
    BlitSprite(*s, NextImage, &clip, x, y);
  });
}

void DrawSP(int32_t n, int32_t cell, int32_t alpha, int32_t x, int32_t y) {
  Surface* s = SpriteSurface(n);
  if (!s) return;
  Guarded([&] {
    KeepClampedCellAndAlpha(*s, cell, alpha);
    const ClipRect clip = ScreenClip();
    BlitSprite(*s, BackBuffer, &clip, x, y);
  });
}

void DrawSP2(int32_t n, int32_t cell, int32_t alpha, int32_t cx, int32_t cy, int32_t scaleX, int32_t scaleY,
             int32_t angle) {
  Surface* s = SpriteSurface(n);
  if (!s) return;
  Guarded([&] {
    KeepClampedCellAndAlpha(*s, cell, alpha);
    BlitSpriteRotZoom(*s, BackBuffer, cx, cy, scaleX, scaleY, angle, 0);
  });
}

void DrawBG(void) {
  Guarded([] { BackBuffer.BltIntoSurface(0, 0, ScreenSize.width, ScreenSize.height, BackgroundSurface, 0, 0); });
}

void DrawBG2(int32_t cx, int32_t cy, int32_t scaleX, int32_t scaleY, int32_t angle) {
  Guarded([&] {
    BackgroundSurface.transMode = 3;
    BackgroundSurface.cellCount = 1;
    BackgroundSurface.cell = 0;
    BackgroundSurface.alpha = 255;
    BlitSpriteRotZoom(BackgroundSurface, BackBuffer, cx, cy, scaleX, scaleY, angle, 0);
  });
}

void DrawClear(void) {
  Guarded([] { BackBuffer.FillSurfaceRect(0, 0, ScreenSize.width, ScreenSize.height, 0); });
}

void DrawFill(int32_t r, int32_t g, int32_t b) {
  Guarded([&] {
    const uint32_t rgb = uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
    BackBuffer.FillSurfaceRect(0, 0, ScreenSize.width, ScreenSize.height, RgbToGdi(rgb));
  });
}

int32_t BltSpriteTo(VelmDC dc, int32_t n) {
  const Surface* s = SpriteSurface(n);
  return s && BlitDibTo(s->dib, dc) ? 1 : 0;
}

int32_t BltBGTo(VelmDC dc) { return BlitDibTo(BackgroundSurface.dib, dc) ? 1 : 0; }

void AllocDIB(PluginDib* out, const char* spec) {
  if (!out) return;
  *out = PluginDib{};
  if (!spec) return;
  Guarded([&] {
    Surface s;
    LoadImageToSurface(s, spec);
    const Dib& d = s.dib;
    if (!d.HasImage() || d.bits.empty()) return;
    const size_t size = d.imageSize > 0 ? std::min(d.bits.size(), size_t(d.imageSize)) : d.bits.size();
    auto* bits = static_cast<uint8_t*>(std::malloc(size));
    if (!bits) throw std::bad_alloc();
    std::memcpy(bits, d.bits.data(), size);
    out->width = d.width;
    out->height = d.height;
    out->paletteSize = d.paletteSize;
    out->bits = bits;
  });
}

void FreeDIB(PluginDib* dib) {
  if (!dib) return;
  std::free(dib->bits);
  dib->bits = nullptr;
}

int32_t QXAGetFile(const char* name, char* archivePath, int32_t* offset, int32_t* length) {
  if (!name) return 0;
  return Guarded([&] {
    ArcEntryInfo entry;
    if (FindArchiveEntry(name, entry) < 0) return int32_t(0);
    if (archivePath) {
      const size_t n = std::min<size_t>(entry.archivePath.size(), 255);
      std::memcpy(archivePath, entry.archivePath.data(), n);
      archivePath[n] = '\0';
    }
    if (offset) *offset = int32_t(std::clamp<int64_t>(entry.offset, INT32_MIN, INT32_MAX));
    if (length) *length = int32_t(std::clamp<int64_t>(entry.length, INT32_MIN, INT32_MAX));
    return int32_t(1);
  });
}

}  // extern "C"
