#include "input/input.h"

#include "core/engine.h"
#include "platform/game_controller.h"
#include "platform/keyboard.h"
#include "text/system_menu.h"
#include "text/text_item.h"

namespace velm {

ButtonWaitOptionsT ButtonWaitOptions;
AutoClickT AutoClick;
platform::CursorHandle mouseCursorHandle = 0;
Surface ButtonSurface;
std::string buttonImage;
int32_t modeTorvel = 0;
int32_t ctrlAltSkip = 0;

namespace {

constexpr int32_t kKeyDownState = 0x8000;
constexpr int32_t kButtonPressed = 128;

}  // namespace

// The backends open the first attached pad themselves and take up another
// when it is unplugged or comes back, so there is nothing to acquire here,
// and no acquisition that can fail.
void InitGameController() {}
void ReleaseGameController() {}

// Unplugged or unreadable reads as no pad: zeros, never a fatal error, so a
// player who pulls the cable does not lose the game.
GameControllerReading ReadGameController() {
  GameControllerReading r;
  platform::GamePadState pad;
  if (!platform::ReadGamePad(pad)) return r;
  r.x = platform::ScaleGamePadAxis(pad.x);
  r.y = platform::ScaleGamePadAxis(pad.y);
  for (int i = 0; i < 8; ++i) r.buttons[i] = pad.buttons[size_t(i)] ? kButtonPressed : 0;
  return r;
}
void InputRunDefaults() {
  mouseCursorHandle = 0;
  SystemMenuRunDefaults();
  SelectColors = SelectColorsT{};
}
void InputResetDefaults() {
  SystemMenuResetDefaults();
  AutoClick.on = 0;
  ButtonSurface.ResetSurface();
  buttonImage.clear();
  ButtonWaitOptions.timeout = -1;
}
int32_t GetActiveKeyState(uint32_t vk) {
  const platform::WindowHandle main = enginePtr ? enginePtr->window : 0;
  if (main == 0 || platform::GetForegroundWindow() != main) return 0;
  return platform::IsKeyDown(vk) ? kKeyDownState : 0;
}

int32_t IsSkipKeyDown() {
  if (!GetActiveKeyState(platform::VK_CONTROL)) return 0;
  if (ctrlAltSkip && !GetActiveKeyState(platform::VK_MENU)) return 0;
  return kKeyDownState;
}

}  // namespace velm
