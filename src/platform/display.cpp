// Full screen and window mode, the pointer, and what a window procedure
// passes on to the default one.
#include "platform/display.h"

#include "platform/backend.h"
#include "platform/menu.h"
#include "platform/ui/menu_bar.h"

namespace velm::platform {
namespace {

// Bit 30 of a key message's lParam: the key was already down (a repeat).
constexpr LParam kKeyPreviousDown = LParam(1) << 30;

struct DisplayState {
  bool fullScreen = false;
  CursorHandle cursor = 0;
  // The Alt or F10 that went down last with no other key after it.
  uint32_t armedKey = 0;
};

DisplayState& TheDisplay() {
  static DisplayState d;
  return d;
}

}  // namespace

bool ChangeDisplayToFullScreen(int32_t width, int32_t height, int32_t refreshRate) {
  if (width <= 0 || height <= 0) return false;
  if (!CurrentBackend().SetFullScreen(true, width, height, refreshRate)) return false;
  TheDisplay().fullScreen = true;
  if (WindowHandle main = GetMainWindow()) SetWindowHasMenu(main, false);
  return true;
}

bool RestoreDisplayMode() {
  if (!TheDisplay().fullScreen) return true;
  if (!CurrentBackend().SetFullScreen(false, 0, 0, 0)) return false;
  TheDisplay().fullScreen = false;
  // A bar set meanwhile goes back above the client area.
  if (WindowHandle main = GetMainWindow()) SetWindowHasMenu(main, GetMenu(main) != 0);
  return true;
}

bool DisplayIsFullScreen() { return TheDisplay().fullScreen; }

int32_t GetDisplayRefreshRate(WindowHandle window) {
  if (!IsWindow(window)) return 0;
  return CurrentBackend().RefreshRate();
}

bool GetCursorClientPos(WindowHandle window, int32_t& x, int32_t& y) {
  if (!IsWindow(window)) return false;
  return CurrentBackend().CursorPosition(window, x, y);
}

void SetCursorClientPos(WindowHandle window, int32_t x, int32_t y) {
  if (!IsWindow(window)) return;
  if (CurrentBackend().WarpCursor(window, x, y)) return;
  Message m;
  m.window = window;
  m.message = WM_MOUSEMOVE;
  m.lParam = MakeLParam(x, y);
  PostInputMessage(m);
}

void SetCursor(CursorHandle cursor) {
  // TODO: the desktop backend shows the engine's cursor images once they are loaded.
  TheDisplay().cursor = cursor;
}

LResult DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  DisplayState& d = TheDisplay();
  switch (message) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      // Alt and F10 open the menu when they are let go without another key
      // in between; a held key's repeats keep the state.
      if (wParam == VK_MENU || wParam == VK_F10) {
        if (!(lParam & kKeyPreviousDown)) d.armedKey = uint32_t(wParam);
      } else {
        d.armedKey = 0;
      }
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      if ((wParam == VK_MENU || wParam == VK_F10) && d.armedKey == wParam) {
        d.armedKey = 0;
        OpenMenuBarByKeyboard(window);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      d.armedKey = 0;
      return 0;
    case ui::WM_NCLBUTTONDOWN:
      d.armedKey = 0;
      OpenMenuBarByMouse(window, int16_t(LoWord(uintptr_t(lParam))), int16_t(HiWord(uintptr_t(lParam))));
      return 0;
    default:
      return 0;
  }
}

void ResetDisplay() { TheDisplay() = DisplayState{}; }

}  // namespace velm::platform
