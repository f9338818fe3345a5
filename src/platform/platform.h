// The engine's view of the machine: a message queue with window messages,
// timers, windows that show a picture, message boxes, the millisecond clock.
// Engine code includes this header (and the other platform/*.h), never a
// backend's or a toolkit's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace velm::platform {

using WindowHandle = uint32_t;  // 0 is no window
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WindowProc = LResult (*)(WindowHandle, uint32_t message, WParam, LParam);

// Right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;
  // The character a key-down produces; TranslateMessage turns it into WM_CHAR.
  uint32_t charCode = 0;
};

// ---- clock ---------------------------------------------------------------
// Milliseconds, unsigned 32-bit, wrapping.
uint32_t TimeGetTime();
void Sleep(uint32_t ms);
// The engine's worker thread (Backend::StartWorker): waits for it to end,
// when it is a thread and not the caller.
void JoinWorker();

// ---- message queue ---------------------------------------------------------
void PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Synchronous: calls the window procedure now.
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Retrieval order: posted (then quit), input, paint, timer. `window` 0 is any
// window; the range [filterMin, filterMax] with both 0 is every message.
bool PeekMessage(Message& out, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                 bool remove);
// Removes a matching message that is already queued. Unlike an empty
// PeekMessage this is not the engine waiting: it is how the interpreter
// looks for a click between two statements.
bool TakeQueuedMessage(Message& out, WindowHandle window, uint32_t filterMin, uint32_t filterMax);
LResult DispatchMessage(const Message& msg);
// Posts WM_CHAR for a key-down that produces a character.
bool TranslateMessage(const Message& msg);
// The accelerator table: Alt+Enter sends WM_COMMAND kAccelFullScreenToggle
// to `window`. Returns whether it translated.
bool TranslateAccelerator(WindowHandle window, const Message& msg);
void PostQuitMessage(int exitCode);
void SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
void KillTimer(WindowHandle window, uint32_t id);
// Input from a backend (mouse moves merge with a queued move).
void PostInputMessage(const Message& msg);
// Forget every queued message and timer (tests).
void ResetMessageQueue();

// ---- windows ---------------------------------------------------------------
struct WindowDesc {
  std::string title;  // Shift-JIS
  WindowProc proc = nullptr;
  int32_t x = 0, y = 0;            // outer position
  int32_t outerWidth = 0, outerHeight = 0;
  bool hasMenu = false;            // the frame has a menu bar above the client area
  bool visible = false;
};

// The picture a window shows: 0x00RRGGBB pixels, top-down rows, client size.
struct WindowPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

WindowHandle CreateWindow(const WindowDesc& desc);
// Sends WM_DESTROY to the window's procedure, then forgets the window.
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
void ShowWindow(WindowHandle window, int showCmd);
bool IsWindowVisible(WindowHandle window);
// Sends WM_PAINT at once when part of the window is invalid.
void UpdateWindow(WindowHandle window);
void MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t outerWidth,
                int32_t outerHeight, bool repaint);
void SetWindowText(WindowHandle window, const std::string& sjisTitle);
std::string GetWindowText(WindowHandle window);
void SetWindowHasMenu(WindowHandle window, bool hasMenu);
// Widens a client rectangle to the outer rectangle of a window with our frame.
Rect AdjustWindowRect(const Rect& client, bool hasMenu);
// Client size and outer position.
void GetClientSize(WindowHandle window, int32_t& width, int32_t& height);
void GetWindowPosition(WindowHandle window, int32_t& x, int32_t& y);
// Null rect: the whole client area.
void InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
// Validates the window; what the procedure draws goes into the picture,
// which EndPaint hands to the backend to show.
void BeginPaint(WindowHandle window);
void EndPaint(WindowHandle window);
WindowPicture& GetWindowPicture(WindowHandle window);
// Shows the window's picture now (after drawing into it outside WM_PAINT).
void PresentWindow(WindowHandle window);
WindowHandle GetMainWindow();  // the first window created, 0 when none

// ---- display -----------------------------------------------------------------
int GetDisplayBitsPerPixel();
void GetDesktopSize(int32_t& width, int32_t& height);

// ---- message boxes ---------------------------------------------------------
// Texts are Shift-JIS; `type` is MB_* buttons | icon. Returns IDOK, IDYES ...
int MessageBox(WindowHandle owner, const std::string& sjisText, const std::string& sjisTitle,
               uint32_t type);

// ---- observation -----------------------------------------------------------
// Tells the backend what the engine showed or played where no picture or
// sound carries it yet; the headless backend prints "[kind] text".
void Observe(const char* kind, std::string_view sjisText);

// ---- process ---------------------------------------------------------------
[[noreturn]] void ExitProcess(int exitCode);
// The exit status of a start refused because another instance runs.
int SecondInstanceExitStatus();

// What the event script's `dump` writes: lines of text, UTF-8. The engine
// installs the writer; each subsystem adds its lines.
void SetStateDumpWriter(std::function<void(std::string& out)> writer);
std::string DumpState();

}  // namespace velm::platform
