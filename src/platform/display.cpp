// Full screen and window mode, the pointer, and what a window procedure
// passes on to the default one.
#include "platform/display.h"

#include <map>

#include "platform/backend.h"
#include "platform/cursor_file.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/ui/menu_bar.h"

namespace velm::platform {
namespace {

// Bit 30 of a key message's lParam: the key was already down (a repeat).
constexpr LParam kKeyPreviousDown = LParam(1) << 30;
// A script that loads a cursor again and again must not pile them up: the
// oldest that is not shown goes.
constexpr size_t kMaxLoadedCursors = 16;

struct DisplayState {
  bool fullScreen = false;
  CursorHandle cursor = 0;
  std::map<CursorHandle, CursorImageSet> cursors;
  CursorHandle nextCursor = 1;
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
  DisplayState& d = TheDisplay();
  auto it = d.cursors.find(cursor);
  if (it == d.cursors.end()) cursor = 0;
  if (cursor == d.cursor) return;
  d.cursor = cursor;
  if (HaveBackend()) CurrentBackend().ShowCursorImage(cursor != 0 ? &it->second : nullptr);
}

CursorHandle CurrentCursor() { return TheDisplay().cursor; }

CursorHandle LoadCursorFromFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBinary(path, bytes)) return 0;
  CursorImageSet set;
  std::string error;
  if (!DecodeCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set, error)) return 0;
  DisplayState& d = TheDisplay();
  while (d.cursors.size() >= kMaxLoadedCursors) {
    auto oldest = d.cursors.begin();
    if (oldest->first == d.cursor) ++oldest;
    if (oldest == d.cursors.end()) break;
    d.cursors.erase(oldest);
  }
  // Handles are never reused, so a forgotten one sets the arrow.
  const CursorHandle handle = d.nextCursor++;
  d.cursors.emplace(handle, std::move(set));
  return handle;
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
