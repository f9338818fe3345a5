// Glyphs of the text window: each character drawn white on black at three
// times its size, reduced by a fixed 3 x 3 filter to an 8-bit coverage that
// blends the text colour onto the screen and into the text layers; and ruby,
// the small reading text over (or beside) its base.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/surface.h"
#include "platform/glyphs.h"

namespace velm {

// The oversampling canvas of the text font: 24-bit, at least 3 x fontWidth
// by 3 x fontHeight, never shrinking. String sprites share it.
extern Surface GlyphCanvas;
// The same for ruby.
extern Surface RubyCanvas;
// The font selected into GlyphCanvas (the line's text font); 0 when none.
extern platform::FontHandle glyphCanvasFont;

// Saved with the game and kept over resets.
struct RubySettingsT {
  int32_t on = 0;   // rubyon
  int32_t on2 = 0;  // rubyon2
  // -1: half the text window's fontWidth and fontHeight.
  int32_t fontWidth = -1;
  int32_t fontHeight = -1;
  // Empty: the text face.
  std::string fontFace;
};
extern RubySettingsT RubySettings;

// Half the span of the current ruby group's base plus its extra room; set by
// the text display at the group's `/`.
extern int32_t rubyBaseCentre;

// `shadedistance`: the text shadow becomes a full copy of the text offset by
// (x, y). Nothing clears `set`; not saved.
struct ShadowOffsetT {
  int32_t x = 0, y = 0;
  int32_t set = 0;
};
extern ShadowOffsetT ShadowOffset;

// 1 2 1 / 2 4 2 / 1 2 1, sum 16.
constexpr int32_t kGlyphFilterWeight[3] = {1, 2, 1};

// A colour as three rows of AlphaTable: T[channel][cov] is the channel
// times the coverage.
struct ColourRows {
  const uint8_t* red = nullptr;
  const uint8_t* green = nullptr;
  const uint8_t* blue = nullptr;
};
// Channels outside 0..255 are taken modulo 256.
ColourRows ColourRowsFor(int32_t red, int32_t green, int32_t blue);

// Makes the glyph font of a display line from the text window's size, bold
// flag and textFontFace ("@" prefixed when vertical) and selects it into
// GlyphCanvas, freeing the font selected before; grows the canvas first.
void CreateTextFont(bool vertical, bool bold);

// Draws one cell (a two-byte character, two single bytes, or one byte alone)
// with the line's font at screen (x, y): TextCoverage and TextColorLayer take
// the text, BackBuffer the blend with its shadow. Nothing is copied to the
// window. Font sizes that are not positive (or above 1000) draw nothing;
// pixels off the screen are skipped.
void DrawTextGlyph(std::string_view cell, int32_t x, int32_t y, const ColourRows& colour);

// Draws a reading (Shift-JIS bytes) as ruby for a base that began at (x, y)
// into BackBuffer (and with recordCoverage into the text layers), then
// copies the ruby's rectangle to the window.
void DrawRubyText(int32_t x, int32_t y, std::string_view reading, bool recordCoverage, int32_t red,
                  int32_t green, int32_t blue);
// The same into a 24-bit surface, without layers and without the window copy.
void DrawRubyTextToDib(Surface& surface, int32_t x, int32_t y, std::string_view reading, int32_t red,
                       int32_t green, int32_t blue);

// The coverage of one cell of `font`, w x h values row by row from the top:
// drawn into GlyphCanvas at (0, 0) (at (3 w, 0) when vertical), again one
// canvas pixel to the right when bold, and filtered. Served from a cache
// when the same cell was drawn before with the same font and sizes. For the
// other renderers of oversampled text (string sprites, in-window items).
// The reference stays valid until the next call.
const std::vector<uint8_t>& GlyphCellCoverage(platform::FontHandle font, std::string_view cell, int32_t w,
                                              int32_t h, bool vertical, bool bold);

// The other oversampled renderers (number displays) draw into a canvas of
// their own: the canvas as a TextOut target, and its blue bytes filtered
// down to w x h coverages (the canvas holds at least 3 w x 3 h pixels).
platform::GlyphTarget GlyphCanvasTarget(Surface& canvas);
void FilterGlyphCanvas(const Surface& canvas, int32_t w, int32_t h, uint8_t* out);

// `font2bmp`: the 57 test characters of `face` at w x h into "testfont.bmp".
void RenderTestFont(const std::string& face, int32_t w, int32_t h);

// GlyphCanvas at 128 x 128 (at every run, with the screen surfaces).
void CreateGlyphCanvas();
// GlyphCanvas filled black (reset).
void GlyphResetState();
// Forgets the cached cell coverages (tests, benchmarks).
void ClearGlyphCoverageCache();

}  // namespace velm
