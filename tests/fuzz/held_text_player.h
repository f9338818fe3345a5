// The player of the fuzz targets: a fresh main window with the engine's own
// window procedure for each input, a left click through the message queue
// every quarter of a virtual second, and a budget of virtual time per input.
// Click waits end as a player ends them; a wait that no click ends (`!w`
// of a day) ends with the input's time, as the process would end.
#pragma once
#include <cstdint>
#include <exception>

#include "core/engine.h"
#include "core/main_window.h"
#include "platform/display.h"
#include "platform/menu.h"
#include "platform/platform.h"
#include "../unit/test_backend.h"

namespace velm::fuzz {

class Player : public test::TestBackend {
 public:
  static constexpr uint32_t kBudgetMs = 30'000;
  static constexpr uint32_t kClickEveryMs = 250;

  // Everything the previous input left in the queue, the windows and the
  // menus is forgotten, so an input that fails fails on its own too. The
  // clock starts at the same time for every input.
  void StartInput(Engine& engine, int32_t width, int32_t height) {
    platform::SetBackend(this);
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::ResetMenus();
    platform::ResetDisplay();
    boxes.clear();
    observed.clear();
    clock = 1000;
    start_ = lastClick_ = clock;
    clicks_ = 0;
    spent_ = false;
    engine = Engine{};
    enginePtr = &engine;
    platform::WindowDesc desc;
    // WM_DESTROY is the end of the process, which writes the global data
    // to the current folder: the fatal error that destroys the window ends
    // the input all the same.
    desc.proc = [](platform::WindowHandle w, uint32_t m, platform::WParam wp,
                   platform::LParam lp) -> platform::LResult {
      return m == platform::WM_DESTROY ? 0 : MainWndProc(w, m, wp, lp);
    };
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, width, height}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine.window = platform::CreateWindow(desc);
    window_ = engine.window;
    width_ = width;
    height_ = height;
  }

  uint32_t Now() override {
    const uint32_t now = TestBackend::Now();
    CheckBudget();
    return now;
  }
  void Sleep(uint32_t ms) override {
    TestBackend::Sleep(ms);
    CheckBudget();
  }
  bool OnEmptyPoll() override {
    TestBackend::OnEmptyPoll();
    CheckBudget();
    return false;
  }
  // A press and a release, each click at another point of the screen, so
  // that buttons are hit and missed.
  void PumpInput() override {
    if (clock - lastClick_ < kClickEveryMs) return;
    lastClick_ = clock;
    ++clicks_;
    const platform::LParam at = platform::MakeLParam(int32_t(clicks_ * 37 % uint32_t(width_)),
                                                     int32_t(clicks_ * 23 % uint32_t(height_)));
    for (const uint32_t message : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}) {
      platform::Message m;
      m.window = window_;
      m.message = message;
      m.lParam = at;
      platform::PostInputMessage(m);
    }
  }

 private:
  // Once: the exit unwinds through the engine, which may read the clock on
  // its way out.
  void CheckBudget() {
    if (spent_ || clock - start_ <= kBudgetMs || std::uncaught_exceptions() > 0) return;
    spent_ = true;
    platform::ExitProcess(0);
  }

  uint32_t start_ = 0, lastClick_ = 0, clicks_ = 0;
  bool spent_ = false;
  platform::WindowHandle window_ = 0;
  int32_t width_ = 1, height_ = 1;
};

}  // namespace velm::fuzz
