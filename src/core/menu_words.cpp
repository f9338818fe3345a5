#include "core/menu_words.h"

namespace velm {

int32_t customMenuFlag = 0;
int32_t menuResetDone = 0;
int32_t menuDeleted = 0;

// TODO: check item 40004 of the window menu.
void CheckDefaultFontMenuItem() {}
// TODO: attach Engine.menu to the window unless deletemenu removed it or the display is in full screen.
void ReattachWindowMenu() {}
// TODO: in a window, resize for the same client area without a menu bar
// (centred) and take the menu off; in full screen, resize at 0, 0, make the
// window topmost at the screen size and take the menu off.
void RemoveMenuForGame() {}
// TODO: attach Engine.menu unless in full screen; post 40002/40003,
// 40017/40018, 40025/40026, 40021/40022, 40007/40008, 40014-40016 and the
// font item (40004 for the default face) for the current settings.
void AttachScriptMenu() {}

}  // namespace velm
