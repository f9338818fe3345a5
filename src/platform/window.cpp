// The window registry: each window's procedure, frame, visibility, invalid
// area and picture. Backends are told of every change and show the picture.
#include <algorithm>
#include <map>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/window_registry.h"

namespace velm::platform {
namespace {

// Everything kept for one window. SetOuter keeps the picture at the client size, and invalid
// stands for the whole client area.
struct WindowRecord {
  WindowProc proc = nullptr;
  WindowState state;
  bool invalid = false;
  uint32_t paints = 0;  // BeginPaint calls, so a dispatch can tell whether the procedure painted
  WindowPicture picture;
};

// Handles count up from 1, so 0 can mean no window, and a destroyed window's handle is not given
// out again before ResetWindows. The map keeps a record's address steady while other windows come
// and go.
struct Registry {
  std::map<WindowHandle, WindowRecord> windows;
  WindowHandle next = 1;
  WindowHandle main = 0;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// The pointer holds only until that window is erased, so code that sends a message, which may
// destroy the window, has to look it up again afterwards.
WindowRecord* Find(WindowHandle window) {
  auto& w = TheRegistry().windows;
  auto it = w.find(window);
  return it == w.end() ? nullptr : &it->second;
}

// A change of size replaces the pixel storage, so pointers into the old pixels are dead after it.
void ResizePicture(WindowRecord& rec) {
  WindowPicture& p = rec.picture;
  int32_t w = std::max(rec.state.clientWidth, 0), h = std::max(rec.state.clientHeight, 0);
  if (p.width == w && p.height == h) return;
  // Keep what fits, black elsewhere, as a resized window repaints anyway.
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  // Row by row, because the row length differs: going from 640 to 800 wide, row 1 moves from index
  // 640 to index 800.
  for (int32_t y = 0; y < std::min(h, p.height); ++y) {
    std::copy_n(p.pixels.begin() + size_t(y) * p.width, std::min(w, p.width),
                pixels.begin() + size_t(y) * w);
  }
  p.width = w;
  p.height = h;
  p.pixels = std::move(pixels);
}

// Measures the frame by adjusting an empty rectangle: the probe is as high as the menu bar, or 0
// without one. The client area is what the outer size leaves, and never less than 0.
void SetOuter(WindowRecord& rec, int32_t x, int32_t y, int32_t outerW, int32_t outerH) {
  Rect probe = AdjustWindowRect(Rect{0, 0, 0, 0}, rec.state.hasMenu);
  rec.state.x = x;
  rec.state.y = y;
  rec.state.clientWidth = std::max(0, outerW - probe.Width());
  rec.state.clientHeight = std::max(0, outerH - probe.Height());
  ResizePicture(rec);
}

}  // namespace

WindowProc WindowProcOf(WindowHandle window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->proc : nullptr;
}

// A hidden window is passed over but keeps its flag, so its paint becomes due once it is shown.
WindowHandle FirstInvalidWindow(WindowHandle window) {
  for (auto& [handle, rec] : TheRegistry().windows) {
    if (window != 0 && handle != window) continue;
    if (rec.invalid && rec.state.visible) return handle;
  }
  return 0;
}

WindowHandle CreateWindow(const WindowDesc& desc) {
  Registry& r = TheRegistry();
  WindowHandle handle = r.next++;
  WindowRecord& rec = r.windows[handle];
  rec.proc = desc.proc;
  rec.state.title = desc.title;
  rec.state.hasMenu = desc.hasMenu;
  rec.state.visible = desc.visible;
  SetOuter(rec, desc.x, desc.y, desc.outerWidth, desc.outerHeight);
  rec.invalid = true;
  // The first window made while there is no main window takes that place, also after the former
  // main one was destroyed.
  if (r.main == 0) r.main = handle;
  CurrentBackend().WindowCreated(handle, rec.state);
  return handle;
}

void DestroyWindow(WindowHandle window) {
  if (!Find(window)) return;
  // The procedure may end the process here (the main window's shutdown).
  SendMessage(window, WM_DESTROY, 0, 0);
  // The record outlives WM_DESTROY, so the procedure can still ask for its window's size, title or
  // picture. It goes only after the queue and the menu have let go of the handle, and the backend
  // hears last.
  ForgetWindowMessages(window);
  ForgetWindowMenu(window);
  Registry& r = TheRegistry();
  r.windows.erase(window);
  if (r.main == window) r.main = 0;
  CurrentBackend().WindowDestroyed(window);
}

bool IsWindow(WindowHandle window) { return Find(window) != nullptr; }

void ShowWindow(WindowHandle window, int showCmd) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  bool visible = showCmd != SW_HIDE;
  if (rec->state.visible == visible) return;
  rec->state.visible = visible;
  // Paints are not sent to a hidden window, so it is due a whole one when it appears.
  if (visible) rec->invalid = true;
  CurrentBackend().WindowChanged(window, rec->state);
}

bool IsWindowVisible(WindowHandle window) {
  WindowRecord* rec = Find(window);
  return rec && rec->state.visible;
}

// Paints at once instead of waiting for the queue, and does nothing when the window is valid or
// hidden.
void UpdateWindow(WindowHandle window) {
  WindowRecord* rec = Find(window);
  if (rec && rec->invalid && rec->state.visible) SendPaint(window);
}

void MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight,
                bool repaint) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  SetOuter(*rec, x, y, outerWidth, outerHeight);
  // Without repaint an invalid window stays invalid; the picture has been fitted to the new size
  // either way.
  if (repaint) rec->invalid = true;
  CurrentBackend().WindowChanged(window, rec->state);
}

void SetWindowText(WindowHandle window, const std::string& sjisTitle) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  rec->state.title = sjisTitle;
  CurrentBackend().WindowChanged(window, rec->state);
}

std::string GetWindowText(WindowHandle window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->state.title : std::string();
}

void SetWindowHasMenu(WindowHandle window, bool hasMenu) {
  WindowRecord* rec = Find(window);
  if (!rec || rec->state.hasMenu == hasMenu) return;
  // The outer frame keeps its size; the client area gives way to the bar.
  Rect frame = AdjustWindowRect(Rect{0, 0, rec->state.clientWidth, rec->state.clientHeight},
                                rec->state.hasMenu);
  // The flag changes between the two steps on purpose: the frame above was measured with the old
  // state, and SetOuter takes the bar off by the new one. If the bar were 20 high, a 480-high
  // client gaining a menu would keep its 480-high frame and shrink to 460.
  rec->state.hasMenu = hasMenu;
  SetOuter(*rec, rec->state.x, rec->state.y, frame.Width(), frame.Height());
  rec->invalid = true;
  CurrentBackend().WindowChanged(window, rec->state);
}

void SetWindowCaption(WindowHandle window, bool hasCaption) {
  WindowRecord* rec = Find(window);
  if (!rec || rec->state.hasCaption == hasCaption) return;
  rec->state.hasCaption = hasCaption;
  CurrentBackend().WindowChanged(window, rec->state);
}

void SetWindowTopmost(WindowHandle window, bool topmost) {
  WindowRecord* rec = Find(window);
  if (!rec || rec->state.topmost == topmost) return;
  rec->state.topmost = topmost;
  CurrentBackend().WindowChanged(window, rec->state);
}

void MinimizeWindow(WindowHandle window) {
  if (Find(window)) CurrentBackend().MinimizeWindow(window);
}

bool WindowHasMenu(WindowHandle window) {
  WindowRecord* rec = Find(window);
  return rec && rec->state.hasMenu;
}

// With a bar the top goes above the client's: a client from 0 to 480 and a bar of 20 would give
// -20 to 480, 500 high.
Rect AdjustWindowRect(const Rect& client, bool hasMenu) {
  // Our frame is the client area with the UI kit's menu bar above it; the
  // desktop's own decorations lie outside what the engine positions.
  Rect r = client;
  if (hasMenu) r.top -= kMenuBarHeight;
  return r;
}

void GetClientSize(WindowHandle window, int32_t& width, int32_t& height) {
  WindowRecord* rec = Find(window);
  width = rec ? rec->state.clientWidth : 0;
  height = rec ? rec->state.clientHeight : 0;
}

void GetWindowPosition(WindowHandle window, int32_t& x, int32_t& y) {
  WindowRecord* rec = Find(window);
  x = rec ? rec->state.x : 0;
  y = rec ? rec->state.y : 0;
}

// Window 0 marks every window. A null rect means the whole window, while an empty one marks
// nothing. The paint itself comes later, from the queue or UpdateWindow.
void InvalidateRect(WindowHandle window, const Rect* rect, bool erase) {
  if (window == 0) {
    for (auto& [handle, rec] : TheRegistry().windows) rec.invalid = true;
    return;
  }
  WindowRecord* rec = Find(window);
  if (!rec) return;
  if (rect && rect->Empty()) return;
  // One flag per window: a paint always copies the whole picture.
  rec->invalid = true;
}

void BeginPaint(WindowHandle window) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  // Cleared at the start of the paint, so that an invalidation made while painting survives and
  // brings another one.
  rec->invalid = false;
  ++rec->paints;
}

uint32_t PaintCount(WindowHandle window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->paints : 0;
}

void SendPaint(WindowHandle window) {
  // The count tells whether the procedure reached BeginPaint, which the flag alone could not: it
  // may be set again by then. If the procedure destroyed the window, BeginPaint finds no record
  // and does nothing.
  uint32_t before = PaintCount(window);
  SendMessage(window, WM_PAINT, 0, 0);
  // As the default procedure does: a paint the procedure ignored still
  // validates, or WM_PAINT would come back for ever. A procedure that
  // painted keeps whatever it invalidated meanwhile.
  if (PaintCount(window) == before) BeginPaint(window);
}

void EndPaint(WindowHandle window) { PresentWindow(window); }

// An unknown handle gets one shared picture that starts out empty, so callers check its size
// rather than a null. Don't keep the reference across a call that may destroy the window.
WindowPicture& GetWindowPicture(WindowHandle window) {
  static WindowPicture none;
  WindowRecord* rec = Find(window);
  return rec ? rec->picture : none;
}

void PresentWindow(WindowHandle window) {
  WindowRecord* rec = Find(window);
  if (rec && rec->state.visible) CurrentBackend().Present(window, rec->picture);
}

WindowHandle GetMainWindow() { return TheRegistry().main; }

// Forgets the windows without WM_DESTROY or word to the backend, and handles start from 1 again.
void ResetWindows() { TheRegistry() = Registry{}; }

}  // namespace velm::platform
