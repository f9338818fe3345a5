// Window menus: a bar of popups whose items carry command identifiers.
// Choosing an item posts WM_COMMAND with its identifier (lParam 0) to the
// window that owns the bar. The UI kit draws the bar and its popups; the
// model here is the same in every backend, so tests can read it back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velm::platform {

using MenuHandle = uint32_t;  // 0 is no menu

// Item flags, combinable.
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_SEPARATOR = 0x0800;
// How an item is named in CheckMenuItem, DeleteMenu, InsertMenu.
constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_BYPOSITION = 0x0400;

constexpr uint32_t MF_UNCHECKED = 0x0000;
// CheckMenuItem's answer for an item that does not exist.
constexpr int32_t kNoMenuItem = -1;

struct MenuItem {
  uint32_t flags = 0;    // MF_* (MF_CHECKED, MF_GRAYED, MF_POPUP, MF_SEPARATOR)
  uint32_t id = 0;       // command identifier; unused for popups
  MenuHandle popup = 0;  // the sub-menu of an MF_POPUP item
  std::string text;      // Shift-JIS
};

// A bar (CreateMenu) or a popup (CreatePopupMenu).
MenuHandle CreateMenu();
MenuHandle CreatePopupMenu();
// Destroys the menu and its popups; a menu still set on a window is taken
// off it first.
void DestroyMenu(MenuHandle menu);
bool IsMenu(MenuHandle menu);

// `idOrPopup` is the command identifier, or the popup's handle with MF_POPUP.
bool AppendMenu(MenuHandle menu, uint32_t flags, uintptr_t idOrPopup, const std::string& sjisText);
// Inserts before the item named by `position` (MF_BYCOMMAND or
// MF_BYPOSITION in `flags`); a position past the end appends.
bool InsertMenu(MenuHandle menu, uint32_t position, uint32_t flags, uintptr_t idOrPopup,
                const std::string& sjisText);
// Removes the item and destroys its popup.
bool DeleteMenu(MenuHandle menu, uint32_t position, uint32_t flags);
// Returns the previous state (MF_CHECKED or MF_UNCHECKED), kNoMenuItem when
// the item does not exist. By command it searches the popups too.
int32_t CheckMenuItem(MenuHandle menu, uint32_t idOrPosition, uint32_t flags);
bool EnableMenuItem(MenuHandle menu, uint32_t idOrPosition, uint32_t flags);
int32_t GetMenuItemCount(MenuHandle menu);  // -1 when not a menu
MenuHandle GetSubMenu(MenuHandle menu, int32_t position);
// The items of a menu, in order (empty when not a menu).
const std::vector<MenuItem>& GetMenuItems(MenuHandle menu);
// The item with this command identifier anywhere below `menu`, or null.
const MenuItem* FindMenuItem(MenuHandle menu, uint32_t id);

// The bar a window shows (0: none). Setting or clearing it changes the
// window's frame (SetWindowHasMenu) so the client area keeps its size.
bool SetMenu(WindowHandle window, MenuHandle menu);
MenuHandle GetMenu(WindowHandle window);
// Redraws the bar after its items changed.
void DrawMenuBar(WindowHandle window);

// The menu as indented text, one item a line: "[x] フルスクリーン (40002)"
// (UTF-8), for tests and the headless backend's dump.
std::string DescribeMenu(MenuHandle menu);

// Forget every menu (tests).
void ResetMenus();

}  // namespace velm::platform
