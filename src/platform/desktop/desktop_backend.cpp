// The desktop backend: one SDL window per platform window, showing the
// window's picture below the menu bar strip; SDL's input becomes our
// messages; an optional event script drives the session for automation.
#include "platform/desktop/desktop_backend.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/desktop/desktop_input.h"
#include "platform/event_script.h"
#include "platform/png_writer.h"
#include "platform/sjis.h"

namespace velm::platform {
namespace {

int32_t TopStrip(const WindowState& state) { return state.hasMenu ? kMenuBarHeight : 0; }

struct NativeWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t textureWidth = 0, textureHeight = 0;
  WindowState state;
  // Centred for want of a usable position: the registry learns where.
  bool positionUnknown = false;
};

class DesktopBackend final : public Backend, public EventSink {
 public:
  DesktopBackend()
      : input_([this](uint32_t id, WindowHandle& window, int32_t& top) {
          return Resolve(id, window, top);
        }) {}
  ~DesktopBackend() override { Shutdown(); }

  bool Start(const DesktopOptions& options, std::string& error) {
    if (!options.eventsPath.empty()) {
      if (!script_.Load(options.eventsPath, error)) return false;
      haveScript_ = true;
    }
    // Ctrl+C in the terminal should end the program, not become a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An ordinary window: the compositor and the screensaver stay on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    started_ = true;
    startMs_ = Now();
    return true;
  }

  uint32_t Now() override {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return uint32_t(uint64_t(ms));
  }

  void Sleep(uint32_t ms) override { SDL_Delay(ms); }

  void PumpInput() override {
    // The whole batch first: a key-down's text is the event behind it.
    std::vector<SDL_Event> events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) events.push_back(e);
    for (size_t i = 0; i < events.size();) {
      size_t used = input_.Handle(events, i);
      if (used == 0) {
        if (events[i].type == SDL_WINDOWEVENT) WindowEvent(events[i].window);
        used = 1;
      }
      i += used;
    }
    ReportCentredPositions();
    if (haveScript_) script_.FireDue(Elapsed(), *this);
  }

  bool OnEmptyPoll() override { return haveScript_ && script_.FireOnWait(Elapsed(), *this); }

  int DisplayBitsPerPixel() override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0) return 32;
    // A 0x00RRGGBB desktop is what Windows calls 32 bits (SDL says 24).
    int bytes = int(SDL_BYTESPERPIXEL(mode.format));
    return bytes >= 2 ? bytes * 8 : int(SDL_BITSPERPIXEL(mode.format));
  }

  void DesktopSize(int32_t& width, int32_t& height) override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0) {
      width = 0;
      height = 0;
      return;
    }
    width = mode.w;
    height = mode.h;
  }

  void WindowCreated(WindowHandle handle, const WindowState& state) override {
    NativeWindow& w = windows_[handle];
    w.state = state;
    int32_t outerW = OuterWidth(state), outerH = OuterHeight(state);
    int x = state.x, y = state.y;
    if (!OnScreen(x, y)) {
      x = y = SDL_WINDOWPOS_CENTERED;
      w.positionUnknown = true;
    }
    Uint32 flags = state.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    w.window = SDL_CreateWindow(SjisToUtf8(state.title).c_str(), x, y, outerW, outerH, flags);
    if (!w.window) {
      std::fprintf(stderr, "velm: cannot create a window: %s\n", SDL_GetError());
      std::fflush(stderr);
      return;
    }
    // Displays without GL (remote ones, some virtual ones) draw in software.
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
      std::fprintf(stderr, "velm: cannot draw into a window: %s\n", SDL_GetError());
      std::fflush(stderr);
      return;
    }
    MakeTexture(w);
    Draw(w);
    SDL_RenderPresent(w.renderer);
  }

  void WindowChanged(WindowHandle handle, const WindowState& state) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.window) return;
    NativeWindow& w = it->second;
    WindowState old = w.state;
    w.state = state;
    if (state.title != old.title) SDL_SetWindowTitle(w.window, SjisToUtf8(state.title).c_str());
    bool resized = OuterWidth(state) != OuterWidth(old) || OuterHeight(state) != OuterHeight(old);
    if (resized) SDL_SetWindowSize(w.window, OuterWidth(state), OuterHeight(state));
    if (state.x != old.x || state.y != old.y) {
      if (OnScreen(state.x, state.y)) {
        SDL_SetWindowPosition(w.window, state.x, state.y);
      } else {
        SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        w.positionUnknown = true;
      }
    }
    if (state.clientWidth != w.textureWidth || state.clientHeight != w.textureHeight) {
      MakeTexture(w);
    }
    if (state.visible != old.visible) {
      if (state.visible) {
        SDL_ShowWindow(w.window);
      } else {
        SDL_HideWindow(w.window);
      }
    }
    if ((resized || state.hasMenu != old.hasMenu) && w.renderer) {
      Draw(w);
      SDL_RenderPresent(w.renderer);
    }
  }

  void WindowDestroyed(WindowHandle handle) override {
    auto it = windows_.find(handle);
    if (it == windows_.end()) return;
    Release(it->second);
    windows_.erase(it);
  }

  void Present(WindowHandle handle, const WindowPicture& picture) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.renderer) return;
    NativeWindow& w = it->second;
    if (w.texture && picture.width == w.textureWidth && picture.height == w.textureHeight &&
        picture.pixels.size() >= size_t(picture.width) * size_t(picture.height)) {
      SDL_UpdateTexture(w.texture, nullptr, picture.pixels.data(), picture.width * 4);
    }
    Draw(w);
    SDL_RenderPresent(w.renderer);
  }

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t type) override {
    if (haveScript_) {
      // Under automation nobody is there to click: the script answers.
      return script_.AnswerMessageBox(Elapsed(), *this, title, text, type);
    }
    return ShowBox(owner, text, title, type);
  }

  bool WriteScreenshot(const std::string& path, std::string& error) override {
    auto it = windows_.find(GetMainWindow());
    if (it == windows_.end() || !it->second.renderer) {
      error = "no window";
      return false;
    }
    NativeWindow& w = it->second;
    WindowPicture shot;
    shot.width = w.state.clientWidth;
    shot.height = w.state.clientHeight;
    if (shot.width <= 0 || shot.height <= 0) {
      error = "the window has no client area";
      return false;
    }
    shot.pixels.resize(size_t(shot.width) * size_t(shot.height));
    // A presented back buffer may be gone (swapped): draw the frame again,
    // read what the renderer made of it, and show that same frame.
    Draw(w);
    SDL_Rect area{0, TopStrip(w.state), shot.width, shot.height};
    int read = SDL_RenderReadPixels(w.renderer, &area, SDL_PIXELFORMAT_RGB888, shot.pixels.data(),
                                    shot.width * 4);
    SDL_RenderPresent(w.renderer);
    if (read != 0) {
      error = std::string("cannot read the window back: ") + SDL_GetError();
      return false;
    }
    for (uint32_t& p : shot.pixels) p &= 0x00FFFFFF;
    return WritePng(path, shot, error);
  }

  void Shutdown() override {
    for (auto& [handle, w] : windows_) Release(w);
    windows_.clear();
    if (started_) SDL_Quit();
    started_ = false;
  }

 private:
  static int32_t OuterWidth(const WindowState& s) { return s.clientWidth > 0 ? s.clientWidth : 1; }
  static int32_t OuterHeight(const WindowState& s) {
    int32_t h = s.clientHeight + TopStrip(s);
    return h > 0 ? h : 1;
  }

  uint32_t Elapsed() { return Now() - startMs_; }

  int DisplayIndex() {
    auto it = windows_.find(GetMainWindow());
    if (it != windows_.end() && it->second.window) {
      int index = SDL_GetWindowDisplayIndex(it->second.window);
      if (index >= 0) return index;
    }
    return 0;
  }

  // Whether a window placed at (x, y) keeps its top-left corner, where its
  // title bar is grabbed, on some display.
  static bool OnScreen(int32_t x, int32_t y) {
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return true;
    }
    return false;
  }

  bool Resolve(uint32_t sdlWindowId, WindowHandle& handle, int32_t& top) {
    if (sdlWindowId == 0) {
      // Keys that came while SDL had not yet noted the focus: X gives keys
      // only to a focused window, so it is ours; the main one takes them.
      auto it = windows_.find(GetMainWindow());
      if (it == windows_.end() || !it->second.window) return false;
      handle = it->first;
      top = TopStrip(it->second.state);
      return true;
    }
    for (auto& [h, w] : windows_) {
      if (w.window && SDL_GetWindowID(w.window) == sdlWindowId) {
        handle = h;
        top = TopStrip(w.state);
        return true;
      }
    }
    return false;
  }

  void WindowEvent(const SDL_WindowEvent& e) {
    WindowHandle handle;
    int32_t top;
    if (!Resolve(e.windowID, handle, top)) return;
    switch (e.event) {
      case SDL_WINDOWEVENT_CLOSE:
        PostMessage(handle, WM_CLOSE, 0, 0);
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESTORED:
        InvalidateRect(handle, nullptr, false);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        input_.ReleaseAll();
        break;
      case SDL_WINDOWEVENT_MOVED:
        ReportPosition(handle, e.data1, e.data2);
        break;
      default:
        break;
    }
  }

  // The window is somewhere else than the registry says (the user moved
  // it, or we centred it): the registry follows, so a game that saves its
  // window position saves the real one.
  void ReportPosition(WindowHandle handle, int32_t x, int32_t y) {
    auto it = windows_.find(handle);
    if (it == windows_.end()) return;
    NativeWindow& w = it->second;
    w.positionUnknown = false;
    if (x == w.state.x && y == w.state.y) return;
    // Noted first, so WindowChanged does not move the window where it is:
    // some window managers would take that as a move of the frame.
    w.state.x = x;
    w.state.y = y;
    MoveWindow(handle, x, y, w.state.clientWidth, w.state.clientHeight + TopStrip(w.state), false);
  }

  void ReportCentredPositions() {
    for (auto& [handle, w] : windows_) {
      if (!w.positionUnknown || !w.window) continue;
      int x = 0, y = 0;
      SDL_GetWindowPosition(w.window, &x, &y);
      ReportPosition(handle, x, y);
    }
  }

  void MakeTexture(NativeWindow& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = nullptr;
    w.textureWidth = w.state.clientWidth;
    w.textureHeight = w.state.clientHeight;
    if (w.textureWidth <= 0 || w.textureHeight <= 0 || !w.renderer) return;
    // SDL's RGB888 is our 0x00RRGGBB in native byte order.
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  w.textureWidth, w.textureHeight);
    if (!w.texture) {
      std::fprintf(stderr, "velm: cannot make the window's picture: %s\n", SDL_GetError());
      std::fflush(stderr);
      return;
    }
    std::vector<uint32_t> black(size_t(w.textureWidth) * size_t(w.textureHeight), 0);
    SDL_UpdateTexture(w.texture, nullptr, black.data(), w.textureWidth * 4);
  }

  // The frame without presenting it: black (the menu bar strip, until the
  // UI kit draws it) and the picture below.
  void Draw(NativeWindow& w) {
    if (!w.renderer) return;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    if (!w.texture) return;
    SDL_Rect dst{0, TopStrip(w.state), w.textureWidth, w.textureHeight};
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
  }

  static void Release(NativeWindow& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w = NativeWindow{};
  }

  int ShowBox(WindowHandle owner, const std::string& text, const std::string& title,
              uint32_t type) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    int closed = IDOK;  // what closing the box without a button means
    auto add = [&](int id, const char* label) {
      buttons.push_back(SDL_MessageBoxButtonData{0, id, label});
    };
    switch (type & kMessageBoxButtonsMask) {
      case MB_OKCANCEL:
        add(IDOK, "OK");
        add(IDCANCEL, "Cancel");
        closed = IDCANCEL;
        break;
      case MB_YESNO:
        add(IDYES, "Yes");
        add(IDNO, "No");
        closed = IDNO;
        break;
      case MB_YESNOCANCEL:
        add(IDYES, "Yes");
        add(IDNO, "No");
        add(IDCANCEL, "Cancel");
        closed = IDCANCEL;
        break;
      default:
        add(IDOK, "OK");
        break;
    }
    buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    for (auto& b : buttons) {
      if (b.buttonid == closed) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }

    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (type & kMessageBoxIconMask) {
      case MB_ICONSTOP: flags |= SDL_MESSAGEBOX_ERROR; break;
      case MB_ICONEXCLAMATION: flags |= SDL_MESSAGEBOX_WARNING; break;
      case MB_ICONINFORMATION:
      case MB_ICONQUESTION: flags |= SDL_MESSAGEBOX_INFORMATION; break;
      default: break;
    }

    SDL_MessageBoxData data{};
    data.flags = flags;
    auto it = windows_.find(owner);
    if (it != windows_.end() && it->second.state.visible) data.window = it->second.window;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = int(buttons.size());
    data.buttons = buttons.data();

    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
      // No way to ask: say it on standard error and take the first button,
      // as a session without a player does.
      int answer = buttons.front().buttonid;
      ReportMessageBox(title, text, answer, SDL_GetError());
      return answer;
    }
    return pressed < 0 ? closed : pressed;
  }

  desktop::InputTranslator input_;
  std::map<WindowHandle, NativeWindow> windows_;
  EventScript script_;
  bool haveScript_ = false;
  bool started_ = false;
  uint32_t startMs_ = 0;
};

}  // namespace

std::unique_ptr<Backend> CreateDesktopBackend(const DesktopOptions& options, std::string& error) {
  auto backend = std::make_unique<DesktopBackend>();
  if (!backend->Start(options, error)) return nullptr;
  return backend;
}

}  // namespace velm::platform
