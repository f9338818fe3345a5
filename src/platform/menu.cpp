// The menu model: handles to item lists, the bar each window shows. The UI
// kit reads it to draw; the backends are told when a window's bar changes.
#include "platform/menu.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/window_registry.h"

namespace velm::platform {
namespace {

// A popup item holds just the handle of its popup, so all menus lie side by side in one table and
// a handle can outlive its menu. Go through FindMenu before using one.
struct MenuRecord {
  bool bar = false;
  std::vector<MenuItem> items;
};

struct Menus {
  std::unordered_map<MenuHandle, MenuRecord> menus;
  std::map<WindowHandle, MenuHandle> bars;
  // Starts at 1 because 0 stands for "no menu" in SetMenu, GetMenu and GetSubMenu.
  MenuHandle next = 1;
};

Menus& TheMenus() {
  static Menus m;
  return m;
}

// The pointer stays good while other menus are added, since an unordered_map does not move its
// elements, but not once this menu is destroyed.
MenuRecord* FindMenu(MenuHandle menu) {
  auto& all = TheMenus().menus;
  auto it = all.find(menu);
  return it == all.end() ? nullptr : &it->second;
}

MenuHandle NewMenu(bool bar) {
  Menus& m = TheMenus();
  MenuHandle handle = m.next++;
  m.menus[handle].bar = bar;
  return handle;
}

// The item named by command identifier (searching popups depth-first, the
// first match wins) or by position; null when there is none. `owner` gets
// the list that holds it.
MenuItem* Locate(MenuHandle menu, uint32_t idOrPosition, uint32_t flags,
                 std::vector<MenuItem>** owner = nullptr, int depth = 0) {
  MenuRecord* rec = FindMenu(menu);
  // The depth limit ends the search when popups contain each other in a ring.
  if (!rec || depth > 16) return nullptr;
  // A position counts in this menu's own list only; popups are not searched.
  if (flags & MF_BYPOSITION) {
    if (idOrPosition >= rec->items.size()) return nullptr;
    if (owner) *owner = &rec->items;
    return &rec->items[idOrPosition];
  }
  for (MenuItem& item : rec->items) {
    // A popup item never matches by identifier, only its contents do; to reach the item itself,
    // use its position.
    if (item.flags & MF_POPUP) {
      if (MenuItem* inner = Locate(item.popup, idOrPosition, flags, owner, depth + 1)) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == idOrPosition) {
      if (owner) *owner = &rec->items;
      return &item;
    }
  }
  return nullptr;
}

bool MakeItem(uint32_t flags, uintptr_t idOrPopup, const std::string& sjisText, MenuItem& item) {
  // Only lasting state is kept; MF_BYPOSITION, which merely tells InsertMenu how to read its
  // position, is dropped.
  item.flags = flags & (MF_GRAYED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if (item.flags & MF_POPUP) {
    if (!FindMenu(MenuHandle(idOrPopup))) return false;
    item.popup = MenuHandle(idOrPopup);
  } else if (!(item.flags & MF_SEPARATOR)) {
    // An identifier of 0x12345 is stored as 0x2345, and a search for the full value will not find
    // it.
    item.id = uint32_t(idOrPopup & 0xFFFF);  // WM_COMMAND carries the low word
  }
  if (!(item.flags & MF_SEPARATOR)) item.text = sjisText;
  return true;
}

// The windows showing `menu` or one of its popups get their bar redrawn.
void MenuEdited() {
  if (!HaveBackend()) return;
  // Nothing here says which menu changed, so every window with a bar is told. The loop walks
  // `bars` itself: taking the current window's entry out during the call would break it.
  for (auto& [window, bar] : TheMenus().bars) CurrentBackend().MenuChanged(window, bar);
}

void DestroyTree(MenuHandle menu, int depth) {
  auto& all = TheMenus().menus;
  auto it = all.find(menu);
  if (it == all.end()) return;
  // The items are moved out and the record erased before going down, so a popup that leads back
  // here finds nothing and the recursion ends.
  std::vector<MenuItem> items = std::move(it->second.items);
  all.erase(it);
  if (depth > 16) return;
  for (const MenuItem& item : items) {
    if (item.flags & MF_POPUP) DestroyTree(item.popup, depth + 1);
  }
}

// Writes one line per item, two blanks deeper for each popup level: a checked item "Sound" with
// identifier 101 inside a popup gives "  [x] Sound (101)". Popups show no box and no identifier.
void Describe(MenuHandle menu, int depth, std::string& out) {
  MenuRecord* rec = FindMenu(menu);
  if (!rec || depth > 16) return;
  std::string indent(size_t(depth) * 2, ' ');
  for (const MenuItem& item : rec->items) {
    out += indent;
    if (item.flags & MF_SEPARATOR) {
      out += "----\n";
      continue;
    }
    if (item.flags & MF_POPUP) {
      out += SjisToUtf8(item.text);
      if (item.flags & MF_GRAYED) out += " (grayed)";
      out += "\n";
      Describe(item.popup, depth + 1, out);
      continue;
    }
    out += (item.flags & MF_CHECKED) ? "[x] " : "[ ] ";
    out += SjisToUtf8(item.text);
    out += " (" + std::to_string(item.id) + ")";
    if (item.flags & MF_GRAYED) out += " (grayed)";
    out += "\n";
  }
}

}  // namespace

MenuHandle CreateMenu() { return NewMenu(true); }
MenuHandle CreatePopupMenu() { return NewMenu(false); }

void DestroyMenu(MenuHandle menu) {
  if (!FindMenu(menu)) return;
  Menus& m = TheMenus();
  // Collected first because SetMenu erases from `bars`, which would invalidate the loop over it.
  std::vector<WindowHandle> showing;
  for (auto& [window, bar] : m.bars) {
    if (bar == menu) showing.push_back(window);
  }
  for (WindowHandle window : showing) SetMenu(window, 0);
  // A popup still hanging from another menu leaves its item behind.
  for (auto& [handle, rec] : m.menus) {
    std::erase_if(rec.items, [&](const MenuItem& item) {
      return (item.flags & MF_POPUP) && item.popup == menu;
    });
  }
  DestroyTree(menu, 0);
  MenuEdited();
}

bool IsMenu(MenuHandle menu) { return FindMenu(menu) != nullptr; }

bool AppendMenu(MenuHandle menu, uint32_t flags, uintptr_t idOrPopup, const std::string& sjisText) {
  MenuRecord* rec = FindMenu(menu);
  MenuItem item;
  if (!rec || !MakeItem(flags, idOrPopup, sjisText, item)) return false;
  // A menu cannot be its own popup. Longer rings are not caught here; the depth limits of the
  // recursive functions deal with them.
  if (item.popup == menu) return false;
  rec->items.push_back(std::move(item));
  MenuEdited();
  return true;
}

bool InsertMenu(MenuHandle menu, uint32_t position, uint32_t flags, uintptr_t idOrPopup,
                const std::string& sjisText) {
  MenuRecord* rec = FindMenu(menu);
  MenuItem item;
  if (!rec || !MakeItem(flags, idOrPopup, sjisText, item)) return false;
  if (item.popup == menu) return false;
  std::vector<MenuItem>* list = &rec->items;
  // The end of the menu is the fallback, also when no item has the given identifier.
  size_t at = rec->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: 9 in a list of three becomes 3.
    at = std::min<size_t>(position, rec->items.size());
  } else {
    std::vector<MenuItem>* owner = nullptr;
    if (MenuItem* before = Locate(menu, position, MF_BYCOMMAND, &owner)) {
      // The item found may lie in a popup, and the new one then goes in front of it there, not
      // into `menu` itself.
      list = owner;
      at = size_t(before - owner->data());
    }
  }
  list->insert(list->begin() + long(at), std::move(item));
  MenuEdited();
  return true;
}

bool DeleteMenu(MenuHandle menu, uint32_t position, uint32_t flags) {
  std::vector<MenuItem>* owner = nullptr;
  MenuItem* item = Locate(menu, position, flags, &owner);
  if (!item) return false;
  // Read before the erase, after which `item` no longer points at the deleted entry.
  MenuHandle popup = (item->flags & MF_POPUP) ? item->popup : 0;
  owner->erase(owner->begin() + (item - owner->data()));
  if (popup) DestroyTree(popup, 0);
  MenuEdited();
  return true;
}

// `flags` does two jobs: MF_BYPOSITION says how to find the item, MF_CHECKED gives its new state,
// and leaving that out clears the mark. The answer is the state before the change.
int32_t CheckMenuItem(MenuHandle menu, uint32_t idOrPosition, uint32_t flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  if (!item) return kNoMenuItem;
  int32_t previous = (item->flags & MF_CHECKED) ? int32_t(MF_CHECKED) : int32_t(MF_UNCHECKED);
  item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  MenuEdited();
  return previous;
}

// Works like CheckMenuItem with MF_GRAYED, but answers whether the item was found, not its former
// state.
bool EnableMenuItem(MenuHandle menu, uint32_t idOrPosition, uint32_t flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  if (!item) return false;
  item->flags = (item->flags & ~MF_GRAYED) | (flags & MF_GRAYED);
  MenuEdited();
  return true;
}

int32_t GetMenuItemCount(MenuHandle menu) {
  MenuRecord* rec = FindMenu(menu);
  // -1 keeps an unknown menu apart from an empty one, which gives 0.
  return rec ? int32_t(rec->items.size()) : -1;
}

MenuHandle GetSubMenu(MenuHandle menu, int32_t position) {
  MenuRecord* rec = FindMenu(menu);
  if (!rec || position < 0 || size_t(position) >= rec->items.size()) return 0;
  const MenuItem& item = rec->items[size_t(position)];
  return (item.flags & MF_POPUP) ? item.popup : 0;
}

// The reference is to the live list, so later edits show through it and destroying the menu ends
// it. An unknown handle gets a shared empty list.
const std::vector<MenuItem>& GetMenuItems(MenuHandle menu) {
  static const std::vector<MenuItem> none;
  MenuRecord* rec = FindMenu(menu);
  return rec ? rec->items : none;
}

// Don't keep the pointer across edits: adding or deleting items may move the list's elements.
const MenuItem* FindMenuItem(MenuHandle menu, uint32_t id) {
  return Locate(menu, id, MF_BYCOMMAND);
}

bool SetMenu(WindowHandle window, MenuHandle menu) {
  if (!IsWindow(window)) return false;
  if (menu != 0 && !FindMenu(menu)) return false;
  Menus& m = TheMenus();
  if (menu == 0) {
    m.bars.erase(window);
  } else {
    m.bars[window] = menu;
  }
  // In full screen the bar lies over the top of the picture, which keeps
  // its size and place.
  SetWindowHasMenu(window, menu != 0 && !DisplayIsFullScreen());
  // The backend is told last, when the table and the window already agree on the new bar; 0 tells
  // it the bar is gone.
  if (HaveBackend()) CurrentBackend().MenuChanged(window, menu);
  return true;
}

MenuHandle GetMenu(WindowHandle window) {
  auto& bars = TheMenus().bars;
  auto it = bars.find(window);
  return it == bars.end() ? 0 : it->second;
}

void DrawMenuBar(WindowHandle window) {
  if (HaveBackend()) CurrentBackend().MenuChanged(window, GetMenu(window));
}

std::string DescribeMenu(MenuHandle menu) {
  std::string out;
  Describe(menu, 0, out);
  return out;
}

// Drops the entry without telling the backend or touching the window, unlike SetMenu with 0. The
// menu itself stays until DestroyMenu.
void ForgetWindowMenu(WindowHandle window) { TheMenus().bars.erase(window); }

// Handles start again at 1, so one kept from before may name a different menu afterwards.
void ResetMenus() { TheMenus() = Menus{}; }

}  // namespace velm::platform
