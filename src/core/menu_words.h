// Menu words and script-built menus.
#pragma once
#include <cstdint>

namespace velm {

extern int32_t customMenuFlag;
extern int32_t menuResetDone;

// The window menu's default-font item gets its check mark.
void CheckDefaultFontMenuItem();
// After `definereset`: the menu is attached again unless removed or in full screen.
void ReattachWindowMenu();

}  // namespace velm
