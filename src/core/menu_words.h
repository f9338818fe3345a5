// Menu words and script-built menus.
#pragma once
#include <cstdint>

namespace velm {

extern int32_t customMenuFlag;
extern int32_t menuResetDone;
// `deletemenu`: the window shows no menu at all.
extern int32_t menuDeleted;

// The window menu's default-font item gets its check mark.
void CheckDefaultFontMenuItem();
// `game` after `deletemenu`: the window keeps its client area and loses its
// menu bar.
void RemoveMenuForGame();
// `game` after `resetmenu`: the script's menu attached and its check marks
// brought in line with the settings.
void AttachScriptMenu();
// After `definereset`: the menu is attached again unless removed or in full screen.
void ReattachWindowMenu();

}  // namespace velm
