// The system call: what a right click does while the game waits, and the
// actions of the right-click menu and the `systemcall` command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface.h"

namespace velm {

// What SystemCall(-1) does: 0 window erase, 1 the `rmenu` menu, 2 the
// `rgosub` label, -1 the backlog, -2 nothing. 0 at the start of every run.
extern int32_t rightClickMode;
// `rmode`: 0 makes SystemCall(-1) return at once. 1 at every reset; saved
// with the game.
extern int32_t rightClickEnabled;
// A system menu is on the screen: menus never nest, and items take the
// menu look.
extern int32_t menuMode;
// Set while the `systemcall` command runs its action.
extern int32_t inSystemCallCommand;
// Which captions the save/load dialog shows: 1 save, 0 load.
extern int32_t saveDialogIsSave;

// The actions of the menu and of `systemcall`.
enum SystemAction : int32_t {
  kActionLookback = 0,
  kActionWindowErase = 1,
  kActionLoad = 2,
  kActionSave = 3,
  kActionReset = 4,
  kActionSkip = 5,
  kActionSaveDialog = 6,
  kActionLoadDialog = 7,
  kActionClearPage = 8,
  kActionResetDialog = 9,
  kActionEnd = 10,
};

// `rmenu`: the captions shown and the action of each.
struct RMenuT {
  static constexpr int32_t kCapacity = 50;
  std::vector<std::string> caption;
  std::vector<int32_t> codes;
};
extern RMenuT RMenu;

// Where a right click's hook routine returns to in a choice: the start of
// the choice's statement, so that the choice is shown again; -1 outside a
// choice.
extern int32_t choiceStatementStart;

// The text layers as they were before a menu.
struct MenuTextBackup {
  Surface layerCopy;
  int32_t skipRestore = 0;
  std::vector<uint8_t> coverageCopy;
};
void SaveScreenForMenu(MenuTextBackup& backup);
void RestoreScreenAfterMenu(const MenuTextBackup& backup);
void ClearMenuActive();

// Takes the text window and its chips off the screen until a click, Space
// or Escape, then brings them back.
void WindowErase();

// code -1 for a right click, else an action code 0..10. Callers look at
// rgosubActive, resetPending, gameLoaded and menuResetRequested afterwards.
void SystemCall(int32_t code);

// The run's start and every reset.
void SystemMenuRunDefaults();
void SystemMenuResetDefaults();

}  // namespace velm
