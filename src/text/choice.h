// Choices in the text window and the lists of the system menus: the wait
// that lights the item under the pointer and returns the one clicked, and
// the yes/no question of the menus.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velm {

// `selectvoice`: played when a choice appears, when the pointer lights an
// item and when one is clicked; empty is silent. Emptied every run.
struct SelectSoundsT {
  std::string entry, mouseover, click;
};
extern SelectSoundsT SelectSounds;

// `menuselectvoice`: the same for the system menus. All but yes and no are
// emptied every run.
struct MenuSoundsT {
  std::string entry, cancel, mouseover, click, warning, yes, no;
};
extern MenuSoundsT MenuSounds;

// File names of these sounds keep at most 255 bytes.
constexpr size_t kChoiceSoundNameLimit = 255;

// The texts of the last `csel`, read back by the script and shown by the
// choice buttons.
struct CselTableT {
  static constexpr int32_t kCapacity = 20;
  std::array<std::string, kCapacity> text;
  int32_t count = 0;
};
extern CselTableT CselTable;

// The most items one choice shows in the text window.
constexpr int32_t kMaxChoiceItems = 46;

// The fatal error of a choice list longer than kMaxChoiceItems.
[[noreturn]] void TooManyChoices();

// Shows the items and waits until one is clicked: in the text window from
// (column, line) one under the other, or centred on the shaded screen
// while menuMode is set. The chosen index; -1 when the menu was cancelled
// or a right click handed control elsewhere; 0 when a reset was confirmed
// in the window menu. More than kMaxChoiceItems items in the text window
// are a fatal script error.
int32_t SelectWait(const std::vector<std::string>& texts, int32_t column, int32_t line);

// The yes/no question of the menus: 1 yes, 0 no, -1 cancelled.
int32_t ConfirmYesNo(const std::string& question);

// Plays a menu or choice sound; an empty name is silent.
void PlayIfSet(const std::string& sound);
// TextColor as 0xRRGGBB: the colour of a menu's title and question.
int32_t TextColorRgb();

// The sounds of a run's start.
void ChoiceRunDefaults();

}  // namespace velm
