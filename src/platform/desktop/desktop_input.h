// Internal to the desktop backend: SDL's mouse and keyboard events become
// our input messages, as the window procedure would have received them.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace velm::platform::desktop {

// Key-state slots of the mouse buttons, beside the keys' virtual-key codes.
constexpr uint32_t kStateLeftButton = 0x01;
constexpr uint32_t kStateRightButton = 0x02;
constexpr uint32_t kStateMiddleButton = 0x04;

// Our virtual-key code of an SDL key, 0 when the key has none.
uint32_t VirtualKeyOf(const SDL_Keysym& key);

class InputTranslator {
 public:
  // Finds our window for an SDL window id and the height of the strip above
  // its picture; false when the window is not ours.
  using Resolve = std::function<bool(uint32_t sdlWindowId, WindowHandle& window, int32_t& top)>;

  explicit InputTranslator(Resolve resolve) : resolve_(std::move(resolve)) {}

  // Handles events[i] when it is input; returns how many events it used
  // (a key-down takes the text event that belongs to it), 0 when events[i]
  // is not input.
  size_t Handle(const std::vector<SDL_Event>& events, size_t i);

  // Whether a key (virtual-key code) or mouse button (kState*) is held.
  bool IsDown(uint32_t code) const { return code < held_.size() && held_[code] > 0; }
  // Focus went elsewhere: the keys we saw go down will not report going up.
  void ReleaseAll();

 private:
  void MouseMove(const SDL_MouseMotionEvent& e);
  void MouseButton(const SDL_MouseButtonEvent& e);
  void MouseWheel(const SDL_MouseWheelEvent& e);
  size_t Key(const std::vector<SDL_Event>& events, size_t i);
  void Text(const SDL_TextInputEvent& e);
  WParam MouseKeyFlags() const;

  Resolve resolve_;
  // Per virtual-key code, how many physical keys giving it are held (both
  // Shift keys give VK_SHIFT); mouse buttons use their kState* slots.
  std::array<uint8_t, 256> held_{};
  // Per physical key, the code it went down with (0: not held).
  std::array<uint8_t, SDL_NUM_SCANCODES> scancodeHeld_{};
  // The buttons held went down on the menu bar: their moves and releases
  // over the bar stay the bar's.
  bool pressOnBar_ = false;
};

}  // namespace velm::platform::desktop
