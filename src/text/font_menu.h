// The font menu, filled at every run with the installed faces that can show
// Japanese, and the font test image of `font2bmp`.
#pragma once
#include <cstdint>
#include <string>

#include "platform/glyphs.h"
#include "platform/menu.h"

namespace velm {

// Only the first 180 enumerated faces are looked at; the count of faces met
// stops at 999.
constexpr int32_t kFontMenuFaceLimit = 180;
constexpr int32_t kFontFaceCountLimit = 999;

// One enumerated face: an outline face of fixed pitch that is not a "@"
// vertical variant becomes FontFaceTable[fontFaceCount] and an item of
// `menu` in front of its default-font item. False once the limit stops the
// enumeration.
bool AddFontMenuItem(platform::MenuHandle menu, const platform::FontFaceInfo& face);
// fontFaceCount back to 0, the table emptied, and every installed face
// offered to AddFontMenuItem in the enumeration's order.
void FillFontMenuInto(platform::MenuHandle menu);

// The 57 characters of `font2bmp`, in their order.
extern const char kTestFontCharacters[];

}  // namespace velm
