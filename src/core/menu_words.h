// Menu words and script-built menus.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/menu.h"

namespace velm {

// The words a script-built menu names its items by, with the window
// menu's command identifiers, in lookup order.
struct MenuWord {
  std::string_view word;  // upper case
  int32_t command;
};
constexpr int32_t kMenuWordCount = 22;
extern const MenuWord MenuWordTable[kMenuWordCount];
// The command of a word, its ASCII letters compared in upper case; -1 when
// it is no menu word.
int32_t LookupMenuWord(std::string_view word);

extern int32_t customMenuFlag;
extern int32_t menuResetDone;
// `deletemenu`: the window shows no menu at all.
extern int32_t menuDeleted;

// The enumerated font faces (Shift-JIS): entry i is the i-th face the
// enumeration met, when it was accepted; fontFaceCount counts every face
// met, accepted or not.
constexpr int32_t kFontFaceCapacity = 256;
extern std::string FontFaceTable[kFontFaceCapacity];
extern int32_t fontFaceCount;

// Font items carry their face index above this base, so that no face's
// command meets the text field's control identifier 1 or the menu commands
// 40001..40031, and every index stays within a 16-bit command word.
constexpr int32_t kFontMenuIdBase = 50000;
inline int32_t FontMenuCommandId(int32_t faceIndex) { return kFontMenuIdBase + faceIndex; }
// The face index of a font item's command, -1 when it is none.
inline int32_t FontFaceIndexOfCommand(int32_t id) {
  const int32_t index = id - kFontMenuIdBase;
  return index >= 0 && index < kFontFaceCapacity ? index : -1;
}
// The font item that carries the check mark (40004 the default face; -1 none).
extern int32_t fontMenuCheckedId;

// Puts face `faceIndex` into `menu` (the window menu or the script's font
// popup) in front of its default-font item; an item of that face already
// there is replaced, so that refilling the menu at the next run does not
// list a face twice. The caller records the face in FontFaceTable.
void InsertFontMenuItem(platform::MenuHandle menu, int32_t faceIndex, const std::string& sjisFace);

// `resetmenu`: a new empty bar in Engine.menu; the window keeps showing
// the old one, which lives until `game` attaches the new.
void ResetScriptMenu();
// `insertmenu caption, word [, depth]`, read at the cursor.
void InsertCustomMenuItem();
// `deletemenu`: no menu at all from `game` on.
void DeleteScriptMenu();
// `killmenu n`: the bar's item at position n (0 leftmost) goes with its popup.
void KillMenuItem(int32_t position);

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
