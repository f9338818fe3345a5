// What the sprite commands keep besides the sprite tables: the font that
// `spfont` sets for string images and string sprites.
#pragma once
#include <cstdint>
#include <string>

namespace velm {

// width -1: none set, the text window's font is used. Advances include the
// glyph size (fw + px, fh + py).
struct SpriteFontSettingsT {
  std::string face;  // at most 255 bytes
  int32_t width = -1;
  int32_t height = 0;
  int32_t charAdvance = 0;
  int32_t lineAdvance = 0;
  int32_t bold = 0;
  int32_t shadow = 0;
};
extern SpriteFontSettingsT SpriteFontSettings;

// The start of every run: no sprite font (the face is kept).
void SpriteFontRunDefaults();

}  // namespace velm
