#include "input/input.h"

namespace velm {

// TODO: open the first attached game controller with axes -100..100; the three fatal acquire failures.
void InitGameController() {}
// TODO: release the controller.
void ReleaseGameController() {}
// TODO: choice and system-menu colours, rightClickMode, mouse cursor, menuShaded, menuMode.
void InputRunDefaults() {}
// TODO: rightClickEnabled, menuMode, auto-click off, buttonImage, button-wait timeout -1.
void InputResetDefaults() {}

}  // namespace velm
