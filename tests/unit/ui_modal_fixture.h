// A visible main window of 640 x 480 whose modal menus, boxes and dialogs
// are fed queued keys and clicks, one per look at the queue.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/backend.h"
#include "platform/glyphs.h"
#include "platform/ui/canvas.h"
#include "platform/ui/modal.h"
#include "test_backend.h"

namespace velm::platform {

// Queue looks made while a modal is open drive everything here: the backend's input hook calls
// Feed, which hands over at most one message queued by Key or Mouse. This counter is global
// because the plain window procedure cannot reach the fixture, so SetUp zeroes it.
inline int timerTicks = 0;

inline LResult TickingProc(WindowHandle, uint32_t message, WParam, LParam) {
  if (message == WM_TIMER) ++timerTicks;
  return 0;
}

class UiModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSyntheticGlyphSource(FullCellGlyph);
    ui::ResetKitText();
    timerTicks = 0;
    WindowDesc desc;
    desc.proc = TickingProc;
    desc.outerWidth = 640;
    desc.outerHeight = 480;
    desc.visible = true;
    window = CreateWindow(desc);
    Message m;
    while (PeekMessage(m, 0, 0, 0, true)) DispatchMessage(m);
    scope.backend.onPumpInput = [this] { Feed(); };
  }
  void TearDown() override {
    SetSyntheticGlyphSource({});
    ui::ResetKitText();
  }

  // The hook runs before idle is checked, so it sees waiting looks too. With idle at 3 and one key
  // queued, three looks pass and the fourth posts the key.
  void Feed() {
    const auto& open = ui::ActiveModals();
    if (open.empty()) return;
    if (onModalPump) onModalPump();
    if (idle > 0) {
      --idle;
      return;
    }
    if (inputs.empty()) {
      // The count is never reset within a test: 200 empty looks pass, and from the 201st each one
      // fails the test and cancels the last modal in the list.
      if (++overrun > 200) {
        ADD_FAILURE() << "the box is still open after every input";
        open.back()->Cancel();
      }
      return;
    }
    Message m = inputs.front();
    inputs.pop_front();
    // Chosen at delivery, so a box opened by one input receives the next.
    m.window = open.back()->Window();
    PostInputMessage(m);
  }
  void Key(uint32_t vk) {
    Message m;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    inputs.push_back(m);
  }
  void Mouse(uint32_t message, int32_t x, int32_t y) {
    Message m;
    m.message = message;
    m.lParam = MakeLParam(x, y);
    inputs.push_back(m);
  }

  test::BackendScope scope;
  WindowHandle window = 0;
  std::deque<Message> inputs;
  std::function<void()> onModalPump;
  int idle = 0;
  int overrun = 0;
};

}  // namespace velm::platform
