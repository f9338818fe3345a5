// The glyph rasteriser: fonts described as Windows' CreateFont takes them,
// text drawn white on black into 8-bit or 24-bit pixel buffers, metrics and
// the list of installed Japanese faces. Outlines come from the installed
// fonts (FreeType, fontconfig), or from a synthetic source that tests
// install so that every pixel is known.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velm::platform {

// A font as CreateFont describes it. Sizes are in pixels.
struct FontDesc {
  // Shift-JIS face name; a leading "@" asks for the face's vertical forms
  // (upright full-width characters, half-width ones turned a quarter).
  // Windows face names map to installed faces; empty is the default
  // Japanese gothic.
  std::string face;
  // > 0: the cell height (ascent + descent); < 0: minus the em height;
  // 0: a default size.
  int32_t height = 0;
  // The half-width advance; 0 keeps the face's own aspect. Full-width
  // characters advance twice as far.
  int32_t width = 0;
  // Tenths of a degree; -900 runs the text downwards (vertical writing).
  // Other angles are drawn as 0.
  int32_t escapement = 0;
  // 0 is the default weight; 600 and above is bold (the face's own bold,
  // else an emboldened outline).
  int32_t weight = 0;
  // Asked for FIXED_PITCH: the face must be monospaced (spacing dual or
  // mono) to be taken by name; otherwise a fixed-pitch Japanese face is.
  bool fixedPitch = false;
};

using FontHandle = uint32_t;  // 0 is no font

// Never fails for a sane description: a missing face falls back to a
// Japanese one. Returns 0 only when no font can be loaded at all.
FontHandle CreateFont(const FontDesc& desc);
void DeleteFont(FontHandle font);
// Equal for two handles whose glyphs are drawn identically (same face file,
// sizes, weight and direction, same glyph source); caches key on it.
uint64_t FontIdentity(FontHandle font);

struct TextMetrics {
  int32_t ascent = 0, descent = 0, height = 0;
  int32_t aveCharWidth = 0, maxCharWidth = 0;
};
TextMetrics GetTextMetrics(FontHandle font);

enum class TextEncoding { ShiftJis, Utf8 };

struct TextSize {
  int32_t cx = 0, cy = 0;
};
// The advance of the string and the cell height; in vertical fonts cx is
// still the run's length (downwards) and cy the column's width.
TextSize GetTextExtent(FontHandle font, std::string_view text, TextEncoding encoding = TextEncoding::ShiftJis);

// Pixels to draw into: `top` is the first byte of the top row, `stride` the
// signed distance from one row to the row below (negative for bottom-up
// bitmaps). bitCount 8 (one coverage byte) or 24 (B, G, R, all three equal).
struct GlyphTarget {
  uint8_t* top = nullptr;
  int64_t stride = 0;
  int32_t width = 0, height = 0;
  int32_t bitCount = 8;
};

struct TextOutOptions {
  // Fill each character cell black before drawing (opaque background).
  bool opaque = false;
  // Grey edges; off gives a two-level drawing.
  bool antialias = true;
  TextEncoding encoding = TextEncoding::ShiftJis;
};

// Draws white text whose first cell has its top-left at (x, y) (for a
// vertical font: its top-right, the column running down from y). Pixels
// take the larger of their value and the glyph's, so overlapping drawings
// add up as white on black does. Everything outside the target is clipped.
// Returns the advance drawn.
int32_t TextOut(FontHandle font, const GlyphTarget& target, int32_t x, int32_t y, std::string_view text,
                const TextOutOptions& options = {});

// For the layer's own menus and boxes (horizontal fonts): a string's
// anti-aliased coverage in a buffer of its own (width = advance, height = cell height, rows top-down,
// the baseline `ascent` rows down).
struct TextCoverageImage {
  int32_t width = 0, height = 0, ascent = 0;
  std::vector<uint8_t> coverage;
};
TextCoverageImage RenderTextCoverage(FontHandle font, std::string_view text,
                                     TextEncoding encoding = TextEncoding::Utf8);

// ---- faces -------------------------------------------------------------------
struct FontFaceInfo {
  std::string face;  // Shift-JIS, as the font menu shows it
  bool fixedPitch = false;  // spacing dual or mono
  bool trueType = false;    // a scalable outline face
};
// The installed faces that can show Japanese, each followed by its "@"
// vertical variant as Windows lists them.
std::vector<FontFaceInfo> EnumJapaneseFaces();
// The installed family a face name resolves to (UTF-8), for diagnostics and
// tests; empty when nothing can be loaded.
std::string ResolvedFamily(std::string_view sjisFace);

// ---- synthetic glyphs for tests ------------------------------------------------
// Given a character (Unicode) and its cell (advance x height, in pixels of
// the drawing), the rectangles of the cell to fill white. Metrics: ascent is
// the cell height minus height / 8, descent the rest.
using SyntheticGlyphSource =
    std::function<std::vector<Rect>(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight)>;
// Replaces every font's outlines until cleared with an empty function. The
// drawing is two-level (no grey edges) and vertical fonts stand full-width
// cells upright and turn half-width cells a quarter clockwise, as the real
// fonts do.
void SetSyntheticGlyphSource(SyntheticGlyphSource source);
// Each character fills its whole cell.
std::vector<Rect> FullCellGlyph(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight);
// Each character a block of its own: an eighth of the cell as margin on the
// right and at the bottom; the left edge at (cp % 4) eighths and the top at
// ((cp / 4) % 4) eighths of the cell. Spaces (U+0020, U+3000) are blank.
// The program draws with it when the environment has
// VELM_GLYPHS=synthetic, so screenshots of text do not depend on the fonts.
std::vector<Rect> CodePointGlyph(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight);

// Forgets the rendered glyphs (benchmarks measure a cold cache with it).
void ClearGlyphCache();

// Faces come from the fonts a fontconfig configuration file names (tests
// that must not depend on the machine's fonts); empty: the system's again.
// Fonts made before are resolved anew. False when the file cannot be loaded.
bool UseFontConfiguration(const std::string& file);

}  // namespace velm::platform
