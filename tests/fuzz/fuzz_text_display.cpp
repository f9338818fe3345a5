// Display lines of any bytes through the text display on a small screen
// with synthetic glyphs: markup, braces, buttons, ruby, line breaks,
// automatic waits and odd bytes. A fatal script error is a correct outcome,
// and so is running out of virtual time; a crash, a hang, a read past the
// line or a sanitizer report is not. The first byte picks the window's
// direction, speed and shadow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.h"
#include "core/main_window.h"
#include "graphics/graphics.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/text_window.h"
#include "../unit/interpreter_world.h"
#include "../unit/test_backend.h"
#include "held_text_player.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Player player;
  static Engine engine;
  static bool made = false;
  player.StartInput(engine, 160, 120);
  if (!made) {
    made = true;
    ScreenSize = ScreenSizeT{160, 120};
    CreateScreenSurfaces();
    CreateGlyphCanvas();
    CreateTextColorLayer();
    platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
  }
  test::ResetInterpreterWorld();
  if (size < 1) return 0;
  TextResetState();
  // The line-break rules of every run, and automatic waits after "。" and
  // "！", page waits on the last two lines.
  RestoreKinsokuDefaults();
  clickstrChars = "\x81\x42\x81\x49";
  clickstrLines = 2;
  TextWindowSettingsT& s = TextWindowSettings;
  s.x = s.y = 4;
  s.charsPerLine = 10;
  s.lines = 8;
  s.fontWidth = s.fontHeight = 8;
  s.charAdvance = 9;
  s.lineAdvance = 10;
  s.speed = data[0] & 1;
  s.shadow = (data[0] >> 1) & 1;
  verticalTextPending = (data[0] >> 2) & 1;
  RubySettings.on = (data[0] >> 3) & 1;
  ShadowOffset = ShadowOffsetT{(data[0] >> 4) & 3, -((data[0] >> 6) & 1), (data[0] >> 7) & 1};
  // The display line ends at its NUL, as the interpreter hands it over.
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    ShowText(line.c_str());
    ComposeRect(nullptr);
  } catch (const test::ProcessExit&) {
  }
  return 0;
}
