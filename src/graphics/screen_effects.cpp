#include "graphics/screen_effects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "core/variables.h"
#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/effect_kernels.h"
#include "graphics/screen_effect_kernels.h"
#include "platform/platform.h"
#include "text/text_window.h"

namespace velm {
namespace {

// One random shake lasts this long.
constexpr int32_t kQuakeStepMs = 100;
// Every step of a shake round: the offset as a multiple of s, or the
// round's amplitude (marked kPeak).
constexpr int32_t kPeak = 99;
constexpr int32_t kRoundSteps[16] = {0, 1, 2, 3, kPeak, 3, 2, 1, 0, -1, -2, -3, -kPeak, -3, -2, -1};
// The flush-out steps i = 4 .. 31; its step time is a 27th of the time.
constexpr int32_t kFlushFirst = 4, kFlushLast = 31, kFlushDivisor = 27;
constexpr int32_t kFlushAlpha = 64;

bool Is24(const Surface& s) { return s.HasImage() && s.dib.BitCount() == 24; }

// The main window's picture, looked up at each use; empty without a window.
platform::WindowPicture* Picture() {
  if (!enginePtr || !enginePtr->window) return nullptr;
  platform::WindowPicture& p = platform::GetWindowPicture(enginePtr->window);
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height)) return nullptr;
  return &p;
}

void Present() {
  if (enginePtr && enginePtr->window) platform::PresentWindow(enginePtr->window);
}

// The surface shown moved by (dx, dy); what it does not cover is black.
void ShowShifted(const Surface& s, int64_t dx, int64_t dy) {
  platform::WindowPicture* p = Picture();
  if (!p) return;
  const bool usable = Is24(s);
  const int64_t w = p->width;
  for (int64_t y = 0; y < p->height; ++y) {
    uint32_t* row = p->pixels.data() + size_t(y) * size_t(w);
    const int64_t sy = y - dy;
    int64_t x0 = 0, x1 = 0;  // the columns the surface covers
    if (usable && sy >= 0 && sy < s.dib.height) {
      x0 = std::clamp<int64_t>(dx, 0, w);
      x1 = std::clamp<int64_t>(dx + s.dib.width, x0, w);
    }
    std::fill(row, row + x0, 0u);
    if (x1 > x0) effect::BgrToPicture(row + x0, s.dib.Row(int32_t(sy)) + 3 * (x0 - dx), int32_t(x1 - x0));
    std::fill(row + x1, row + w, 0u);
  }
  Present();
}

void ShowAtRest(const Surface& s) { ShowShifted(s, 0, 0); }

uint32_t Elapsed(uint32_t since) { return platform::TimeGetTime() - since; }

void SleepUntil(uint32_t since, int64_t ms) {
  const uint32_t spent = Elapsed(since);
  if (ms > 0 && int64_t(spent) < ms) platform::Sleep(uint32_t(ms - spent));
}

// One of -3a .. 3a from the engine's generator.
int64_t RandomOffset(int32_t amplitude) { return int64_t(amplitude) * (NextRandom() % 7 - 3); }

// The rounds of a horizontal or vertical shake: amplitude peak * r, step
// stride * r, for r = n down to 1.
void ShakeRounds(int32_t n, int32_t time, int32_t peak, int32_t stride, bool horizontal) {
  if (n > 0) {
    const int64_t stepTime = int64_t(time) / (16 * int64_t(n));
    for (int64_t r = n; r >= 1; --r) {
      for (const int32_t k : kRoundSteps) {
        const uint32_t start = platform::TimeGetTime();
        const int64_t offset = k == kPeak ? peak * r : k == -kPeak ? -peak * r : k * stride * r;
        ShowShifted(BackBuffer, horizontal ? offset : 0, horizontal ? 0 : offset);
        SleepUntil(start, stepTime);
      }
    }
  }
  ShowAtRest(BackBuffer);
}

// The middle of BackBuffer stretched over WorkSurface, every byte brightened.
void ZoomBrightened(int32_t i) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  const int64_t sw = 3 * int64_t(W) / i, sh = 3 * int64_t(H) / i;
  const int64_t sx = W / 2 - (3 * int64_t(W) / 2) / i, sy = H / 2 - (3 * int64_t(H) / 2) / i;
  Dib& work = WorkSurface.dib;
  const Dib& back = BackBuffer.dib;
  std::vector<int32_t> offsets(size_t(work.width));
  for (int64_t x = 0; x < work.width; ++x) {
    const int64_t column = std::clamp<int64_t>(sx + x * sw / work.width, 0, back.width - 1);
    offsets[size_t(x)] = int32_t(3 * column);
  }
  const size_t rowBytes = 3 * size_t(back.width);
  int64_t previous = -1;
  for (int64_t y = 0; y < work.height; ++y) {
    const int64_t row = std::clamp<int64_t>(sy + y * sh / work.height, 0, back.height - 1);
    // The zoom repeats source rows: a repeated one is the row above again.
    if (row == previous) {
      std::memcpy(work.Row(int32_t(y)), work.Row(int32_t(y - 1)), 3 * size_t(work.width));
      continue;
    }
    effect::StretchBrightenRow(work.Row(int32_t(y)), back.Row(int32_t(row)), rowBytes, offsets.data(), work.width,
                               8 * i);
    previous = row;
  }
}

// WorkSurface onto NextImage as an opaque sprite of constant alpha, with
// WorkSurface's own drawing settings put back afterwards.
void BlendWorkIntoNext() {
  Surface& s = WorkSurface;
  const int32_t mode = s.transMode, alpha = s.alpha, cell = s.cell, cells = s.cellCount;
  s.transMode = 3;
  s.alpha = kFlushAlpha;
  s.cell = 0;
  s.cellCount = 1;
  BlitSprite(s, NextImage, nullptr, 0, 0);
  s.transMode = mode;
  s.alpha = alpha;
  s.cell = cell;
  s.cellCount = cells;
}

bool FlushOutSurfacesReady() {
  for (const Surface* s : {&BackBuffer, &NextImage, &WorkSurface}) {
    if (!Is24(*s) || s->dib.width != ScreenSize.width || s->dib.height != ScreenSize.height) return false;
  }
  return ScreenSize.width > 0 && ScreenSize.height > 0;
}

}  // namespace

void Quake(int32_t amplitude, int32_t time) {
  const int32_t steps = time / kQuakeStepMs;
  for (int32_t k = 0; k < steps; ++k) {
    const uint32_t start = platform::TimeGetTime();
    // Horizontal first: two successive numbers of the generator.
    const int64_t dx = RandomOffset(amplitude);
    const int64_t dy = RandomOffset(amplitude);
    ShowShifted(BackBuffer, dx, dy);
    while (Elapsed(start) < uint32_t(kQuakeStepMs)) platform::Sleep(1);
  }
  ShowAtRest(BackBuffer);
}

void QuakeX(int32_t n, int32_t time) { ShakeRounds(n, time, 16, 4, true); }

void QuakeY(int32_t n, int32_t time) { ShakeRounds(n, time, 12, 3, false); }

void FlushOutEffect(int32_t time) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  if (FlushOutSurfacesReady()) {
    const int64_t stepTime = time / kFlushDivisor;
    for (int32_t i = kFlushFirst; i <= kFlushLast; ++i) {
      const uint32_t start = platform::TimeGetTime();
      ZoomBrightened(i);
      BlendWorkIntoNext();
      ShowAtRest(NextImage);
      SleepUntil(start, stepTime);
    }
  }
  constexpr uint32_t kWhite = 0xFFFFFF;
  BackBuffer.FillSurfaceRect(0, 0, W, H, kWhite);
  NextImage.FillSurfaceRect(0, 0, W, H, kWhite);
  BackgroundSurface.FillSurfaceRect(0, 0, W, H, kWhite);
  ShowAtRest(NextImage);
}

void TintRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& surface, uint32_t menuColour) {
  const int64_t w = std::min<int64_t>(int64_t(right) - left + 1, ScreenSize.width);
  const int64_t h = std::min<int64_t>(int64_t(bottom) - top + 1, ScreenSize.height);
  if (w <= 0 || h <= 0) return;
  textWindowShown = 1;
  if (!Is24(surface)) return;
  Dib& dib = surface.dib;
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(left) + w, dib.width);
  const int64_t y1 = std::min<int64_t>(int64_t(top) + h, dib.height);
  const auto& tr = AlphaTable[(menuColour >> 16) & 0xFF];
  const auto& tg = AlphaTable[(menuColour >> 8) & 0xFF];
  const auto& tb = AlphaTable[menuColour & 0xFF];
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* p = dib.Row(int32_t(y));
    for (int64_t x = x0; x < x1; ++x) {
      uint8_t* q = p + 3 * x;
      q[0] = tb[q[0]];
      q[1] = tg[q[1]];
      q[2] = tr[q[2]];
    }
  }
}

}  // namespace velm
