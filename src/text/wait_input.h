// What the choice and backlog loops read of the input: the keyboard while
// the main window is in front, the last message handled, the queue.
#pragma once
#include <algorithm>
#include <cstdint>

#include "core/engine.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace velm::wait_input {

// Keys repeat at most this often in these loops.
constexpr uint32_t kKeyRepeatMs = 125;

inline platform::WindowHandle MainWindow() { return enginePtr ? enginePtr->window : 0; }
inline bool MainWindowInFront() { return MainWindow() != 0 && platform::GetForegroundWindow() == MainWindow(); }
inline bool Held(uint32_t vk) { return platform::IsKeyDown(vk) && MainWindowInFront(); }
inline int32_t LastMessage() { return enginePtr ? enginePtr->lastMessage : 0; }

inline void DropQueued(uint32_t message) {
  platform::Message m;
  while (platform::TakeQueuedMessage(m, 0, message, message)) {
  }
}
// Input made before the loop (a click's release, a typed key) must not act
// in it.
inline void DropClicksAndChars() {
  DropQueued(platform::WM_LBUTTONUP);
  DropQueued(platform::WM_CHAR);
}

// Escape held: wait until it is released.
inline void WaitForEscapeUp() {
  while (platform::IsKeyDown(platform::VK_ESCAPE)) platform::Sleep(0);
}

// Moves the pointer for the keyboard's Up and Down; it never leaves the
// window's client area.
inline void WarpPointer(int64_t x, int64_t y) {
  const int64_t w = std::max(ScreenSize.width, 1), h = std::max(ScreenSize.height, 1);
  platform::SetCursorClientPos(MainWindow(), int32_t(std::clamp<int64_t>(x, 0, w - 1)),
                               int32_t(std::clamp<int64_t>(y, 0, h - 1)));
}

// Up or Down held, no faster than the repeat time: the line `current`
// moves to, wrapping round `count` lines (-1 is none lit). False when no
// move is due.
inline bool KeyboardStep(int32_t current, int32_t count, uint32_t& nextMoveTime, int32_t& target) {
  const bool up = Held(platform::VK_UP), down = !up && Held(platform::VK_DOWN);
  if (!up && !down) return false;
  const uint32_t now = platform::TimeGetTime();
  if (int32_t(now - nextMoveTime) < 0) return false;
  nextMoveTime = now + kKeyRepeatMs;
  target = up ? current - 1 : current + 1;
  if (target < 0) target = count - 1;
  if (target >= count) target = 0;
  return target >= 0;
}

}  // namespace velm::wait_input
