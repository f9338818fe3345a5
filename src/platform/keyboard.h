// The keyboard as it is now, not as the queued key messages have told it
// so far: the waits poll a held Escape, Enter or skip key this way, and
// whether the main window has the keyboard.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace velm::platform {

// Whether the key (virtual-key code) is held down.
bool IsKeyDown(uint32_t vk);
// The window that has the keyboard; 0 when none of ours has it.
WindowHandle GetForegroundWindow();

// What a backend implements besides Backend to answer the two questions.
// A backend without it has no key held and the main window in front.
class KeyboardSource {
 public:
  virtual ~KeyboardSource() = default;
  // Brings the keyboard state up to now (moving input along as PumpInput
  // does), then answers: a caller may poll a key without pumping messages.
  virtual bool KeyHeld(uint32_t vk) = 0;
  virtual WindowHandle KeyboardWindow() = 0;
};

}  // namespace velm::platform
