#include "input/input.h"

#include "text/system_menu.h"
#include "text/text_item.h"

namespace velm {

ButtonWaitOptionsT ButtonWaitOptions;
AutoClickT AutoClick;
platform::CursorHandle mouseCursorHandle = 0;
Surface ButtonSurface;
std::string buttonImage;
int32_t modeTorvel = 0;

// TODO: open the first attached game controller with axes -100..100; the three fatal acquire failures.
void InitGameController() {}
// TODO: release the controller.
void ReleaseGameController() {}
// TODO: system-menu colours, menuShaded, menuMode.
void InputRunDefaults() {
  mouseCursorHandle = 0;
  rightClickMode = 0;
  SelectColors = SelectColorsT{};
}
// TODO: rightClickEnabled, menuMode.
void InputResetDefaults() {
  AutoClick.on = 0;
  ButtonSurface.ResetSurface();
  buttonImage.clear();
  ButtonWaitOptions.timeout = -1;
}
// TODO: Ctrl (with ctrlalt, Ctrl and Alt) held while the main window is in front; until then never held.
int32_t IsSkipKeyDown() { return 0; }

}  // namespace velm
