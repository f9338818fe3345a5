// The display mode, the window's frame style and the mouse cursor: what the
// main window needs to switch between full screen and window mode.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velm::platform {

// Full screen at the script's screen size. The desktop backend shows the
// window's picture scaled to the display with its aspect kept and maps the
// mouse back; the headless backend only records the mode. `refreshRate` 0
// takes any rate. Returns whether the switch succeeded.
bool ChangeDisplayToFullScreen(int32_t width, int32_t height, int32_t refreshRate);
// Back to the desktop's own mode. Returns whether it succeeded.
bool RestoreDisplayMode();
bool DisplayIsFullScreen();
// The current vertical refresh rate of the window's display, 0 when unknown.
int32_t GetDisplayRefreshRate(WindowHandle window);

// The caption, the system menu and the minimise box of the frame.
void SetWindowCaption(WindowHandle window, bool hasCaption);
void SetWindowTopmost(WindowHandle window, bool topmost);
// To the task bar; a later restore sends WM_SIZE with kind 0.
void MinimizeWindow(WindowHandle window);

// The pointer in client coordinates of the window; false when unknown.
bool GetCursorClientPos(WindowHandle window, int32_t& x, int32_t& y);
// Moves the pointer to client (x, y) of the window; the window then gets
// the mouse move that a player's own movement would give.
void SetCursorClientPos(WindowHandle window, int32_t x, int32_t y);
// A cursor image the engine loaded (0: the window's own arrow).
using CursorHandle = uint32_t;
void SetCursor(CursorHandle cursor);
// Loads a static (.cur, .ico) or animated (.ani) cursor file at the
// desktop's cursor size; 0 when the file is no cursor that can be read.
CursorHandle LoadCursorFromFile(const std::string& path);
// The cursor SetCursor last set (0: the arrow).
CursorHandle CurrentCursor();

// What a window procedure passes on: F10 and a lone Alt release open the
// window menu for the keyboard; everything else is ignored.
LResult DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// Back to window mode without telling the backend (tests).
void ResetDisplay();

}  // namespace velm::platform
