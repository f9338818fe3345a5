#include "text/string_sprite.h"

namespace velm {

int32_t characterType = 0;

// TODO: one cell per colour, the text drawn in the colour beside its grey
// mask, with the sprite font or the text window's font.
void RenderStringSprite(Surface& surface, const int32_t* colours, const std::string& text, int32_t type,
                        int32_t useSpriteFont) {}
// TODO: as RenderStringSprite with the tag's glyph size and advance.
void RenderStringSpriteSized(Surface& surface, const int32_t* colours, const std::string& text, int32_t w,
                             int32_t h, int32_t advance, int32_t type) {}

}  // namespace velm
