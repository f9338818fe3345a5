/*
 * Checks the message pump functions by what they return and by how far they move the test
 * backend's clock. Each test starts with a hidden window and a zeroed counter, posts WM_USER
 * messages and reads the clock around each call. An empty poll costs 1 ms there, so exact
 * differences reveal every sleep.
 */
#include "core/run_loop.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "test_backend.h"

namespace velm {
namespace {

using namespace platform;

int handled = 0;
LResult CountingProc(WindowHandle, uint32_t message, WParam, LParam) {
  if (message == WM_USER) ++handled;
  return 0;
}

class PumpTest : public ::testing::Test {
 protected:
  PumpTest() {
    handled = 0;
    WindowDesc desc;
    desc.proc = CountingProc;
    desc.outerWidth = 64;
    desc.outerHeight = 48;
    window = CreateWindow(desc);  // hidden, so it asks for no paint
  }
  uint32_t Clock() const { return scope.backend.clock; }
  // Declared before the window and built before the constructor body, so the backend is in place
  // when CreateWindow runs.
  test::BackendScope scope;
  WindowHandle window = 0;
};

TEST_F(PumpTest, IdleCostsOnePollAndFiveMillisecondsWhenNothingIsQueued) {
  uint32_t start = Clock();
  EXPECT_EQ(DoEventsIdle(), 0);
  // 1 ms for the empty poll plus the 5 ms sleep.
  EXPECT_EQ(Clock() - start, 6u);
  PostMessage(window, WM_USER, 0, 0);
  start = Clock();
  EXPECT_EQ(DoEventsIdle(), 1);
  EXPECT_EQ(Clock() - start, 0u);
  EXPECT_EQ(handled, 1);
}

TEST_F(PumpTest, SleepAlwaysSleepsTwoMillisecondsFirst) {
  uint32_t start = Clock();
  EXPECT_EQ(DoEventsSleep(), 0);
  EXPECT_EQ(Clock() - start, 3u);
  PostMessage(window, WM_USER, 0, 0);
  start = Clock();
  EXPECT_EQ(DoEventsSleep(), 1);
  // Only the sleep: a poll that finds a message adds nothing.
  EXPECT_EQ(Clock() - start, 2u);
  EXPECT_EQ(handled, 1);
}

TEST_F(PumpTest, OnceNeverSleeps) {
  uint32_t start = Clock();
  EXPECT_EQ(DoEventsOnce(), 0);
  EXPECT_EQ(Clock() - start, 1u);  // one empty poll
  PostMessage(window, WM_USER, 0, 0);
  PostMessage(window, WM_USER, 0, 0);
  EXPECT_EQ(DoEventsOnce(), 1);
  EXPECT_EQ(handled, 1);  // one message a call
  EXPECT_EQ(DoEventsOnce(), 1);
  EXPECT_EQ(handled, 2);
}

TEST_F(PumpTest, ATimerArrivesAfterItsPeriodOfPumping) {
  int ticks = 0;
  SetTimer(window, 1, 30);
  uint32_t start = Clock();
  // 300 ms hold ten periods of 30 ms. Messages are taken but not dispatched, so ticks are counted
  // here and not in the window procedure.
  while (Clock() - start < 300) {
    Message m;
    if (PeekMessage(m, 0, 0, 0, true) && m.message == WM_TIMER) ++ticks;
    else Sleep(5);
  }
  // Every 30 ms of pumping, give or take the last one.
  EXPECT_GE(ticks, 9);
  EXPECT_LE(ticks, 10);
  KillTimer(window, 1);
}

}  // namespace
}  // namespace velm
