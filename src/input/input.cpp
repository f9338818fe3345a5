#include "input/input.h"

#include "text/system_menu.h"

namespace velm {

ButtonWaitOptionsT ButtonWaitOptions;
AutoClickT AutoClick;
platform::CursorHandle mouseCursorHandle = 0;
Surface ButtonSurface;
int32_t modeTorvel = 0;

// TODO: open the first attached game controller with axes -100..100; the three fatal acquire failures.
void InitGameController() {}
// TODO: release the controller.
void ReleaseGameController() {}
// TODO: choice and system-menu colours, menuShaded, menuMode.
void InputRunDefaults() {
  mouseCursorHandle = 0;
  rightClickMode = 0;
}
// TODO: rightClickEnabled, menuMode, buttonImage, button-wait timeout -1.
void InputResetDefaults() { AutoClick.on = 0; }
// TODO: Ctrl (with ctrlalt, Ctrl and Alt) held while the main window is in front; until then never held.
int32_t IsSkipKeyDown() { return 0; }

}  // namespace velm
