#include "graphics/effect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/effect_kernels.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/platform.h"
#include "plugins/plugins.h"

namespace velm {

EffectTableT EffectTable;
int32_t effectSpeed = 0;
int32_t effectCut = 0;
int32_t effectPause = 30;

void EffectTableT::Reset() {
  for (EffectEntry& e : entries) {
    e.type = -1;
    e.time = 0;
  }
  entries[0].type = 0;
  entries[1].type = 1;
}

void ResetEffectTable() { EffectTable.Reset(); }
void ResetEffectSpeed() { effectSpeed = 0; }

namespace {

using platform::WindowPicture;

bool Skipping() { return skipMode != 0 || IsSkipKeyDown() != 0; }

// The inclusive area of one transition, already inside the screen.
struct Area {
  int32_t l = 0, t = 0, r = 0, b = 0;
  int32_t Width() const { return r - l + 1; }
  int32_t Height() const { return b - t + 1; }
};

// Where the steps draw: the main window's own picture, looked up at each
// use because a message handled between steps may resize or replace it.
// Without a window the picture is empty and every drawing clips to nothing.
struct Canvas {
  platform::WindowHandle window = enginePtr ? enginePtr->window : 0;

  WindowPicture& Picture() const { return platform::GetWindowPicture(window); }
  int32_t Width() const { return Picture().width; }
  int32_t Height() const { return Picture().height; }
  bool Usable() const {
    const WindowPicture& p = Picture();
    return p.width > 0 && p.height > 0 && p.pixels.size() >= size_t(p.width) * size_t(p.height);
  }
  uint32_t* Row(int32_t y) { return Picture().pixels.data() + size_t(y) * size_t(Picture().width); }
  void Present() { platform::PresentWindow(window); }
};

// Copies w x h pixels at (x, y) of a 24-bit screen surface into the same
// place of the picture, clipped to both.
void CopyToCanvas(Canvas& c, const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h) {
  const Dib& d = s.dib;
  if (!c.Usable() || !d.HasImage() || d.BitCount() != 24) return;
  const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int64_t x1 = std::min<int64_t>({int64_t(x) + w, d.width, c.Width()});
  const int64_t y1 = std::min<int64_t>({int64_t(y) + h, d.height, c.Height()});
  if (x1 <= x0) return;
  for (int64_t row = y0; row < y1; ++row) {
    effect::BgrToPicture(c.Row(int32_t(row)) + x0, d.Row(int32_t(row)) + 3 * x0, int32_t(x1 - x0));
  }
}

void ShowArea(Canvas& c, const Surface& s, const Area& a) {
  CopyToCanvas(c, s, a.l, a.t, a.Width(), a.Height());
  c.Present();
}

void ShowWhole(Canvas& c, const Surface& s) {
  CopyToCanvas(c, s, 0, 0, ScreenSize.width, ScreenSize.height);
  c.Present();
}

void Pause(int32_t ms) {
  // A negative pause would be an endless sleep.
  if (ms > 0) platform::Sleep(uint32_t(ms));
}

uint32_t Elapsed(uint32_t since) { return platform::TimeGetTime() - since; }

// Sleeps until `ms` have passed since `since`; nothing when they have.
void SleepUntil(uint32_t since, int64_t ms) {
  const uint32_t spent = Elapsed(since);
  if (ms > 0 && int64_t(spent) < ms) platform::Sleep(uint32_t(ms - spent));
}

// One step of a stepped type: draw, handle at most one message, sleep the
// rest of the step time.
template <typename Draw>
void Step(int64_t stepTime, Draw draw) {
  const uint32_t start = platform::TimeGetTime();
  draw();
  DoEventsOnce();
  SleepUntil(start, stepTime);
}

// ---- 2 to 9: shutters and diagonal sweeps -------------------------------------

void ColumnsStep(Canvas& c, const Area& a, int32_t first, int32_t stride) {
  for (int64_t x = first; x <= a.r; x += stride) CopyToCanvas(c, NextImage, int32_t(x), a.t, 1, a.Height());
}

void RowsStep(Canvas& c, const Area& a, int32_t first, int32_t stride) {
  for (int64_t y = first; y <= a.b; y += stride) CopyToCanvas(c, NextImage, a.l, int32_t(y), a.Width(), 1);
}

void Shutter(Canvas& c, const Area& a, int32_t time, bool columns, bool forward) {
  const int64_t stepTime = time / 16;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t i = forward ? k : 15 - k;
    Step(stepTime, [&] {
      if (columns) ColumnsStep(c, a, a.l + i, 16);
      else RowsStep(c, a, a.t + i, 16);
      c.Present();
    });
  }
}

// The 24 lines s - 23k (k = 0..23) that lie within lo..hi.
template <typename Line>
void SweepLines(int64_t s, int32_t lo, int32_t hi, Line line) {
  for (int32_t k = 0; k < 24; ++k) {
    const int64_t v = s - 23 * k;
    if (v >= lo && v <= hi) line(int32_t(v));
  }
}

void Sweep(Canvas& c, const Area& a, int32_t time, bool columns, bool forward) {
  const int64_t W = ScreenSize.width, H = ScreenSize.height;
  const int64_t S = columns ? W * 1170 / 640 - 1 : H * 1010 / 480 - 1;
  const int64_t stepTime = columns ? (int64_t(time) * W / 640) / 48 : (int64_t(time) * H / 480) / 42;
  if (S < 0) return;
  // Forward from 0 up to S, backward from S itself down to 0: the two run
  // through different diagonals unless S is a multiple of 24.
  for (int64_t k = 0; k <= S / 24 * 24; k += 24) {
    const int64_t s = forward ? k : S - k;
    Step(stepTime, [&] {
      if (columns) SweepLines(s, a.l, a.r, [&](int32_t x) { CopyToCanvas(c, NextImage, x, a.t, 1, a.Height()); });
      else SweepLines(s, a.t, a.b, [&](int32_t y) { CopyToCanvas(c, NextImage, a.l, y, a.Width(), 1); });
      c.Present();
    });
  }
}

// ---- 11 to 14: slides over the whole window ---------------------------------------

// Moves the whole picture by (dx, dy); what is uncovered keeps its pixels.
void Scroll(Canvas& c, int32_t dx, int32_t dy) {
  const int32_t w = c.Width(), h = c.Height();
  if (dx > 0 && dx < w) {
    for (int32_t y = 0; y < h; ++y) std::memmove(c.Row(y) + dx, c.Row(y), size_t(w - dx) * 4);
  } else if (dx < 0 && -dx < w) {
    for (int32_t y = 0; y < h; ++y) std::memmove(c.Row(y), c.Row(y) - dx, size_t(w + dx) * 4);
  }
  if (dy > 0 && dy < h) {
    std::memmove(c.Row(dy), c.Row(0), size_t(h - dy) * size_t(w) * 4);
  } else if (dy < 0 && -dy < h) {
    std::memmove(c.Row(0), c.Row(-dy), size_t(h + dy) * size_t(w) * 4);
  }
}

// NextImage's w x h pixels at (sx, sy) to (dx, dy) of the picture.
void CopyShifted(Canvas& c, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  const Dib& d = NextImage.dib;
  if (!c.Usable() || !d.HasImage() || d.BitCount() != 24) return;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t srow = sy + r, drow = dy + r;
    if (srow < 0 || srow >= d.height || drow < 0 || drow >= c.Height()) continue;
    const uint8_t* src = d.Row(srow);
    uint32_t* dst = c.Row(drow);
    for (int32_t k = 0; k < w; ++k) {
      const int32_t sc = sx + k, dc = dx + k;
      if (sc < 0 || sc >= d.width || dc < 0 || dc >= c.Width()) continue;
      const uint8_t* p = src + 3 * sc;
      dst[dc] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
}

void Slide(Canvas& c, int32_t type, int32_t time) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  if (!c.Usable()) return;
  const int64_t across = (int64_t(time) * W / 640) / 80, down = (int64_t(time) * H / 480) / 80;
  auto step = [&](int64_t stepTime, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t tx, int32_t ty,
                  int32_t w, int32_t h) {
    Step(stepTime, [&] {
      Scroll(c, dx, dy);
      CopyShifted(c, sx, sy, tx, ty, w, h);
      c.Present();
    });
  };
  switch (type) {
    case 11:
      for (int32_t x = W - 8; x >= 0; x -= 8) step(across, 8, 0, x, 0, 0, 0, 8, H);
      break;
    case 12:
      for (int32_t x = 0; x < W - 7; x += 8) step(across, -8, 0, x, 0, W - 8, 0, 8, H);
      break;
    case 13:
      for (int32_t y = H - 6; y >= 0; y -= 6) step(down, 0, 6, 0, y, 0, 0, W, 6);
      break;
    default:
      for (int32_t y = 0; y <= H - 6; y += 6) step(down, 0, -6, 0, y, 0, H - 6, W, 6);
      break;
  }
}

// ---- 10: cross-fade ---------------------------------------------------------------------

// One pass at level a over the bytes of the area whose offset in the
// bitmap has the parity given; a full screen is one run over the bitmap.
void CrossFadePass(const Area& area, int32_t a, int parity) {
  Dib& work = WorkSurface.dib;
  const Dib& next = NextImage.dib;
  const Dib& old = BackBuffer.dib;
  const int32_t stride = work.Stride();
  if (area.l == 0 && area.Width() == work.width && area.t == 0 && area.Height() == work.height &&
      stride == 3 * work.width) {
    effect::CrossFadeBytes(work.bits.data(), next.bits.data(), old.bits.data(), work.bits.size(), a, parity);
    return;
  }
  for (int32_t y = area.t; y <= area.b; ++y) {
    const int64_t offset = work.DibRowOffset(y) + 3 * int64_t(area.l);
    effect::CrossFadeBytes(work.bits.data() + offset, next.bits.data() + offset, old.bits.data() + offset,
                           size_t(3) * size_t(area.Width()), a, int((parity ^ offset) & 1));
  }
}

void CrossFade(Canvas& c, const Area& area, int32_t time) {
  WorkSurface.BltIntoSurface(0, 0, ScreenSize.width, ScreenSize.height, BackBuffer, 0, 0);
  int32_t a = 1;
  int parity = 1;
  for (;;) {
    const uint32_t start = platform::TimeGetTime();
    CrossFadePass(area, a, parity);
    ShowArea(c, WorkSurface, area);
    if (a == 255) break;
    DoEventsOnce();
    // Our clock counts single milliseconds, so the coarse-timer rule never applies.
    const int64_t e = Elapsed(start);
    int64_t increment = 255;
    if (time > 0) {
      increment = e * 256 / time;
      if (increment < 1) {
        increment = 1;
        SleepUntil(start, time / 256);
      }
    }
    a = int32_t(std::min<int64_t>(a + increment, 255));
    parity ^= 1;
  }
}

// ---- 15 and 18: mask wipes -----------------------------------------------------------

// The mask's first cell tiled over WorkSurface from the top-left corner,
// and the area's blue bytes of it, one per pixel, row by row. False when
// the mask has no picture to tile (a quiet load that failed, no width).
bool TileMask(const std::string& spec, const Area& area, std::vector<uint8_t>& values) {
  Surface mask;
  LoadImageToSurface(mask, spec);
  mask.transMode = 3;
  const int32_t cw = mask.SurfaceCellWidth(), ch = mask.dib.height;
  if (!mask.HasImage() || cw < 1 || ch < 1) return false;
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  for (int32_t y = 0; y < H; y += ch) {
    for (int32_t x = 0; x < W; x += cw) WorkSurface.BltIntoSurface(x, y, cw, ch, mask, mask.CellLeft(0), 0);
  }
  const int32_t w = area.Width();
  values.assign(size_t(w) * size_t(area.Height()), 0);
  for (int32_t y = area.t; y <= area.b; ++y) {
    const uint8_t* p = WorkSurface.dib.Row(y) + 3 * area.l;
    uint8_t* v = values.data() + size_t(y - area.t) * size_t(w);
    for (int32_t x = 0; x < w; ++x) v[x] = p[3 * x];
  }
  return true;
}

void MaskWipe(Canvas& c, const Area& area, int32_t time, const std::string& spec) {
  std::vector<uint8_t> values;
  if (!TileMask(spec, area, values)) return;  // the end copy shows the new picture at once
  const int32_t w = area.Width();
  const int64_t levelTime = time / 256;
  int32_t level = 1;
  do {
    const uint32_t start = platform::TimeGetTime();
    for (int32_t y = area.t; y <= area.b; ++y) {
      const int64_t at = 3 * int64_t(area.l);
      effect::MaskWipeRow(BackBuffer.dib.Row(y) + at, NextImage.dib.Row(y) + at,
                          values.data() + size_t(y - area.t) * size_t(w), WorkSurface.dib.Row(y) + at, w, level);
    }
    ShowArea(c, BackBuffer, area);
    DoEventsOnce();
    int64_t increment = int64_t(Elapsed(start)) / std::max<int64_t>(1, levelTime);
    if (increment < 1) {
      SleepUntil(start, levelTime);
      increment = 1;
    }
    level = int32_t(std::min<int64_t>(level + increment, 255));
  } while (level < 255);
}

void SoftMaskWipe(Canvas& c, const Area& area, int32_t time, const std::string& spec) {
  std::vector<uint8_t> values;
  if (!TileMask(spec, area, values)) return;
  const int32_t w = area.Width();
  std::vector<uint8_t> done(values.size(), 0);
  const std::vector<uint8_t> old = BackBuffer.dib.bits;
  int32_t level = 1;
  do {
    const uint32_t start = platform::TimeGetTime();
    for (int32_t y = area.t; y <= area.b; ++y) {
      const int64_t at = BackBuffer.dib.DibRowOffset(y) + 3 * int64_t(area.l);
      const size_t row = size_t(y - area.t) * size_t(w);
      effect::SoftWipeRow(BackBuffer.dib.bits.data() + at, NextImage.dib.bits.data() + at, old.data() + at,
                          values.data() + row, done.data() + row, w, level);
    }
    ShowArea(c, BackBuffer, area);
    DoEventsOnce();
    if (time <= 0) break;
    int64_t increment = int64_t(Elapsed(start)) * 512 / time;
    if (increment < 1) {
      SleepUntil(start, time / 512);
      increment = 1;
    }
    level = int32_t(std::min<int64_t>(level + increment, 512));
  } while (level < 512);
}

// ---- 16, 17: mosaics; 90: hold -----------------------------------------------------

// Every s x s block of `dst`, laid out from the bottom-left corner, takes
// the colour of its bottom-left pixel in `src` (both screen surfaces).
void Mosaic(Surface& dst, const Surface& src, int32_t s) {
  Dib& d = dst.dib;
  const Dib& from = src.dib;
  if (!d.HasImage() || !from.HasImage() || d.BitCount() != 24 || from.BitCount() != 24 ||
      d.width != from.width || d.height != from.height) {
    return;
  }
  const int32_t W = d.width, H = d.height;
  const size_t stride = size_t(d.Stride());
  // Row 0 of the bits is the bottom row of the screen.
  for (int32_t by = 0; by < H; by += s) {
    const int32_t rows = std::min(s, H - by);
    for (int32_t bx = 0; bx < W; bx += s) {
      const uint8_t* colour = from.bits.data() + size_t(by) * stride + 3 * size_t(bx);
      const uint8_t b = colour[0], g = colour[1], r = colour[2];
      const int32_t cols = std::min(s, W - bx);
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = d.bits.data() + size_t(by + y) * stride + 3 * size_t(bx);
        for (int32_t x = 0; x < cols; ++x, p += 3) {
          p[0] = b;
          p[1] = g;
          p[2] = r;
        }
      }
    }
  }
}

int64_t MosaicStepTime(int32_t time) {
  const int64_t t = time / 10;
  return ScreenSize.width < 640 ? t * 2 : t;
}

void MarkScreenDirty() { AddDirtyRect(0, 0, ScreenSize.width - 1, ScreenSize.height - 1); }

void MosaicOut(Canvas& c, int32_t time) {
  WorkSurface.BltIntoSurface(0, 0, ScreenSize.width, ScreenSize.height, BackBuffer, 0, 0);
  const int64_t stepTime = MosaicStepTime(time);
  const int32_t last = ScreenSize.width >= 640 ? 160 : 80;
  for (int32_t s = 5; s <= last; s *= 2) {
    Step(stepTime, [&] {
      Mosaic(BackBuffer, WorkSurface, s);
      ShowWhole(c, BackBuffer);
    });
  }
  Pause(effectPause);
  MarkScreenDirty();
}

void MosaicIn(Canvas& c, int32_t time) {
  const int64_t stepTime = MosaicStepTime(time);
  const int32_t first = ScreenSize.width >= 640 ? 160 : 80;
  for (int32_t s = first; s >= 5; s /= 2) {
    Step(stepTime, [&] {
      Mosaic(BackBuffer, NextImage, s);
      ShowWhole(c, BackBuffer);
    });
  }
}

void Hold(Canvas& c, int32_t time) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  WorkSurface.BltIntoSurface(0, 0, W, H, BackBuffer, 0, 0);
  for (int32_t k = 0; k < 10; ++k) {
    const uint32_t start = platform::TimeGetTime();
    // Up to one message per screen row, while any are pending.
    for (int32_t row = 0; row < H; ++row) {
      if (!DoEventsOnce()) break;
    }
    ShowWhole(c, BackBuffer);
    WorkSurface.BltIntoSurface(0, 0, W, H, BackBuffer, 0, 0);
    SleepUntil(start, time / 10);
  }
  Pause(effectPause);
  MarkScreenDirty();
}

// The end of every type that shows the new picture.
void FinishEffect(Canvas& c, const Area& a, int32_t type) {
  BackBuffer.BltIntoSurface(a.l, a.t, a.Width(), a.Height(), NextImage, a.l, a.t);
  const platform::Rect r{a.l, a.t, a.r + 1, a.b + 1};
  platform::InvalidateRect(c.window, &r, false);
  platform::UpdateWindow(c.window);
  if (type != 1) Pause(effectPause);
}

// The steps read and write the three screen surfaces at screen coordinates.
bool ScreenSurfacesReady() {
  for (const Surface* s : {&BackBuffer, &NextImage, &WorkSurface}) {
    const Dib& d = s->dib;
    if (!d.HasImage() || d.BitCount() != 24 || d.width != ScreenSize.width || d.height != ScreenSize.height ||
        d.bits.size() < size_t(d.Stride()) * size_t(d.height)) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void EffectError(const char* sjisText) { ScriptError(SJ("エラー"), sjisText); }

}  // namespace

void RunEffect(int32_t type, int32_t time, const std::string& mask, const DirtyRectT* rect) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  const DirtyRectT given = rect ? *rect : DirtyRectT{0, 0, W - 1, H - 1};
  // 1. Plug-in transitions, unless everything is instant now.
  if (type == 99 && !(effectSpeed == 2 || (effectCut && Skipping()))) {
    RunEffectDll(time, mask, given.left, given.top, given.right, given.bottom);
    return;
  }
  // 2.
  if (type == -1) EffectError(SJ("未定義のエフェクトを使いました"));
  if (type == 0) return;
  // 3. The area, kept inside the screen so that no step reads or draws
  // outside a bitmap.
  DirtyRect = DirtyRectT{};
  Area area;
  area.l = std::clamp(given.left, 0, std::max(W, 0));
  area.t = std::clamp(given.top, 0, std::max(H, 0));
  area.r = std::clamp(given.right, -1, std::max(W - 1, -1));
  area.b = std::clamp(given.bottom, -1, std::max(H - 1, -1));
  // 4.
  if (effectSpeed == 1) time /= 2;
  if (effectSpeed == 2) type = 1;
  // 5.
  if (effectSpeed != 2) {
    if ((type == 15 || type == 18) && mask.empty()) EffectError(SJ("エフェクトの三番目の画像指定がありません。"));
    if (Skipping()) {
      if (effectCut) type = 1;
      else time /= 8;
    }
  }
  // 6.
  if (area.Width() < 1 || area.Height() < 1) return;
  // 7.
  if (!((type >= 1 && type <= 18) || type == 90)) {
    EffectError(SJ("不正なエフェクト番号です。EFFECT命令をチェックしてください。"));
  }
  Canvas canvas;
  if (!ScreenSurfacesReady()) type = 1;
  switch (type) {
    case 2: case 3: Shutter(canvas, area, time, true, type == 2); break;
    case 4: case 5: Shutter(canvas, area, time, false, type == 4); break;
    case 6: case 7: Sweep(canvas, area, time, true, type == 6); break;
    case 8: case 9: Sweep(canvas, area, time, false, type == 8); break;
    case 10: CrossFade(canvas, area, time); break;
    case 11: case 12: case 13: case 14: Slide(canvas, type, time); break;
    case 15: MaskWipe(canvas, area, time, mask); break;
    case 16: MosaicOut(canvas, time); return;
    case 17:
      area = Area{0, 0, W - 1, H - 1};
      MosaicIn(canvas, time);
      break;
    case 18: SoftMaskWipe(canvas, area, time, mask); break;
    case 90: Hold(canvas, time); return;
    default: break;  // 1: instant
  }
  FinishEffect(canvas, area, type);
}

void ReadAndRunEffect() {
  const int32_t n = EvalIntExpr();
  SkipBlanks();
  if (ScriptByte(scriptCursor) == ',') {
    ++scriptCursor;
    const int32_t time = EvalIntExpr();
    std::string mask;
    SkipBlanks();
    if (ScriptByte(scriptCursor) == ',') {
      ++scriptCursor;
      ReadStringExpr(mask);
    }
    ComposeRect(&DirtyRect);
    RunEffect(n, time, mask, &DirtyRect);
    return;
  }
  if (n == 0) return;
  // The table has 256 entries; any other number is an effect the define
  // block cannot have declared.
  if (n < 0 || n >= kEffectCount) {
    if (DebugWindowOpen()) {
      const std::string line = SJ("エフェクト番号が範囲外です: ") + std::to_string(n);
      DebugLogWrite(line.c_str());
    }
    EffectError(SJ("未定義のエフェクトを使いました"));
  }
  ComposeRect(&DirtyRect);
  const EffectEntry& e = EffectTable.entries[size_t(n)];
  RunEffect(e.type, e.time, e.maskImage, &DirtyRect);
}

}  // namespace velm
