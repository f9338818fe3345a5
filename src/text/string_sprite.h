// String images: the `:s` tag of image strings and the string
// sprites of the sprite commands.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "graphics/surface.h"

namespace velm {

// `mojitype`: the glyph type of string images when the tag gives none.
extern int32_t characterType;

// Glyph types of the string images; any other value is the oversampled,
// filtered drawing of the text window.
constexpr int32_t kPlainGlyphs = 1;
constexpr int32_t kOutlinedGlyphs = 2;

// The colour that asks RenderGlyphString for a mask: white ground, black text.
constexpr int32_t kMaskColour = -1;

// One line of text into the target's first cell from its top-left corner,
// cell k at x = k * advance while x lies within the cell. colour is
// 0xRRGGBB or kMaskColour. Everything is clipped to the cell; glyph sizes
// that are not positive (or above 1000) draw nothing. lineStep has no effect.
void RenderGlyphString(Surface& target, const std::string& text, int32_t colour, int32_t w, int32_t h,
                       int32_t advance, int32_t lineStep, bool bold, bool shadow, const std::string& face,
                       int32_t type);
// RenderGlyphString with the text window's font, or with the sprite font
// when useSpriteFont is 1 and `spfont` set one.
void RenderStringWithTextFont(Surface& target, const std::string& text, int32_t colour, int32_t type,
                              int32_t useSpriteFont);

// Colours 0xRRGGBB, ended by -1 when fewer than 11.
constexpr int32_t kMaxStringImageColours = 11;
// The surface becomes one cell per colour, each the text in its colour
// beside its grey mask; a size no bitmap can have leaves it without image.
void RenderStringSprite(Surface& surface, const int32_t* colours, const std::string& text, int32_t type,
                        int32_t useSpriteFont);
void RenderStringSpriteSized(Surface& surface, const int32_t* colours, const std::string& text, int32_t w,
                             int32_t h, int32_t advance, int32_t type);

// A string sprite holds at most this many cells, one per colour.
constexpr size_t kMaxStringSpriteColours = 23;

// The text laid out over the target's first cell as the text window lays
// out a page (its settings, ruby, line-break rules, shadow), in the cell's
// own coordinates. maskMode: white ground, the text and its shadow dark;
// otherwise the ground in the colour and the glyphs over it.
void RenderStringToDib(Surface& target, const std::string& text, int32_t colour, int32_t maskMode);

// The cells of a string sprite whose surface is already 2 w x colours by h:
// colour half of cell i the text in colour i, mask half the text's mask.
void DrawStringSpriteCells(Surface& surface, const std::string& text, std::span<const int32_t> colours, int32_t w,
                           int32_t h);

}  // namespace velm
