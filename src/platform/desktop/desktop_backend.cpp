// The desktop backend: one SDL window per platform window, showing the
// window's frame as the UI kit composes it (menu bar, picture, open menus
// and boxes); SDL's input becomes our messages; an optional event script
// drives the session for automation.
#include "platform/desktop/desktop_backend.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/cursor_file.h"
#include "platform/game_controller.h"
#include "platform/desktop/desktop_input.h"
#include "platform/event_script.h"
#include "platform/keyboard.h"
#include "platform/png_writer.h"
#include "platform/sjis.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_field.h"
#include "platform/ui/message_box.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/modal.h"

namespace velm::platform {
namespace {

int32_t TopStrip(const WindowState& state) { return state.hasMenu ? kMenuBarHeight : 0; }

struct NativeWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t textureWidth = 0, textureHeight = 0;
  // The frame last composed, kept so its buffer is reused.
  WindowPicture frame;
  WindowState state;
  // Centred for want of a usable position: the registry learns where.
  bool positionUnknown = false;
};

class DesktopBackend final : public Backend, public EventSink, public KeyboardSource {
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
    // Alt+Tab away from full screen must not minimise the game behind it.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    started_ = true;
    startMs_ = Now();
    // No controller support is no controller, not a failure.
    padsStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (padsStarted_) OpenFirstPad();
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
        const SDL_Event& ev = events[i];
        if (ev.type == SDL_WINDOWEVENT) WindowEvent(ev.window);
        if (ev.type == SDL_CONTROLLERDEVICEADDED || ev.type == SDL_CONTROLLERDEVICEREMOVED) PadsChanged();
        if (ev.type == SDL_TEXTEDITING) Composition(ev.edit);
        used = 1;
      }
      i += used;
    }
    ReportCentredPositions();
    CancelUnshownModals();
    AnimateCursor();
    if (haveScript_) script_.FireDue(Elapsed(), *this);
  }

  bool OnEmptyPoll() override { return haveScript_ && script_.FireOnWait(Elapsed(), *this); }

  // SDL's key events update what is held, so they are taken in first.
  bool KeyHeld(uint32_t vk) override {
    PumpInput();
    return input_.IsDown(vk) || (haveScript_ && script_.KeyHeld(vk));
  }

  WindowHandle KeyboardWindow() override {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus) return 0;
    const uint32_t id = SDL_GetWindowID(focus);
    WindowHandle handle = 0;
    int32_t top = 0;
    return id != 0 && Resolve(id, handle, top) ? handle : 0;
  }

  // The script's pad lines stand for a pad under automation.
  bool ReadGamePad(GamePadState& state) override {
    PumpInput();
    if (haveScript_ && script_.GamePad(state)) return true;
    if (pad_ && !SDL_GameControllerGetAttached(pad_)) PadsChanged();
    if (!pad_) return false;
    state.x = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX);
    state.y = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY);
    // Buttons in the order a pad's driver numbers them: the four face
    // buttons, the shoulders, back and start, then the rest.
    static constexpr SDL_GameControllerButton kOrder[] = {
        SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,           SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,  SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,   SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    for (size_t i = 0; i < std::size(kOrder); ++i) {
      state.buttons[i] = SDL_GameControllerGetButton(pad_, kOrder[i]) != 0;
    }
    return true;
  }

  void ShowCursorImage(const CursorImageSet* set) override {
    FreeCursors();
    if (set) {
      for (const CursorImage& frame : set->frames) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32, frame.width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        SDL_Cursor* cursor = surface ? SDL_CreateColorCursor(surface, frame.hotX, frame.hotY) : nullptr;
        if (surface) SDL_FreeSurface(surface);
        if (!cursor) {
          FreeCursors();
          break;
        }
        cursors_.push_back(cursor);
      }
      if (!cursors_.empty()) {
        cursorSteps_ = set->sequence;
        cursorDurations_ = set->durationsMs;
        cursorStep_ = 0;
        cursorStepStart_ = Now();
        SDL_SetCursor(cursors_[cursorSteps_.empty() ? 0 : cursorSteps_[0]]);
        return;
      }
    }
    SDL_SetCursor(SDL_GetDefaultCursor());
  }

  void TextCaretMoved(WindowHandle handle, const Rect& caret) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.renderer) return;
    int x = caret.left, y = caret.top, right = caret.right, bottom = caret.bottom;
    SDL_RenderLogicalToWindow(it->second.renderer, float(caret.left), float(caret.top), &x, &y);
    SDL_RenderLogicalToWindow(it->second.renderer, float(caret.right), float(caret.bottom), &right, &bottom);
    SDL_Rect r{x, y, std::max(right - x, 1), std::max(bottom - y, 1)};
    // Each frame draws the caret; the input method hears only of moves.
    if (r.x == caretRect_.x && r.y == caretRect_.y && r.w == caretRect_.w && r.h == caretRect_.h) return;
    caretRect_ = r;
    SDL_SetTextInputRect(&r);
  }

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

  int32_t RefreshRate() override {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(DisplayIndex(), &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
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
    if (!state.hasCaption) flags |= SDL_WINDOW_BORDERLESS;
    if (state.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (fullScreen_ && handle == GetMainWindow()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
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
    Redraw(handle);
  }

  void MinimizeWindow(WindowHandle handle) override {
    auto it = windows_.find(handle);
    if (it != windows_.end() && it->second.window) SDL_MinimizeWindow(it->second.window);
  }

  void WindowChanged(WindowHandle handle, const WindowState& state) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.window) return;
    NativeWindow& w = it->second;
    WindowState old = w.state;
    w.state = state;
    if (state.title != old.title) SDL_SetWindowTitle(w.window, SjisToUtf8(state.title).c_str());
    // In full screen SDL keeps size and position for the window's return.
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
    // A frame style change on a full-screen window waits for its return.
    if (state.hasCaption != old.hasCaption && !IsFullScreen(w)) {
      SDL_SetWindowBordered(w.window, state.hasCaption ? SDL_TRUE : SDL_FALSE);
    }
    if (state.topmost != old.topmost) {
      SDL_SetWindowAlwaysOnTop(w.window, state.topmost ? SDL_TRUE : SDL_FALSE);
    }
    if (state.visible != old.visible) {
      if (state.visible) {
        SDL_ShowWindow(w.window);
      } else {
        SDL_HideWindow(w.window);
      }
    }
    if (resized || state.hasMenu != old.hasMenu || (state.visible && !old.visible) ||
        state.clientWidth != old.clientWidth || state.clientHeight != old.clientHeight) {
      Redraw(handle);
    }
  }

  void WindowDestroyed(WindowHandle handle) override {
    auto it = windows_.find(handle);
    if (it == windows_.end()) return;
    Release(it->second);
    windows_.erase(it);
  }

  void Present(WindowHandle handle, const WindowPicture&) override {
    // The frame is composed from the registry's picture, the one passed.
    Redraw(handle);
  }

  void MenuChanged(WindowHandle handle, uint32_t) override { Redraw(handle); }
  void OverlayChanged(WindowHandle handle) override { Redraw(handle); }
  void OpenMenuByKeyboard(WindowHandle handle) override { OpenMenuBarByKeyboard(handle); }

  bool SetFullScreen(bool on, int32_t, int32_t, int32_t) override {
    // The desktop keeps its own mode: the frame is scaled onto it instead,
    // which every display can do and which leaves other windows alone.
    WindowHandle main = GetMainWindow();
    auto it = windows_.find(main);
    if (it == windows_.end() || !it->second.window) {
      fullScreen_ = on;
      return true;
    }
    NativeWindow& w = it->second;
    if (SDL_SetWindowFullscreen(w.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      std::fprintf(stderr, "velm: cannot switch %s full screen: %s\n", on ? "to" : "back from",
                   SDL_GetError());
      std::fflush(stderr);
      return false;
    }
    fullScreen_ = on;
    if (!on) {
      // What changed meanwhile applies now.
      SDL_SetWindowBordered(w.window, w.state.hasCaption ? SDL_TRUE : SDL_FALSE);
    }
    ResetOutput(w);
    Redraw(main);
    return true;
  }

  bool CursorPosition(WindowHandle handle, int32_t& x, int32_t& y) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.window) return false;
    NativeWindow& w = it->second;
    int wx = 0, wy = 0;
    if (SDL_GetMouseFocus() == w.window) {
      SDL_GetMouseState(&wx, &wy);
    } else {
      // Over another window, or outside ours: the desktop's position.
      int gx = 0, gy = 0, left = 0, top = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(w.window, &left, &top);
      wx = gx - left;
      wy = gy - top;
    }
    // Window pixels to frame pixels (full screen scales), then client ones.
    float fx = float(wx), fy = float(wy);
    if (w.renderer) SDL_RenderWindowToLogical(w.renderer, wx, wy, &fx, &fy);
    x = int32_t(std::floor(fx));
    y = int32_t(std::floor(fy)) - TopStrip(w.state);
    return true;
  }

  // SDL reports the warp as a motion, which becomes the window's mouse move.
  bool WarpCursor(WindowHandle handle, int32_t x, int32_t y) override {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.window) return false;
    NativeWindow& w = it->second;
    int wx = x, wy = y + TopStrip(w.state);
    if (w.renderer) SDL_RenderLogicalToWindow(w.renderer, float(x), float(y + TopStrip(w.state)), &wx, &wy);
    SDL_WarpMouseInWindow(w.window, wx, wy);
    return true;
  }

  // Under automation dialogs follow the boxes: they wait after `showboxes`.
  bool DialogsWait() override {
    if (!haveScript_) return true;
    script_.FireDue(Elapsed(), *this);
    return script_.ShowBoxes();
  }
  void ReportDialog(const std::string& text) override {
    if (!haveScript_) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t type) override {
    if (haveScript_) {
      // Under automation nobody is there to click: the script answers,
      // unless it asked for the boxes to be shown.
      return script_.AnswerMessageBox(Elapsed(), *this, title, text, type);
    }
    unshownBoxCancelled_ = false;
    int answer = ui::RunMessageBox(owner, text, title, type);
    if (unshownBoxCancelled_) {
      // Nowhere to draw it: say so where a player may still read it.
      ReportMessageBox(title, text, answer, "the box could not be shown");
      unshownBoxCancelled_ = false;
    }
    return answer;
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
    // unscaled, read what the renderer made of the client area, and show
    // the real frame again.
    Draw(w, false);
    SDL_Rect area{0, TopStrip(w.state), shot.width, shot.height};
    int read = SDL_RenderReadPixels(w.renderer, &area, SDL_PIXELFORMAT_RGB888, shot.pixels.data(),
                                    shot.width * 4);
    Draw(w);
    SDL_RenderPresent(w.renderer);
    return WriteReadBack(read, shot, path, error);
  }

  bool WriteFrameShot(const std::string& path, std::string& error) override {
    auto it = windows_.find(GetMainWindow());
    if (it == windows_.end() || !it->second.renderer) {
      error = "no window";
      return false;
    }
    NativeWindow& w = it->second;
    // Everything the window's area shows, read back: in full screen the
    // whole display with the scaled frame on it.
    Draw(w);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(w.renderer, &outW, &outH);
    WindowPicture shot;
    shot.width = outW;
    shot.height = outH;
    int read = -1;
    if (outW > 0 && outH > 0) {
      // SDL reads the scaled frame's area into its place in the whole
      // output; the black around it stays as the buffer starts.
      shot.pixels.assign(size_t(outW) * size_t(outH), 0);
      SDL_Rect all{0, 0, outW, outH};
      read = SDL_RenderReadPixels(w.renderer, &all, SDL_PIXELFORMAT_RGB888, shot.pixels.data(),
                                  outW * 4);
    }
    Draw(w);
    SDL_RenderPresent(w.renderer);
    return WriteReadBack(read, shot, path, error);
  }

  // `read` is SDL_RenderReadPixels's result for `shot`.
  static bool WriteReadBack(int read, WindowPicture& shot, const std::string& path, std::string& error) {
    if (read != 0) {
      error = std::string("cannot read the window back: ") + SDL_GetError();
      return false;
    }
    for (uint32_t& p : shot.pixels) p &= 0x00FFFFFF;
    return WritePng(path, shot, error);
  }

  // The sound card's callback only mixes. Without a card a silent sink
  // consumes the same frames on the real clock, so ends come on time.
  bool OpenAudio(AudioMixer& mixer) override {
    CloseAudio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      audioStarted_ = true;
      SDL_AudioSpec want{};
      SDL_AudioSpec have{};
      want.freq = int(kMixRate);
      want.format = AUDIO_S16SYS;
      want.channels = uint8_t(kMixChannels);
      want.samples = 1024;
      want.callback = MixInto;
      want.userdata = &mixer;
      // No changes allowed: SDL converts to whatever the card takes.
      audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (audioDevice_ != 0) {
        SDL_PauseAudioDevice(audioDevice_, 0);
        return true;
      }
    }
    std::fprintf(stderr, "velm: no sound card (%s); sounds play silently\n", SDL_GetError());
    std::fflush(stderr);
    silentSink_ = std::make_unique<SilentSink>(mixer, SteadyMs);
    silentSink_->Start();
    return true;
  }

  void CloseAudio() override {
    if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);  // waits for the callback
    audioDevice_ = 0;
    silentSink_.reset();
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
  }

  // The event script's `quit` ends the process without the orderly
  // shutdown: SDL's audio thread must not mix on into destroyed statics.
  [[noreturn]] void Exit(int exitCode) override {
    Shutdown();
    Backend::Exit(exitCode);
  }

  void Shutdown() override {
    CloseAudio();
    FreeCursors();
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    for (auto& [handle, w] : windows_) Release(w);
    windows_.clear();
    if (started_) SDL_Quit();
    started_ = false;
  }

 private:
  // The first attached pad is the one read; when it goes, the next one
  // attached (or the same one coming back) is taken up.
  void OpenFirstPad() {
    if (!padsStarted_ || pad_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (!SDL_IsGameController(i)) continue;
      pad_ = SDL_GameControllerOpen(i);
      if (pad_) return;
    }
  }

  void PadsChanged() {
    if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
      SDL_GameControllerClose(pad_);
      pad_ = nullptr;
    }
    OpenFirstPad();
  }

  // The input method's text being composed goes to the edit that has the keyboard.
  void Composition(const SDL_TextEditingEvent& e) {
    ui::EditField* field = ui::FocusedEditField();
    if (!field) return;
    field->SetComposition(e.text, e.start);
    ui::FrameChanged(ui::FocusedEditWindow());
  }

  void AnimateCursor() {
    if (cursors_.size() < 2 || cursorSteps_.empty()) return;
    const uint32_t now = Now();
    const size_t before = cursorStep_;
    while (now - cursorStepStart_ >= cursorDurations_[cursorStep_]) {
      cursorStepStart_ += cursorDurations_[cursorStep_];
      cursorStep_ = (cursorStep_ + 1) % cursorSteps_.size();
      // A long pause (a modal loop elsewhere) does not replay every step.
      if (now - cursorStepStart_ > 10000) cursorStepStart_ = now;
    }
    if (cursorStep_ != before && cursorSteps_[cursorStep_] < cursors_.size()) {
      SDL_SetCursor(cursors_[cursorSteps_[cursorStep_]]);
    }
  }

  void FreeCursors() {
    if (!cursors_.empty()) SDL_SetCursor(SDL_GetDefaultCursor());
    for (SDL_Cursor* c : cursors_) SDL_FreeCursor(c);
    cursors_.clear();
    cursorSteps_.clear();
    cursorDurations_.clear();
  }

  static int32_t OuterWidth(const WindowState& s) { return s.clientWidth > 0 ? s.clientWidth : 1; }
  static int32_t OuterHeight(const WindowState& s) {
    int32_t h = s.clientHeight + TopStrip(s);
    return h > 0 ? h : 1;
  }

  static bool IsFullScreen(const NativeWindow& w) {
    return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
  }

  uint32_t Elapsed() { return Now() - startMs_; }

  static void MixInto(void* mixer, Uint8* stream, int len) {
    static_cast<AudioMixer*>(mixer)->Render(reinterpret_cast<int16_t*>(stream),
                                            size_t(len) / (2 * kMixChannels));
  }

  static uint64_t SteadyMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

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
        CloseButton(handle);
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESTORED:
        InvalidateRect(handle, nullptr, false);
        Show(handle);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The renderer's output changed size (full screen and back): its
        // viewport is computed again from the new output.
        if (auto it = windows_.find(handle); it != windows_.end()) ResetOutput(it->second);
        Show(handle);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        input_.ReleaseAll();
        break;
      case SDL_WINDOWEVENT_MOVED:
        // Full screen puts the window at the display's corner; the registry
        // keeps the place it comes back to.
        if (fullScreen_ && handle == GetMainWindow()) break;
        ReportPosition(handle, e.data1, e.data2);
        break;
      default:
        break;
    }
  }

  // The close box of a window a menu or box of the kit is open over: the
  // box takes it as its Escape (a Yes/No box ignores it), a menu ignores it.
  // Handed to the box at once, so no Escape is left over for the game.
  void CloseButton(WindowHandle handle) {
    const std::vector<ui::ModalClient*>& modals = ui::ActiveModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
      ui::ModalClient* client = *it;
      if (client->Window() != handle || client->Done()) continue;
      if (dynamic_cast<ui::MessageBoxClient*>(client) || dynamic_cast<ui::DialogClient*>(client)) {
        Message escape;
        escape.window = handle;
        escape.message = WM_KEYDOWN;
        escape.wParam = VK_ESCAPE;
        escape.lParam = 1;
        client->OnInput(escape);
      }
      return;
    }
    PostMessage(handle, WM_CLOSE, 0, 0);
  }

  // A menu or box over a window that has nothing to draw into would wait
  // for a player who cannot see it: it ends as if cancelled.
  void CancelUnshownModals() {
    for (ui::ModalClient* client : ui::ActiveModals()) {
      if (client->Done()) continue;
      auto it = windows_.find(client->Window());
      if (it != windows_.end() && it->second.renderer) continue;
      if (dynamic_cast<ui::MessageBoxClient*>(client)) unshownBoxCancelled_ = true;
      client->Cancel();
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

  void MakeTexture(NativeWindow& w, int32_t width, int32_t height) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = nullptr;
    w.textureWidth = width;
    w.textureHeight = height;
    if (width <= 0 || height <= 0 || !w.renderer) return;
    // SDL's RGB888 is our 0x00RRGGBB in native byte order.
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!w.texture) {
      std::fprintf(stderr, "velm: cannot make the window's picture: %s\n", SDL_GetError());
      std::fflush(stderr);
    }
  }

  // The frame the kit composes (bar, picture, open menus and boxes) into
  // the texture, which follows its size.
  void Upload(WindowHandle handle, NativeWindow& w) {
    ui::ComposeFrame(handle, w.frame);
    if (w.frame.width != w.textureWidth || w.frame.height != w.textureHeight || !w.texture) {
      MakeTexture(w, w.frame.width, w.frame.height);
    }
    if (w.texture && w.frame.width > 0 && w.frame.height > 0 &&
        w.frame.pixels.size() >= size_t(w.frame.width) * size_t(w.frame.height)) {
      SDL_UpdateTexture(w.texture, nullptr, w.frame.pixels.data(), w.frame.width * 4);
    }
  }

  void Redraw(WindowHandle handle) {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.renderer) return;
    Upload(handle, it->second);
    Draw(it->second);
    SDL_RenderPresent(it->second.renderer);
  }

  // The texture shown again as it is (the display lost the window's pixels).
  void Show(WindowHandle handle) {
    auto it = windows_.find(handle);
    if (it == windows_.end() || !it->second.renderer) return;
    Draw(it->second);
    SDL_RenderPresent(it->second.renderer);
  }

  // Forget the scaling worked out for the old output, so the next Draw
  // works it out for the new one.
  static void ResetOutput(NativeWindow& w) {
    if (!w.renderer) return;
    SDL_RenderSetLogicalSize(w.renderer, 0, 0);
    SDL_RenderSetViewport(w.renderer, nullptr);
  }

  // The frame without presenting it, scaled with its aspect kept when the
  // window is larger (full screen); black around it. SDL maps the mouse
  // back through the same logical size. Unscaled, it lies at the output's
  // top-left at its own size.
  void Draw(NativeWindow& w, bool scaled = true) {
    if (!w.renderer) return;
    if (scaled) {
      SDL_RenderSetLogicalSize(w.renderer, w.textureWidth > 0 ? w.textureWidth : 1,
                               w.textureHeight > 0 ? w.textureHeight : 1);
    } else {
      ResetOutput(w);
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    if (!w.texture) return;
    SDL_Rect dst{0, 0, w.textureWidth, w.textureHeight};
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
  }

  static void Release(NativeWindow& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w = NativeWindow{};
  }

  bool fullScreen_ = false;
  bool padsStarted_ = false;
  SDL_Rect caretRect_{-1, -1, 0, 0};
  SDL_GameController* pad_ = nullptr;
  std::vector<SDL_Cursor*> cursors_;
  std::vector<uint32_t> cursorSteps_, cursorDurations_;
  size_t cursorStep_ = 0;
  uint32_t cursorStepStart_ = 0;
  // A box was ended because its window could not show it.
  bool unshownBoxCancelled_ = false;
  desktop::InputTranslator input_;
  std::map<WindowHandle, NativeWindow> windows_;
  EventScript script_;
  bool haveScript_ = false;
  bool started_ = false;
  uint32_t startMs_ = 0;
  SDL_AudioDeviceID audioDevice_ = 0;
  bool audioStarted_ = false;
  std::unique_ptr<SilentSink> silentSink_;
};

}  // namespace

std::unique_ptr<Backend> CreateDesktopBackend(const DesktopOptions& options, std::string& error) {
  auto backend = std::make_unique<DesktopBackend>();
  if (!backend->Start(options, error)) return nullptr;
  return backend;
}

}  // namespace velm::platform
