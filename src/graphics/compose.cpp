/*
 * Builds the screen picture in NextImage by painting layers back to front, so whatever is drawn
 * later covers what came before. The global settings here choose which layers take part and in
 * which order; ComposeRect reads them on each call and runs the drawing helpers over one area. The
 * Dirty functions work apart from that: they only widen DirtyRect, and the caller hands it to
 * ComposeRect and resets it. Filters change pixels in place, so their position among the layers
 * decides what they colour.
 */
#include "graphics/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/bars.h"
#include "graphics/rotate.h"
#include "graphics/screen_effect_kernels.h"
#include "graphics/sprites.h"
#include "plugins/plugins.h"
#include "text/text_window.h"

namespace velm {

DirtyRectT DirtyRect;
BackgroundAreaT BackgroundArea;
SpriteHideRangeT SpriteHideRange;
ScreenFilterT ScreenFilter;
int32_t spritesHidden = 0;
int32_t keepStandingImages = 0;
int32_t extSpritesHidden = 0;
int32_t standingImageDepth = 499;
int32_t windowBehindSprites = 0;
int32_t modeQuil = 0;
int32_t windowEraseActive = 0;

namespace {


// Positions can be any 32-bit number, so sums are made in 64 bits and pinned here instead of
// wrapping to the other side of the screen.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// An opaque picture at or beyond every edge hides the background.
bool Covers(int64_t x, int64_t y, const Surface& s) {
  // The far edges count, not the size alone: on a 640-wide screen a 700-wide picture at x -30
  // reaches 670 and covers the width.
  return x <= 0 && y <= 0 && x + s.SurfaceCellWidth() >= ScreenSize.width &&
         y + s.dib.height >= ScreenSize.height;
}

bool BackgroundCovered() {
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    const Surface& s = SpriteTable.surface[n];
    if (!SpriteTable.name[n].empty() && SpriteTable.visible[n] && s.transMode == 3 && s.alpha == 255 &&
        Covers(SpriteTable.x[n], SpriteTable.y[n], s)) {
      return true;
    }
  }
  for (int32_t i = 0; i < kStandingImageCount; ++i) {
    const Surface& s = StandingImages.surface[i];
    if (!StandingImages.name[i].empty() && s.transMode == 3 &&
        Covers(StandingImages.x[i], StandingImages.y[i], s)) {
      return true;
    }
  }
  return false;
}

void DrawBackground(int32_t l, int32_t t, int32_t r, int32_t b) {
  const int32_t w = r - l + 1, h = b - t + 1;
  if (BackgroundArea.x == -1) {
    NextImage.BltIntoSurface(l, t, w, h, BackgroundSurface, l, t);
    return;
  }
  // FillSurfaceRect would forget NextImage's name; the fill is a plain one.
  std::string name = NextImage.name;
  NextImage.FillSurfaceRect(l, t, r + 1, b + 1, 0);
  NextImage.name = std::move(name);
  const BackgroundAreaT& a = BackgroundArea;
  // Only inside the area, and only inside what is being composed.
  const int64_t cols = std::min<int64_t>(w, int64_t(a.width) - (int64_t(l) - a.x));
  const int64_t rows = std::min<int64_t>(h, int64_t(a.height) - (int64_t(t) - a.y));
  if (cols <= 0 || rows <= 0) return;
  // The source position is relative to the area's corner. With the area at x 100, 200 wide, and
  // composing from l = 150 over 300 columns, cols is 200 - 50 = 150 and the copy starts at
  // background column 50.
  NextImage.BltIntoSurface(l, t, int32_t(cols), int32_t(rows), BackgroundSurface, Clamp32(int64_t(l) - a.x),
                           Clamp32(int64_t(t) - a.y));
}

void DrawSprite(int32_t n, const ClipRect& clip) {
  if (n >= SpriteHideRange.low && n <= SpriteHideRange.high) return;
  const std::string& name = SpriteTable.name[n];
  if (name.empty() || !SpriteTable.visible[n]) return;
  // A name like *3 stands for layer 3, which draws straight into NextImage's bits. This comes
  // before the check below, so layers on sprites 0 to 9 are not held back by it.
  if (name[0] == '*') {
    const int32_t layer = std::atoi(name.c_str() + 1);
    if (layer >= 0 && layer < kLayerCount) {
      CallLayerDraw(layer, NextImage.dib.bits.data(), clip.left, clip.top, clip.right, clip.bottom);
    }
    return;
  }
  if (modeQuil && windowEraseActive && n <= 9) return;
  BlitSprite(SpriteTable.surface[n], NextImage, &clip, SpriteTable.x[n], SpriteTable.y[n]);
}

void DrawBackSprites(const ClipRect& clip) {
  if (spritesHidden) return;
  // Counting down puts lower numbers on top. This pass and DrawFrontSprites split the table at
  // standingImageDepth, so a sprite belongs to exactly one of them; n >= 0 ends the loop when the
  // depth is negative.
  for (int32_t n = kSpriteCount - 1; n > standingImageDepth && n >= 0; --n) DrawSprite(n, clip);
}

void DrawFrontSprites(const ClipRect& clip) {
  if (spritesHidden) return;
  // The min keeps a depth beyond the table from indexing past its end; all sprites then belong to
  // this pass.
  for (int32_t n = std::min(standingImageDepth, kSpriteCount - 1); n >= 0; --n) DrawSprite(n, clip);
}

void DrawStandingImage(int32_t i, const ClipRect& clip) {
  if (StandingImages.name[i].empty()) return;
  BlitSprite(StandingImages.surface[i], NextImage, &clip, StandingImages.x[i], StandingImages.y[i]);
}

void DrawStandingImages(const ClipRect& clip) {
  if (spritesHidden && !keepStandingImages) return;
  const std::string& order = StandingImages.order;
  if (order.empty()) {
    for (int32_t i = 0; i < kStandingImageCount; ++i) DrawStandingImage(i, clip);
    return;
  }
  // The third letter first, so the first one ends on top.
  for (int pos = 2; pos >= 0; --pos) {
    // A short order leaves its missing places undrawn: "lc" skips the third, draws image 1, then
    // image 0 over it.
    const char c = size_t(pos) < order.size() ? order[size_t(pos)] : '\0';
    if (c == 'l' || c == 'L') DrawStandingImage(0, clip);
    else if (c == 'c' || c == 'C') DrawStandingImage(1, clip);
    else if (c == 'r' || c == 'R') DrawStandingImage(2, clip);
  }
}

void DrawExtSprites() {
  if (extSpritesHidden) return;
  for (int32_t n = kExtSpriteCount - 1; n >= 0; --n) {
    ExtSprite& e = ExtSpriteTable[n];
    if (e.name.empty() || !e.visible) continue;
    BlitSpriteRotZoom(e.surface, NextImage, e.centerX, e.centerY, e.scaleX, e.scaleY, e.angle, e.additive);
  }
}

void DrawBarsAndNumbers(const ClipRect& clip) {
  if (windowEraseActive && modeQuil) return;
  DrawBars(clip);
  DrawNumberDisplays(clip);
}

}  // namespace

void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DirtyRectT& d = DirtyRect;
  if (d.IsEmpty()) {
    // Replaced, not merged: a union with the all-zero empty value would stretch the area to the
    // top-left corner.
    d = DirtyRectT{left, top, right, bottom};
  } else {
    d.left = std::min(d.left, left);
    d.top = std::min(d.top, top);
    d.right = std::max(d.right, right);
    d.bottom = std::max(d.bottom, bottom);
  }
  d.left = std::max(d.left, 0);
  d.top = std::max(d.top, 0);
  d.right = std::min(d.right, ScreenSize.width - 1);
  d.bottom = std::min(d.bottom, ScreenSize.height - 1);
}

void DirtySpriteRect(int32_t n) {
  if (n < 0 || n >= kSpriteCount) return;
  const Surface& s = SpriteTable.surface[n];
  const int64_t x = SpriteTable.x[n], y = SpriteTable.y[n];
  AddDirtyRect(Clamp32(x), Clamp32(y), Clamp32(x + s.SurfaceCellWidth() + 1), Clamp32(y + s.dib.height + 1));
}

void DirtySprite2Rect(int32_t n) {
  if (n < 0 || n >= kExtSpriteCount) return;
  const ExtSprite& e = ExtSpriteTable[n];
  const int64_t w = int64_t(e.surface.SurfaceCellWidth()) * e.scaleX / 100;
  const int64_t h = int64_t(e.surface.dib.height) * e.scaleY / 100;
  // Half the scaled diagonal reaches the corners at any angle: 300 x 400 at scale 100 gives (500 +
  // 1) / 2 = 250 each way from the centre. Squaring also drops the sign of a negative scale.
  const int64_t r = int64_t(std::sqrt(double(w) * double(w) + double(h) * double(h)) + 1) / 2;
  AddDirtyRect(Clamp32(e.centerX - r), Clamp32(e.centerY - r), Clamp32(e.centerX + r), Clamp32(e.centerY + r));
}

void ApplyScreenFilters(Surface& target, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Dib& dib = target.dib;
  if (!dib.HasImage() || dib.BitCount() != 24) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, dib.width - 1);
  bottom = std::min(bottom, dib.height - 1);
  if (left > right || top > bottom) return;
  const ScreenFilterT& f = ScreenFilter;
  // Other nega values do nothing. Without monocro, 1 and 2 give the same picture; with it, 1 tints
  // the negative and 2 inverts the tinted picture.
  if (f.nega != 1 && !f.monocro && f.nega != 2) return;
  const int32_t count = right - left + 1;
  const size_t bytes = 3 * size_t(count);
  // Scripts and save files give the tint any number; it indexes the
  // product table.
  const int32_t red = std::clamp(f.monocroRed, 0, 255), green = std::clamp(f.monocroGreen, 0, 255),
                blue = std::clamp(f.monocroBlue, 0, 255);
  for (int32_t y = top; y <= bottom; ++y) {
    uint8_t* p = dib.Row(y) + 3 * size_t(left);
    if (f.nega == 1) effect::NegateBytes(p, bytes);
    if (f.monocro) effect::MonochromeRow(p, count, red, green, blue);
    if (f.nega == 2) effect::NegateBytes(p, bytes);
  }
}

void ComposeRect(const DirtyRectT* rect) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  if (!NextImage.HasImage() || NextImage.dib.BitCount() != 24) return;
  // 1. The area: one column and one row more than the rectangle.
  int64_t l = 0, t = 0, r = W - 1, b = H - 1;
  ClipRect clip{0, 0, W, H};
  if (rect) {
    // An all-zero rectangle is not skipped here: it composes columns and rows 0 to 1. Callers with
    // nothing pending must decide that themselves.
    l = std::max(rect->left, 0);
    t = std::max(rect->top, 0);
    r = std::min<int64_t>(int64_t(rect->right) + 1, W - 1);
    b = std::min<int64_t>(int64_t(rect->bottom) + 1, H - 1);
    clip = ClipRect{rect->left, rect->top, Clamp32(int64_t(rect->right) + 1), Clamp32(int64_t(rect->bottom) + 1)};
  }
  // NextImage has the screen's size; never compose outside it.
  r = std::min<int64_t>(r, NextImage.dib.width - 1);
  b = std::min<int64_t>(b, NextImage.dib.height - 1);
  // Nothing is left of a rectangle wholly off the screen, so no layer runs.
  if (r - l + 1 < 1 || b - t + 1 < 1) return;
  const int32_t L = int32_t(l), Tp = int32_t(t), R = int32_t(r), B = int32_t(b);
  // The text window over exactly what is composed, the extra column and row too.
  const DirtyRectT composed{L, Tp, R, B};

  // 2. The background, unless an opaque picture covers the whole screen.
  if (!BackgroundCovered()) DrawBackground(L, Tp, R, B);
  // 3.-4. Sprites behind the standing images, then the standing images.
  DrawBackSprites(clip);
  DrawStandingImages(clip);
  // 5. The rest, in one of two orders.
  if (!windowBehindSprites) {
    // Normal order: the filters colour both kinds of sprites, while bars, numbers and the text
    // window come later and keep their own colours.
    DrawFrontSprites(clip);
    DrawExtSprites();
    // The filters take the same area the background was given. Inverting pixels not repainted in
    // this call would turn them back.
    ApplyScreenFilters(NextImage, L, Tp, R, B);
    DrawBarsAndNumbers(clip);
    if (textWindowDrawn) ComposeTextWindowRect(&composed);
  } else {
    // Here the filters reach only the background, the back sprites and the standing images. The
    // text window goes under the front sprites, and what follows the filters stays uncoloured.
    ApplyScreenFilters(NextImage, L, Tp, R, B);
    DrawExtSprites();
    if (textWindowDrawn) ComposeTextWindowRect(&composed);
    DrawFrontSprites(clip);
    DrawBarsAndNumbers(clip);
  }
}

}  // namespace velm
