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

// `menuselectcolor`: the same for system menus; noFile marks an empty save
// slot. These values at the start of every run.
struct MenuSelectColorsT {
  int32_t on = 0xFFFFFF;
  int32_t off = 0xAAAAAA;
  int32_t noFile = 0x555599;
};
extern MenuSelectColorsT MenuSelectColors;

// `menusetwindow`: the look of system-menu items and the tint of the shaded
// screen behind them. Sizes and colour are set at every run start; bold and
// shadow only by the command.
struct MenuWindowSettingsT {
  int32_t fontWidth = 26, fontHeight = 26;
  int32_t charAdvance = 26, lineAdvance = 28;
  int32_t bold = 0, shadow = 0;
  int32_t colour = 0x999999;
};
extern MenuWindowSettingsT MenuWindowSettings;

// The screen is shaded for the menu on show; cleared before each menu
// screen.
extern int32_t menuShaded;

// The screen behind a menu: composed without the text window, tinted with
// the menu colour and shown at once; sets menuShaded.
void ShadeScreenForMenu();

// How DrawTextItem reads its position.
enum class ItemPlace : uint8_t {
  // x and y are client pixels.
  Absolute,
  // x and y are a column and a line of the text area; they advance as the
  // item is drawn and wrap by the window's line-break rules, and the next
  // item starts on a new line.
  Column,
};

// Draws `text` (Shift-JIS, two bytes a cell; tabs and spaces are passed
// over) in `colour` (0xRRGGBB) with the text font, or the menu look while a
// system menu runs, into BackBuffer, the text layers and the window.
// Returns the characters drawn in column mode (at most a line's), 0 in
// absolute mode and when the clip rectangle is empty.
int32_t DrawTextItem(const char* text, ItemPlace place, int32_t& x, int32_t& y, int32_t colour);

// The colours and look of a run's start.
void TextItemRunDefaults();

}  // namespace velm
