// The system call: what a right click does while the game waits, and the
// actions of the right-click menu and the `systemcall` command.
#pragma once
#include <cstdint>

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

// code -1 for a right click, else an action code 0..10. Callers look at
// rgosubActive, resetPending, gameLoaded and menuResetRequested afterwards.
void SystemCall(int32_t code);

}  // namespace velm
