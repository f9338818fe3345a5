// Short texts drawn into the game screen at once: the items of choices and
// menus, choice buttons and inline text buttons.
#pragma once
#include <cstdint>

namespace velm {

// `selectcolor`: the item under the pointer and the others, 0xRRGGBB; these
// values at the start of every run.
struct SelectColorsT {
  int32_t on = 0xFFFFFF;
  int32_t off = 0xAAAAAA;
};
extern SelectColorsT SelectColors;

// Draws `text` (Shift-JIS, two bytes a cell; tabs and spaces are passed
// over) in `colour` (0xRRGGBB) with the text font into BackBuffer, the text
// layers and the window. A negative x and y is the absolute pixel (-x, -y).
// Returns the characters drawn in column mode, 0 in absolute mode.
int32_t DrawTextItem(const char* text, int32_t& x, int32_t& y, int32_t colour);

}  // namespace velm
