#include "core/menu_words.h"

#include "core/engine.h"
#include "core/main_window.h"

namespace velm {

int32_t customMenuFlag = 0;
int32_t menuResetDone = 0;
int32_t menuDeleted = 0;
std::string FontFaceTable[kFontFaceCapacity];
int32_t fontFaceCount = 0;
int32_t fontMenuCheckedId = kMenuDefaultFont;

namespace {

// The menu at or below `menu` whose own items include `id`, with its position.
platform::MenuHandle MenuHolding(platform::MenuHandle menu, uint32_t id, uint32_t& position) {
  const auto& items = platform::GetMenuItems(menu);
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (items[i].flags & platform::MF_POPUP) {
      if (platform::MenuHandle inner = MenuHolding(items[i].popup, id, position)) return inner;
    } else if (items[i].id == id) {
      position = i;
      return menu;
    }
  }
  return 0;
}

}  // namespace

void InsertFontMenuItem(platform::MenuHandle menu, int32_t faceIndex, const std::string& sjisFace) {
  using namespace platform;
  if (faceIndex < 0 || faceIndex >= kFontFaceCapacity) return;
  const uint32_t id = uint32_t(FontMenuCommandId(faceIndex));
  uint32_t position = 0;
  if (MenuHandle old = MenuHolding(menu, id, position)) DeleteMenu(old, position, MF_BYPOSITION);
  if (MenuHandle holder = MenuHolding(menu, kMenuDefaultFont, position)) {
    InsertMenu(holder, position, MF_BYPOSITION | MF_STRING, id, sjisFace);
  } else {
    AppendMenu(menu, MF_STRING, id, sjisFace);
  }
}

void CheckDefaultFontMenuItem() {
  if (!enginePtr) return;
  platform::CheckMenuItem(enginePtr->menu, kMenuDefaultFont, platform::MF_BYCOMMAND | platform::MF_CHECKED);
}

void ReattachWindowMenu() {
  if (!enginePtr || menuDeleted || enginePtr->fullScreen) return;
  platform::SetMenu(enginePtr->window, enginePtr->menu);
  platform::DrawMenuBar(enginePtr->window);
}

// TODO: in a window, resize for the same client area without a menu bar
// (centred) and take the menu off; in full screen, resize at 0, 0, make the
// window topmost at the screen size and take the menu off.
void RemoveMenuForGame() {}
// TODO: attach Engine.menu unless in full screen; post 40002/40003,
// 40017/40018, 40025/40026, 40021/40022, 40007/40008, 40014-40016 and the
// font item (40004 for the default face) for the current settings.
void AttachScriptMenu() {}

}  // namespace velm
