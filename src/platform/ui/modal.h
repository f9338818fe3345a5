// The UI kit's modal loops. While a menu or a message box is open the
// script does not advance, but the loop keeps dispatching what is not
// input (posted messages, paint, timers) to the windows, as Windows' own
// modal loops do; input goes to the open menu or box.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/ui/canvas.h"

namespace velm::platform::ui {

// Non-client mouse messages: the pointer over the menu bar. Their lParam
// holds client coordinates (y is negative over the bar).
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr WParam HTMENU = 5;

constexpr bool IsNonClientMouse(uint32_t m) { return m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP; }

// What a modal loop runs: a menu being tracked, a message box.
class ModalClient {
 public:
  virtual ~ModalClient() = default;
  // The window whose frame shows the client, and whose input it takes.
  virtual WindowHandle Window() const = 0;
  // One input message (key, mouse, non-client mouse) of that window.
  virtual void OnInput(const Message& m) = 0;
  virtual bool Done() const = 0;
  // Draws itself onto the window's frame (the bar on top, the client area
  // below it), in frame coordinates.
  virtual void DrawOnFrame(Canvas& frame) const = 0;
  // Asked to end (the window closes, the quit message came).
  virtual void Cancel() = 0;
};

// Runs `client` until it is done. Returns false when the loop ended on the
// quit message (posted again for the outer loop to see).
bool RunModal(ModalClient& client);

// A modeless window (the debug window) keeps its own input while a menu or
// box is open over another window.
void SetModelessWindow(WindowHandle window, bool modeless);

// The open clients, innermost last.
const std::vector<ModalClient*>& ActiveModals();
// Whether a modal client shows on this window's frame.
bool HasOverlay(WindowHandle window);
// The frame shown for a window: the bar (when it has a menu), the client
// picture below it, and whatever menus and boxes are open over it.
// `frame` gets the outer size.
void ComposeFrame(WindowHandle window, WindowPicture& frame);
// The height of the bar strip above the client area (0 without one).
int32_t BarHeight(WindowHandle window);
// The height of a bar drawn over the top of the client area (full screen),
// 0 when none: the pointer there is on the bar.
int32_t OverlaidBarHeight(WindowHandle window);

// Tells the backend to show the window's frame again.
void FrameChanged(WindowHandle window);

}  // namespace velm::platform::ui
