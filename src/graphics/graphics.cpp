/*
 * Sets up and resets the screen surfaces and the state drawn on them, and converts between
 * BackBuffer and the window's 32-bit picture in both directions. ScreenSize has to be set first,
 * because the surfaces, the reset fills and the standing image positions are all taken from it.
 */
#include "graphics/graphics.h"

#include <algorithm>

#include "core/engine.h"
#include "graphics/bars.h"
#include "graphics/compose.h"
#include "graphics/effect_kernels.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "text/glyph.h"

namespace velm {

// Integer division drops the remainder before the multiplication: a width of 802 gives centres
// 200, 401 and 600. The baseline is the bottom edge of the screen.
void SetStandingImageCentres() {
  const int32_t w = ScreenSize.width;
  StandingImages.centreX[0] = w / 4;
  StandingImages.centreX[1] = w / 2;
  StandingImages.centreX[2] = (w / 4) * 3;
  StandingImages.baseline = ScreenSize.height;
}

void CreateScreenSurfaces() {
  for (Surface* s : {&BackBuffer, &NextImage, &BackgroundSurface, &WorkSurface}) {
    // The depth must stay 24 bits, as both picture conversions below return without doing anything
    // for another depth.
    s->CreateSurface(ScreenSize.width, ScreenSize.height, 24);
  }
  CreateGlyphCanvas();
}

void GraphicsRunDefaults() {
  defaultTransMode = 0;
  systemImageLoading = 0;
  // The picture-plug-in table is filled again by the define block.
  for (std::string& entry : PictureLoaderTable) entry.clear();
  pictureLoaderCount = 0;
}

void GraphicsResetState() {
  SpriteHideRange = SpriteHideRangeT{};
  StandingImages.order.clear();
  spritesHidden = 0;
  extSpritesHidden = 0;
  // Nothing is left pending, which fits the fills below: BackBuffer and NextImage end up with the
  // same colour.
  DirtyRect = DirtyRectT{};
  const int32_t w = ScreenSize.width, h = ScreenSize.height;
  BackBuffer.FillSurfaceRect(0, 0, w, h, 0);
  // Without an engine or a window only the surfaces are reset. Otherwise the cleared BackBuffer
  // has to be painted into the picture before it is presented.
  if (enginePtr && enginePtr->window) {
    PaintBackBuffer(platform::GetWindowPicture(enginePtr->window));
    platform::PresentWindow(enginePtr->window);
  }
  NextImage.FillSurfaceRect(0, 0, w, h, 0);
  BackgroundSurface.FillSurfaceRect(0, 0, w, h, 0);
  backgroundName = "black";
  ClearSpriteTables();
  windowEraseActive = 0;
  ClearBarsAndNumberDisplays();
  ScreenFilter = ScreenFilterT{};
}

void PaintBackBuffer(platform::WindowPicture& picture) {
  const Dib& dib = BackBuffer.dib;
  if (!dib.HasImage() || dib.BitCount() != 24) return;
  // Only the overlap is copied, from the first row and column on; picture pixels outside it keep
  // their values.
  const int32_t w = std::min(picture.width, dib.width), h = std::min(picture.height, dib.height);
  if (picture.pixels.size() < size_t(picture.width) * size_t(std::max(picture.height, 0))) return;
  if (w <= 0) return;
  for (int32_t y = 0; y < h; ++y) {
    // Rows of the picture are a full picture.width apart even when fewer pixels are copied.
    effect::BgrToPicture(picture.pixels.data() + size_t(y) * size_t(picture.width), dib.Row(y), w);
  }
}

// The reverse of PaintBackBuffer: the top byte of each pixel is dropped, and BackBuffer pixels
// beyond the picture's size stay as they were.
void ReadPictureIntoBackBuffer(const platform::WindowPicture& picture) {
  Dib& dib = BackBuffer.dib;
  if (!dib.HasImage() || dib.BitCount() != 24) return;
  if (picture.pixels.size() < size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0))) return;
  const int32_t w = std::min(picture.width, dib.width), h = std::min(picture.height, dib.height);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* src = picture.pixels.data() + size_t(y) * size_t(picture.width);
    uint8_t* p = dib.Row(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      p[0] = uint8_t(src[x]);
      p[1] = uint8_t(src[x] >> 8);
      p[2] = uint8_t(src[x] >> 16);
    }
  }
}

}  // namespace velm
