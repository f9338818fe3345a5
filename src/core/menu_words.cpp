/*
 * Keeps the window menu in step with the script: it turns script words into menu commands, builds
 * a replacement bar and edits the font items. ResetScriptMenu starts an empty bar in Engine.menu
 * while the old one stays on the window, InsertCustomMenuItem fills it, and AttachScriptMenu shows
 * it and only then destroys the old one. Check marks are set by posting the commands to the window
 * procedure, so a click and a rebuild share one path.
 */
#include "core/menu_words.h"

#include <string>

#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "platform/display.h"
#include "sound/sound.h"
#include "text/font_menu.h"
#include "text/text.h"

namespace velm {

// Words must be upper case here, because LookupMenuWord raises only its argument. "font" and "sub"
// are absent: they build popups, and InsertCustomMenuItem tests for them once the lookup has
// failed.
const MenuWord MenuWordTable[kMenuWordCount] = {
    {"RESET", kMenuReset},          {"END", kMenuEnd},
    {"FULL", kMenuFull},            {"WINDOW", kMenuWindow},
    {"VERSION", kMenuVersion},      {"SKIP", kMenuSkip},
    {"AUTO", kMenuAuto},            {"CDDRIVE", kMenuCdDrive},
    {"DWAVEVOLUME", kMenuVolume},   {"WAVEON", kMenuWaveOn},
    {"WAVEOFF", kMenuWaveOff},      {"CDON", kMenuCdOn},
    {"CDOFF", kMenuCdOff},          {"TEXTSLOW", kMenuTextSlow},
    {"TEXTMIDDLE", kMenuTextMiddle}, {"TEXTFAST", kMenuTextFast},
    {"CLICKDEF", kMenuClickDef},    {"CLICKPAGE", kMenuClickPage},
    {"KIDOKUON", kMenuKidokuOn},    {"KIDOKUOFF", kMenuKidokuOff},
    {"TEXTSPEED", kMenuTextSpeed},  {"AUTOSPEED", kMenuAutoSpeed},
};

// Folds ASCII letters only, so "cdon" from ReadToken finds "CDON" and gives 40021. An unknown or
// empty word gives -1.
int32_t LookupMenuWord(std::string_view word) {
  for (const MenuWord& entry : MenuWordTable) {
    if (entry.word.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) {
      const char c = word[i];
      same = (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) == entry.word[i];
    }
    if (same) return entry.command;
  }
  return -1;
}

int32_t customMenuFlag = 0;
int32_t menuResetDone = 0;
int32_t menuDeleted = 0;
std::string FontFaceTable[kFontFaceCapacity];
int32_t fontFaceCount = 0;
// A command identifier, not a face index; negative means that no font item is checked.
int32_t fontMenuCheckedId = kMenuDefaultFont;

namespace {

// The menu at or below `menu` whose own items include `id`, with its position.
// The bar `resetmenu` replaced: still on the window until `game`.
platform::MenuHandle replacedMenu = 0;
// The popup of the last font item, which the faces go into.
platform::MenuHandle fontPopupMenu = 0;

// Searches depth first. `position` counts within the returned menu, not from the bar, and is
// written only on a match. A popup is searched but never matches itself.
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
  // Deleting comes first since it shifts the items behind it: with the old face at 0 and the
  // default item at 2, the default is found at 1 afterwards. The face goes in just above the
  // default item, which therefore stays last.
  if (MenuHandle old = MenuHolding(menu, id, position)) DeleteMenu(old, position, MF_BYPOSITION);
  // A menu without a font item (a script's own) gets no faces.
  if (MenuHandle holder = MenuHolding(menu, kMenuDefaultFont, position)) {
    InsertMenu(holder, position, MF_BYPOSITION | MF_STRING, id, sjisFace);
  }
}

void CheckDefaultFontMenuItem() {
  if (!enginePtr) return;
  platform::CheckMenuItem(enginePtr->menu, kMenuDefaultFont, platform::MF_BYCOMMAND | platform::MF_CHECKED);
}

void ReattachWindowMenu() {
  // In full screen OnMouseMove decides when the bar shows, so it is left alone here.
  if (!enginePtr || menuDeleted || enginePtr->fullScreen) return;
  platform::SetMenu(enginePtr->window, enginePtr->menu);
  platform::DrawMenuBar(enginePtr->window);
}

void RemoveMenuForGame() {
  if (!enginePtr) return;
  Engine& engine = *enginePtr;
  using namespace platform;
  if (!engine.fullScreen) {
    // The frame loses its bar and keeps its client area, centred again.
    SetMenu(engine.window, 0);
    const Rect r = CenteredWindowRect(false);
    MoveWindow(engine.window, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, true);
    return;
  }
  SetMenu(engine.window, 0);
  SetWindowTopmost(engine.window, true);
  MoveWindow(engine.window, 0, 0, ScreenSize.width, ScreenSize.height, true);
}

void AttachScriptMenu() {
  if (!enginePtr) return;
  Engine& engine = *enginePtr;
  using namespace platform;
  // In full screen the bar shows only while the pointer is at the top; the
  // new one takes the old one's place there if it is showing now.
  if (!engine.fullScreen || GetMenu(engine.window) != 0) SetMenu(engine.window, engine.menu);
  // Only after SetMenu, as the old bar may have been on the window until then.
  if (replacedMenu && replacedMenu != engine.menu) DestroyMenu(replacedMenu);
  replacedMenu = 0;
  DrawMenuBar(engine.window);
  // The new items take their check marks from the settings.
  const WindowHandle w = engine.window;
  PostMessage(w, WM_COMMAND, engine.fullScreen ? kMenuFull : kMenuWindow, 0);
  PostMessage(w, WM_COMMAND, soundEnabled ? kMenuWaveOn : kMenuWaveOff, 0);
  PostMessage(w, WM_COMMAND, readSkipMode ? kMenuKidokuOn : kMenuKidokuOff, 0);
  PostMessage(w, WM_COMMAND, cdAudioEnabled ? kMenuCdOn : kMenuCdOff, 0);
  PostMessage(w, WM_COMMAND, clickPageMode ? kMenuClickPage : kMenuClickDef, 0);
  constexpr uint32_t kSpeeds[] = {kMenuTextSlow, kMenuTextMiddle, kMenuTextFast};
  // The setting indexes the array, 0 slow to 2 fast, hence the range test.
  if (textSpeedMenu >= 0 && textSpeedMenu <= 2) PostMessage(w, WM_COMMAND, kSpeeds[textSpeedMenu], 0);
  PostMessage(w, WM_COMMAND, fontMenuCheckedId >= 0 ? uint32_t(fontMenuCheckedId) : kMenuDefaultFont, 0);
}

void ResetScriptMenu() {
  customMenuFlag = 1;
  // ScriptError does not come back, so a second call never reaches the replacement below.
  if (menuResetDone) ScriptError(SJ("エラー"), SJ("resetmenuは一度だけしか使えません。"));
  menuResetDone = 1;
  if (!enginePtr) return;
  // A bar replaced twice before `game` was never shown: it goes at once.
  if (replacedMenu == 0) {
    replacedMenu = enginePtr->menu;
  } else if (enginePtr->menu != replacedMenu) {
    platform::DestroyMenu(enginePtr->menu);
  }
  enginePtr->menu = platform::CreateMenu();
  fontPopupMenu = 0;
}

void InsertCustomMenuItem() {
  using namespace platform;
  if (!menuResetDone) ScriptError(SJ("エラー"), SJ("resetmenuを使わないとメニューをカスタムできません。"));
  std::string caption;
  ReadStringExpr(caption);
  ExpectComma();
  SkipBlanks();
  std::string word;
  ReadToken(word);
  // Without an engine the target is 0, yet the arguments are still read so that the cursor ends
  // behind them.
  MenuHandle target = enginePtr ? enginePtr->menu : 0;
  SkipBlanks();
  if (ScriptByte(scriptCursor) == ',') {
    ExpectComma();
    // Each level enters the first item, which is the one inserted last, since insertions go to
    // position 0. Depth 1 right after a "sub" on the bar fills that popup, and later items stand
    // before earlier ones.
    for (int32_t depth = EvalIntExpr(); depth > 0 && target != 0; --depth) target = GetSubMenu(target, 0);
  }
  if (word == "textspeed") textSpeedMenuItem = 1;
  const int32_t command = LookupMenuWord(word);
  // A depth that reaches past the popups names no menu: nothing is inserted.
  const bool place = target != 0;
  if (command >= 0) {
    if (place) InsertMenu(target, 0, MF_BYPOSITION | MF_STRING, uint32_t(command), caption);
  } else if (word == "font") {
    // Leaves before a popup is created that no menu would own.
    if (!place) return;
    const MenuHandle popup = CreatePopupMenu();
    InsertMenu(target, 0, MF_BYPOSITION | MF_POPUP, popup, caption);
    AppendMenu(popup, MF_STRING | MF_CHECKED, kMenuDefaultFont, SJ("デフォルト"));
    fontPopupMenu = popup;
    FillFontMenuInto(popup);
  } else if (word == "sub") {
    if (place) InsertMenu(target, 0, MF_BYPOSITION | MF_POPUP, CreatePopupMenu(), caption);
  } else {
    ScriptError(SJ("エラー"), SJ("メニューカスタマイズ指定が間違っています。"));
  }
}

// Only sets the flags; RemoveMenuForGame takes the bar off the window.
void DeleteScriptMenu() {
  menuDeleted = 1;
  customMenuFlag = 1;
}

// Positions count along the bar and close up after a deletion: killing 0 twice removes the first
// two entries.
void KillMenuItem(int32_t position) {
  if (!enginePtr || position < 0) return;
  if (platform::DeleteMenu(enginePtr->menu, uint32_t(position), platform::MF_BYPOSITION)) {
    platform::DrawMenuBar(enginePtr->window);
  }
}

}  // namespace velm
