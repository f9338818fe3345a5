// What a backend provides to the shared platform code (message queue,
// windows). Exactly one backend is active in a process. Only platform code
// and the backends include this header.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace velm::platform {

class AudioMixer;
struct GamePadState;
struct CursorImageSet;

// What the window registry tells a backend about one window.
struct WindowState {
  std::string title;  // Shift-JIS
  int32_t x = 0, y = 0;  // outer position
  int32_t clientWidth = 0, clientHeight = 0;
  bool hasMenu = false;
  bool visible = false;
  bool hasCaption = true;  // caption, system menu and minimise box
  bool topmost = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;

  // Called before every look at the queue: move pending native or scripted
  // input into it (PostInputMessage), fire timed events.
  virtual void PumpInput() = 0;
  // The queue had nothing to retrieve: the engine is waiting. A backend may
  // queue input now; returns whether it queued anything.
  virtual bool OnEmptyPoll() = 0;

  virtual int DisplayBitsPerPixel() = 0;
  virtual void DesktopSize(int32_t& width, int32_t& height) = 0;

  virtual void WindowCreated(WindowHandle window, const WindowState& state) = 0;
  virtual void WindowChanged(WindowHandle window, const WindowState& state) = 0;
  virtual void WindowDestroyed(WindowHandle window) = 0;
  virtual void Present(WindowHandle window, const WindowPicture& picture) = 0;

  // Texts are UTF-8 here. Returns IDOK, IDYES, ...
  virtual int MessageBox(WindowHandle owner, const std::string& text, const std::string& title,
                         uint32_t type) = 0;
  // Whether a dialog of the UI kit waits for input; false ends it at once
  // as by Escape (a run nobody drives).
  virtual bool DialogsWait() { return true; }
  // A dialog closed: its caption, final state and ending (ui::DescribeDialog).
  virtual void ReportDialog(const std::string& text) {}

  // Something the engine did that a player would see or hear but that no
  // picture shows yet (text handed to the display, a voice played). UTF-8.
  virtual void Observe(const std::string& kind, const std::string& text) {}

  // The bar `window` shows changed (0: none) or its items did: redraw it.
  virtual void MenuChanged(WindowHandle window, uint32_t menu) {}
  // A menu or box of the UI kit opened, changed or closed over the window's
  // frame (ui::ComposeFrame draws it): show the frame again.
  virtual void OverlayChanged(WindowHandle window) {}
  // Full screen at the script's screen size, or back (`on` false). Returns
  // whether the switch succeeded; a backend without a display only records it.
  virtual bool SetFullScreen(bool on, int32_t width, int32_t height, int32_t refreshRate) {
    return true;
  }
  // The display's refresh rate, 0 when unknown.
  virtual int32_t RefreshRate() { return 0; }
  // The pointer in client coordinates of `window`; false when unknown.
  virtual bool CursorPosition(WindowHandle window, int32_t& x, int32_t& y) { return false; }
  // Moves the pointer to client (x, y) of `window`. True when the backend's
  // own pointer moved and its move reaches the queue as input; false makes
  // the caller queue the mouse move itself.
  virtual bool WarpCursor(WindowHandle window, int32_t x, int32_t y) { return false; }
  // The keyboard opened the window menu (F10, a lone Alt): run it modally.
  virtual void OpenMenuByKeyboard(WindowHandle window) {}

  // Minimises the window to the task bar.
  virtual void MinimizeWindow(WindowHandle window) {}
  // A backend on a virtual clock gives its wall clock here, as seconds of
  // local time since 1970 (read without a time zone); false: the machine's.
  virtual bool VirtualWallClock(int64_t& localSeconds) { return false; }
  // Whether Sleep passes real time.
  virtual bool RealTimeClock() { return true; }
  // The first attached game pad's state now; false when there is none.
  virtual bool ReadGamePad(GamePadState& state) { return false; }
  // The pointer over the game screen shows `cursor` (null: the arrow).
  virtual void ShowCursorImage(const CursorImageSet* cursor) {}
  // Where the focused text field's caret is, in frame coordinates of
  // `window`, so an input method can put its window beside it.
  virtual void TextCaretMoved(WindowHandle window, const Rect& caret) {}

  // The status of a start refused because another instance runs: 0 for
  // the program as players know it.
  virtual int SecondInstanceExitStatus() { return 0; }

  // The audio device: from now on the backend consumes `mixer`'s output (a
  // sound card, a file, a sink paced by a clock) until CloseAudio. False
  // when there is no device.
  virtual bool OpenAudio(AudioMixer& mixer) { return false; }
  virtual void CloseAudio() {}
  // One line of the sound log; the backend stamps it with its clock.
  virtual void LogSoundEvent(const std::string& line) {}
  // True when the backend runs the stream feeders itself before it mixes
  // (platform/audio.h); otherwise the audio layer runs them on a thread.
  virtual bool FeedsStreams() { return false; }

  // The engine's worker (the sound thread): `pass` runs again the
  // milliseconds it returns after it ran, until it returns a negative
  // number. By default a thread of its own; the headless backend runs each
  // pass on the main thread when the virtual clock reaches its time.
  virtual void StartWorker(std::function<int32_t()> pass);

  // Last words before the process ends (close the display, flush files).
  virtual void Shutdown() {}
  // Ends the process. Tests replace it.
  [[noreturn]] virtual void Exit(int exitCode);
};

void SetBackend(Backend* backend);
Backend& CurrentBackend();
bool HaveBackend();

// Forget every window (tests).
void ResetWindows();

// The menu bar's height in our frame (drawn by the UI kit).
constexpr int32_t kMenuBarHeight = 20;

}  // namespace velm::platform
