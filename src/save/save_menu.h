// The save and load menus: one line per slot in the game window, with the
// slot's name, its number and the time it was written.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace velm {

// The slot's modification time in local time; false when its file is
// missing or its time cannot be read.
bool SaveSlotTime(int32_t slot, std::tm& out);

// The number 1..20 in full-width digits.
std::string FullWidthNumber(int32_t n);
// "%2d月%2d日%2d時%02d分" with every digit and space full-width.
std::string SlotDateText(const std::tm& t);
// Line `index` (0-based) of the menu: name, number and date, or dashes
// when `time` is null.
std::string SlotLineText(int32_t index, const std::tm* time);
// The slot's short name: the name and its number.
std::string SlotShortName(int32_t index);

// Shows the save (isSave) or load menu and waits: the chosen slot index
// (the slot is index + 1) with its short name in `name`, or -1 when it
// was cancelled or a reset was asked for. An empty slot cannot be loaded.
int32_t SaveLoadMenu(bool isSave, std::string& name);

}  // namespace velm
