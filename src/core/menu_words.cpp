#include "core/menu_words.h"

namespace velm {

int32_t customMenuFlag = 0;
int32_t menuResetDone = 0;

// TODO: check item 40004 of the window menu.
void CheckDefaultFontMenuItem() {}
// TODO: attach Engine.menu to the window unless deletemenu removed it or the display is in full screen.
void ReattachWindowMenu() {}

}  // namespace velm
