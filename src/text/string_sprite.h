// String images: the `:s` tag of image strings and the string
// sprites of the sprite commands.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace velm {

// `mojitype`: the glyph type of string images when the tag gives none.
extern int32_t characterType;

// Colours 0xRRGGBB, ended by -1 when fewer than 11.
constexpr int32_t kMaxStringImageColours = 11;
void RenderStringSprite(Surface& surface, const int32_t* colours, const std::string& text, int32_t type,
                        int32_t useSpriteFont);
void RenderStringSpriteSized(Surface& surface, const int32_t* colours, const std::string& text, int32_t w,
                             int32_t h, int32_t advance, int32_t type);

}  // namespace velm
