// The waits in process: the interpreter fixture's world with the real main
// window procedure on a 64x48 screen, and a backend that plays input at
// virtual times after a chosen start, holds keys between their down and up,
// and counts the presents and the global-data writes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/main_window.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "interpreter_fixture.h"
#include "platform/keyboard.h"
#include "platform/menu.h"
#include "save/save.h"
#include "sound/sound.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/waits.h"

namespace velm::test {

class ScriptedBackend : public platform::Backend, public platform::KeyboardSource {
 public:
  explicit ScriptedBackend(TestBackend& inner) : inner_(inner) {}

  // Input times count from here.
  uint32_t origin = 1000;
  bool mainWindowInFront = true;
  int presents = 0;
  std::function<void(const platform::WindowPicture&)> onPresent;

  uint32_t Clock() const { return inner_.clock; }
  void SetClock(uint32_t now) { inner_.clock = now; }
  uint32_t Elapsed() const { return inner_.clock - origin; }

  // Runs `f` once the time has come (events keep their order).
  void At(uint32_t ms, std::function<void()> f) {
    auto pos = std::upper_bound(events_.begin() + long(next_), events_.end(), ms,
                                [](uint32_t t, const Event& e) { return t < e.at; });
    events_.insert(pos, Event{ms, std::move(f)});
  }
  // Forgets the input not yet played and releases every key.
  void Forget() {
    events_.clear();
    next_ = 0;
    held_ = {};
  }
  void Click(uint32_t ms, int32_t x = 5, int32_t y = 6) { Button(ms, platform::WM_LBUTTONDOWN, x, y); }
  void RightClick(uint32_t ms, int32_t x = 5, int32_t y = 6) { Button(ms, platform::WM_RBUTTONDOWN, x, y); }
  void Wheel(uint32_t ms, int notches) {
    At(ms, [notches] {
      const uint16_t delta = uint16_t(int16_t(notches * 120));
      Post(platform::WM_MOUSEWHEEL, platform::WParam(delta) << 16, 0);
    });
  }
  void KeyDown(uint32_t ms, uint32_t vk, uint32_t ch = 0) {
    At(ms, [this, vk, ch] {
      held_[vk] = true;
      Post(platform::WM_KEYDOWN, vk, 0, ch);
    });
  }
  void KeyUp(uint32_t ms, uint32_t vk) {
    At(ms, [this, vk] {
      held_[vk] = false;
      Post(platform::WM_KEYUP, vk, 0);
    });
  }
  static void Post(uint32_t message, platform::WParam wParam, platform::LParam lParam, uint32_t ch = 0) {
    platform::Message m;
    m.window = platform::GetMainWindow();
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.charCode = ch;
    platform::PostInputMessage(m);
  }

  // The lines observed of one kind ("[kind] text"), UTF-8.
  int CountObserved(const std::string& line) const {
    return int(std::count(inner_.observed.begin(), inner_.observed.end(), line));
  }

  bool KeyHeld(uint32_t vk) override {
    PumpInput();
    return vk < held_.size() && held_[vk];
  }
  platform::WindowHandle KeyboardWindow() override { return mainWindowInFront ? platform::GetMainWindow() : 0; }

  uint32_t Now() override { return inner_.Now(); }
  // A yield moves the clock as the headless backend's does.
  void Sleep(uint32_t ms) override { inner_.Sleep(ms == 0 ? 1 : ms); }
  void PumpInput() override {
    while (next_ < events_.size() && Elapsed() >= events_[next_].at) events_[next_++].run();
  }
  bool OnEmptyPoll() override { return inner_.OnEmptyPoll(); }
  int DisplayBitsPerPixel() override { return inner_.DisplayBitsPerPixel(); }
  void DesktopSize(int32_t& w, int32_t& h) override { inner_.DesktopSize(w, h); }
  void WindowCreated(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowChanged(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowDestroyed(platform::WindowHandle) override {}
  void Present(platform::WindowHandle, const platform::WindowPicture& picture) override {
    ++presents;
    if (onPresent) onPresent(picture);
  }
  int MessageBox(platform::WindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t type) override {
    return inner_.MessageBox(owner, text, title, type);
  }
  void Observe(const std::string& kind, const std::string& text) override { inner_.Observe(kind, text); }
  void LogSoundEvent(const std::string& line) override { inner_.LogSoundEvent(line); }
  bool OpenAudio(platform::AudioMixer& mixer) override { return inner_.OpenAudio(mixer); }
  bool FeedsStreams() override { return true; }
  void StartWorker(std::function<int32_t()> pass) override { inner_.StartWorker(std::move(pass)); }
  [[noreturn]] void Exit(int code) override { throw ProcessExit{code}; }

 private:
  struct Event {
    uint32_t at;
    std::function<void()> run;
  };
  void Button(uint32_t ms, uint32_t down, int32_t x, int32_t y) {
    At(ms, [down, x, y] {
      const platform::LParam at = platform::MakeLParam(x, y);
      Post(down, 0, at);
      Post(down + 1, 0, at);
    });
  }

  TestBackend& inner_;
  std::vector<Event> events_;
  size_t next_ = 0;
  std::array<bool, 256> held_{};
};

inline int globalDataWrites = 0;

class WaitWorld : public InterpreterTest {
 protected:
  static constexpr int32_t kW = 64, kH = 48;

  // The screen and the window's client area are width x height.
  explicit WaitWorld(int32_t width = kW, int32_t height = kH)
      : backend_(scope_.backend), width_(width), height_(height) {
    platform::SetBackend(&backend_);
    ScreenSize = ScreenSizeT{width_, height_};
    CreateScreenSurfaces();
    platform::DestroyWindow(engine_.window);
    LoadMainMenu(engine_);
    OpenMainWindow();
    ResetWaitState();
    globalDataWrites = 0;
    writeGlobalData = [] { ++globalDataWrites; };
    // The click sounds named are nowhere: they are skipped quietly.
    ignoreLoadErrors = 1;
  }
  ~WaitWorld() override {
    ignoreLoadErrors = 0;
    writeGlobalData = SaveGlobalData;
    ResetWaitState();
    BackBuffer.ResetSurface();
    ScreenSize = ScreenSizeT{};
    platform::SetBackend(&scope_.backend);
  }

  static void ResetWaitState() {
    AutoClick = AutoClickT{};
    ClickSounds = ClickSoundsT{};
    ClickGlyph = ClickGlyphT{};
    clickGlyphShown = 0;
    autoModeWait = 1000;
    AutoSpeedRange = AutoSpeedRangeT{};
    autoModeDeclared = 0;
    ScriptTimer = ScriptTimerT{};
    pageCharCount = 0;
    rightClickMode = 0;
    ClickPosition = ClickPositionT{};
    gameLoaded = 0;
    clickPageMode = 0;
    clickSkipPageMode = 0;
    voiceShortcutPlaying = 0;
    ButtonWaitOptions = ButtonWaitOptionsT{};
  }

  // The main window with the real procedure, but for its destruction: the
  // fatal error that ends every script run destroys the window, and the
  // test goes on. Each run needs the window anew.
  void OpenMainWindow() {
    if (platform::IsWindow(engine_.window)) return;
    platform::WindowDesc desc;
    desc.proc = [](platform::WindowHandle w, uint32_t m, platform::WParam wp,
                   platform::LParam lp) -> platform::LResult {
      return m == platform::WM_DESTROY ? 0 : MainWndProc(w, m, wp, lp);
    };
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, width_, height_}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    // Painted now, so no paint is left to count among the waits' presents.
    platform::UpdateWindow(engine_.window);
    backend_.presents = 0;
  }

  // Input times of the next wait count from now.
  void StartClock(uint32_t now = 1000) {
    backend_.SetClock(now);
    backend_.origin = now;
  }

  ScriptedBackend backend_;
  int32_t width_, height_;
};

}  // namespace velm::test
