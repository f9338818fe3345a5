// The waits' world on a 320x240 screen with synthetic glyphs and a text
// window of 10 cells by 6 lines from (10, 10), cells 20 x 20, lines 24
// apart, inside the rectangle (4, 4)-(315, 235); the window timer runs.
#pragma once
#include <cstdint>

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "text/glyph.h"
#include "text/text_window.h"
#include "text_world.h"
#include "wait_world.h"

namespace velm::test {

// Sets up a small screen, a text window and a running clock on top of WaitWorld, so that tests can
// drive waits by posted mouse input and check the pixels that result. The resets come before the
// window settings, which therefore stand as written here. Tests queue input with Move and ClickAt
// at times in milliseconds and read the window's picture with Probe.
class TextScreenWorld : public WaitWorld {
 public:
  static constexpr int32_t kScreenW = 320, kScreenH = 240;

  TextScreenWorld() : WaitWorld(kScreenW, kScreenH) {
    CreateGlyphCanvas();
    CreateTextColorLayer();
    platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
    // Glyph coverage is cached, so the cache is emptied whenever the source changes; otherwise
    // shapes from the earlier source could be drawn.
    ClearGlyphCoverageCache();
    ResetEffectTable();
    GraphicsResetState();
    ResetTextWorld();
    TextWindowSettingsT& s = TextWindowSettings;
    s.x = s.y = 10;
    s.charsPerLine = 10;
    s.lines = 6;
    s.fontWidth = s.fontHeight = 20;
    s.charAdvance = 20;
    s.lineAdvance = 24;
    s.windowLeft = s.windowTop = 4;
    s.windowRight = kScreenW - 5;
    s.windowBottom = kScreenH - 5;
    platform::SetTimer(engine_.window, kMainTimerId, kMainTimerPeriodMs);
    StartClock();
  }
  ~TextScreenWorld() override {
    platform::SetSyntheticGlyphSource({});
    ClearGlyphCoverageCache();
    menuResetRequested = 0;
  }

  static const platform::WindowPicture& Picture() { return platform::GetWindowPicture(enginePtr->window); }
  static uint32_t Probe(int32_t x, int32_t y) {
    const platform::WindowPicture& p = Picture();
    // The mask drops the top byte and keeps the 24 colour bits. x and y are not checked and must
    // lie inside the picture.
    return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
  }
  void Move(uint32_t ms, int32_t x, int32_t y) {
    backend_.At(ms, [x, y] { ScriptedBackend::Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y)); });
  }
  void ClickAt(uint32_t ms, int32_t x, int32_t y) {
    Move(ms, x, y);
    backend_.Click(ms, x, y);
  }
  ScriptedBackend& backend() { return backend_; }
};

}  // namespace velm::test
