#include "platform/ui/modal.h"

#include <algorithm>
#include <set>

#include "platform/backend.h"
#include "platform/window_registry.h"
#include "platform/menu.h"
#include "platform/ui/edit_field.h"
#include "platform/ui/menu_bar.h"

namespace velm::platform::ui {
namespace {

// Idle time of a modal loop between two empty looks at the queue, as the
// engine's own idle pump sleeps.
constexpr uint32_t kIdleSleepMs = 5;

std::set<WindowHandle>& ModelessWindows() {
  static std::set<WindowHandle> windows;
  return windows;
}

std::vector<ModalClient*>& Stack() {
  static std::vector<ModalClient*> stack;
  return stack;
}

// Pops the client even when a dispatched message ends the process by
// throwing (tests) or a fatal error unwinds.
struct StackEntry {
  explicit StackEntry(ModalClient& c) : client(c) {
    Stack().push_back(&client);
    FrameChanged(client.Window());
  }
  ~StackEntry() {
    auto& s = Stack();
    s.erase(std::remove(s.begin(), s.end(), &client), s.end());
    FrameChanged(client.Window());
  }
  ModalClient& client;
};

}  // namespace

bool RunModal(ModalClient& client) {
  StackEntry entry(client);
  while (!client.Done()) {
    Message m;
    if (!PeekMessage(m, 0, 0, 0, true)) {
      Sleep(kIdleSleepMs);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The outer loop must still see it.
      PostQuitMessage(int(m.wParam));
      client.Cancel();
      return false;
    }
    if (IsInputMessage(m.message) || IsNonClientMouse(m.message)) {
      // Input of other windows is swallowed while the menu or box owns it.
      if (m.window == client.Window() || !IsWindow(client.Window())) client.OnInput(m);
      else if (ModelessWindows().count(m.window)) DispatchMessage(m);
      continue;
    }
    DispatchMessage(m);
    if (client.Window() != 0 && !IsWindow(client.Window())) client.Cancel();
  }
  return true;
}

void SetModelessWindow(WindowHandle window, bool modeless) {
  if (modeless) ModelessWindows().insert(window);
  else ModelessWindows().erase(window);
}

const std::vector<ModalClient*>& ActiveModals() { return Stack(); }

bool HasOverlay(WindowHandle window) {
  for (ModalClient* c : Stack()) {
    if (c->Window() == window) return true;
  }
  return false;
}

int32_t BarHeight(WindowHandle window) { return WindowHasMenu(window) ? kMenuBarHeight : 0; }

int32_t OverlaidBarHeight(WindowHandle window) {
  return GetMenu(window) != 0 && !WindowHasMenu(window) ? kMenuBarHeight : 0;
}

void ComposeFrame(WindowHandle window, WindowPicture& frame) {
  const WindowPicture& client = GetWindowPicture(window);
  int32_t bar = BarHeight(window);
  frame.width = std::max(client.width, 0);
  frame.height = std::max(client.height, 0) + bar;
  frame.pixels.assign(size_t(frame.width) * size_t(frame.height), kFace);
  if (client.pixels.size() >= size_t(client.width) * size_t(client.height)) {
    for (int32_t y = 0; y < client.height; ++y) {
      std::copy_n(client.pixels.begin() + long(y) * client.width, client.width,
                  frame.pixels.begin() + long(y + bar) * frame.width);
    }
  }
  Canvas canvas{frame.width, frame.height, frame.pixels.data()};
  DrawTextFieldOnFrame(window, canvas);
  if (GetMenu(window) != 0) DrawBar(canvas, GetMenu(window), -1);
  for (ModalClient* c : Stack()) {
    if (c->Window() == window) c->DrawOnFrame(canvas);
  }
}

void FrameChanged(WindowHandle window) {
  if (HaveBackend() && window != 0) CurrentBackend().OverlayChanged(window);
}

}  // namespace velm::platform::ui
