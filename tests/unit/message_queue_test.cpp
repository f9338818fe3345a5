// The shared message queue and window registry, driven through the
// headless backend (virtual time: an empty poll costs 1 ms).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"

namespace velm::platform {
namespace {

// Posts, sends and peeks messages on a headless backend and checks which come out, in what order
// and at what virtual time. SetUp installs a new backend and empties the queue, the window
// registry and the record, so tests do not see one another's messages. NewWindow gives windows
// whose procedure is RecordingProc, which appends to the vector held here; a test can thus tell a
// message that reached a procedure from one still waiting in the queue. Timer tests rely on Sleep
// and empty polls to move the clock.
std::vector<Message>& Received() {
  static std::vector<Message> received;
  return received;
}

// Keeps the window, message and two parameters of whatever reaches the procedure; time and
// charCode stay at their defaults. It does no painting of its own, so validation of a paint is
// left to DispatchMessage.
LResult RecordingProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  Received().push_back(m);
  return 0;
}

// Paints as the engine's procedure does, asking once for another frame.
int framesPainted = 0;
LResult ReinvalidatingProc(WindowHandle window, uint32_t message, WParam, LParam) {
  if (message == WM_PAINT) {
    BeginPaint(window);
    // Only the first paint invalidates again: framesPainted is 0 then and 1 after it. Without the
    // limit the window would ask for a paint after each one.
    if (framesPainted++ == 0) InvalidateRect(window, nullptr, false);
    EndPaint(window);
  }
  return 0;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    backend_ = CreateHeadlessBackend(HeadlessOptions{}, error);
    ASSERT_TRUE(backend_) << error;
    SetBackend(backend_.get());
    ResetMessageQueue();
    ResetWindows();
    Received().clear();
  }
  void TearDown() override {
    // The queue and windows are reset while the backend is still installed. SetBackend(nullptr)
    // then drops the raw pointer before the destruction of backend_ frees the object.
    ResetMessageQueue();
    ResetWindows();
    SetBackend(nullptr);
  }

  // A new window is invalid, so a visible one has a paint pending.
  static WindowHandle NewWindow(bool visible) {
    WindowDesc desc;
    desc.proc = RecordingProc;
    desc.outerWidth = 64;
    desc.outerHeight = 48;
    desc.visible = visible;
    return CreateWindow(desc);
  }

  // Goes through PostInputMessage, so these count as input and are retrieved after messages from
  // PostMessage and after a quit. charCode is the character TranslateMessage later turns into
  // WM_CHAR.
  static void Input(WindowHandle window, uint32_t message, WParam wParam = 0, LParam lParam = 0,
                    uint32_t charCode = 0) {
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.charCode = charCode;
    PostInputMessage(m);
  }

  // Everything retrievable now, in order.
  static std::vector<Message> TakeAll() {
    // Messages are removed but not dispatched. A visible window with a pending paint would keep
    // this loop running, because removing WM_PAINT does not validate; the tests that call it use
    // hidden windows.
    std::vector<Message> out;
    Message m;
    while (PeekMessage(m, 0, 0, 0, true)) out.push_back(m);
    return out;
  }

  std::unique_ptr<Backend> backend_;
};

TEST_F(MessageQueueTest, RetrievalOrderIsPostedQuitInputPaintTimer) {
  // Queued in the reverse of the retrieval order, so arrival time cannot be
  // what orders them.
  WindowHandle w = NewWindow(true);
  SetTimer(w, 7, 10);
  Sleep(10);
  Input(w, WM_KEYDOWN, 'A');
  PostQuitMessage(3);
  PostMessage(w, WM_USER, 1, 0);

  std::vector<uint32_t> order;
  Message m;
  while (PeekMessage(m, 0, 0, 0, true)) {
    order.push_back(m.message);
    // PeekMessage answers true for a quit, unlike GetMessage on Windows, so the loop goes on to
    // the input, paint and timer behind it.
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    }
    if (m.message == WM_TIMER) {
      EXPECT_EQ(m.wParam, 7u);
    }
    DispatchMessage(m);  // validates the paint, or it would come back
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER, WM_QUIT, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(MessageQueueTest, OnlyConsecutiveMovesOfOneWindowMerge) {
  WindowHandle a = NewWindow(false), b = NewWindow(false);
  struct Sent {
    WindowHandle window;
    uint32_t message;
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> expected;
  };
  // A move replaces the one queued directly before it if the window is the same. In the second
  // case 1,1 is kept because the button follows it, and 2,2 gives way to 3,3, leaving three of
  // four messages.
  const std::vector<Case> cases = {
      {"two moves", {{a, WM_MOUSEMOVE, 1, 1}, {a, WM_MOUSEMOVE, 2, 2}}, {"a move 2,2"}},
      {"a button between",
       {{a, WM_MOUSEMOVE, 1, 1}, {a, WM_LBUTTONDOWN, 1, 1}, {a, WM_MOUSEMOVE, 2, 2},
        {a, WM_MOUSEMOVE, 3, 3}},
       {"a move 1,1", "a ldown 1,1", "a move 3,3"}},
      {"two windows",
       {{a, WM_MOUSEMOVE, 1, 1}, {b, WM_MOUSEMOVE, 2, 2}},
       {"a move 1,1", "b move 2,2"}},
      {"buttons never merge",
       {{a, WM_LBUTTONDOWN, 1, 1}, {a, WM_LBUTTONDOWN, 2, 2}},
       {"a ldown 1,1", "a ldown 2,2"}},
  };
  for (const Case& c : cases) {
    for (const Sent& s : c.sent) Input(s.window, s.message, 0, MakeLParam(s.x, s.y));
    std::vector<std::string> got;
    for (const Message& m : TakeAll()) {
      got.push_back(std::string(m.window == a ? "a " : "b ") +
                    (m.message == WM_MOUSEMOVE ? "move " : "ldown ") +
                    std::to_string(LoWord(m.lParam)) + "," + std::to_string(HiWord(m.lParam)));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRange) {
  WindowHandle a = NewWindow(false), b = NewWindow(false);
  PostMessage(a, WM_USER, 0, 0);
  PostMessage(b, WM_USER + 1, 0, 0);
  Input(a, WM_KEYDOWN, 'K');
  PostQuitMessage(0);

  Message m;
  ASSERT_TRUE(PeekMessage(m, b, 0, 0, false));
  EXPECT_EQ(m.window, b);
  EXPECT_EQ(m.message, WM_USER + 1);
  // A range reaches past the posted messages ahead of it.
  ASSERT_TRUE(PeekMessage(m, 0, WM_KEYDOWN, WM_KEYUP, false));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  // The quit message belongs to no window.
  EXPECT_FALSE(PeekMessage(m, a, WM_QUIT, WM_QUIT, false));
  ASSERT_TRUE(PeekMessage(m, 0, WM_QUIT, WM_QUIT, false));

  // Nothing was removed by the peeks above.
  std::vector<uint32_t> left;
  for (const Message& t : TakeAll()) left.push_back(t.message);
  // The key was queued before the quit but still comes after it: posted messages, quit, then
  // input.
  EXPECT_EQ(left, (std::vector<uint32_t>{WM_USER, WM_USER + 1, WM_QUIT, WM_KEYDOWN}));
}

TEST_F(MessageQueueTest, PaintAndTimerAnswerFilters) {
  WindowHandle a = NewWindow(true), b = NewWindow(true);
  SetTimer(a, 1, 10);
  Sleep(10);

  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, WM_TIMER, WM_TIMER, true)) << "a range skips the pending paints";
  EXPECT_EQ(m.message, WM_TIMER);
  // Both windows have a paint pending; the window filter picks b's. Dispatching it validates b, so
  // the next unfiltered peek can only find a's.
  ASSERT_TRUE(PeekMessage(m, b, 0, 0, true));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.window, b);
  DispatchMessage(m);
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.window, a);
}

TEST_F(MessageQueueTest, TimerFiresEachPeriodOfVirtualTime) {
  WindowHandle w = NewWindow(false);
  uint32_t start = TimeGetTime();
  SetTimer(w, 1, 10);
  std::vector<uint32_t> fired;
  Message m;
  // Each empty poll moves the clock by 1 ms, which is what ends this loop. 35 lies between the
  // third period at 30 and the fourth at 40, so three messages are expected.
  while (TimeGetTime() - start < 35) {
    if (PeekMessage(m, 0, 0, 0, true) && m.message == WM_TIMER) fired.push_back(m.time - start);
  }
  EXPECT_EQ(fired, (std::vector<uint32_t>{10, 20, 30}));
}

TEST_F(MessageQueueTest, TimerHasAtMostOneMessagePending) {
  WindowHandle w = NewWindow(false);
  SetTimer(w, 1, 10);
  Sleep(35);  // three periods pass unread
  std::vector<Message> got = TakeAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_TIMER);
  EXPECT_EQ(got[0].window, w);
}

TEST_F(MessageQueueTest, SetTimerAgainRestartsItsPeriodAndKillStopsIt) {
  WindowHandle w = NewWindow(false);
  uint32_t start = TimeGetTime();
  SetTimer(w, 1, 10);
  Sleep(8);
  // Set again at 8 ms, the timer counts its 10 ms from there and fires at 18; the first setting
  // would have fired at 10.
  SetTimer(w, 1, 10);
  Message m;
  while (!PeekMessage(m, 0, WM_TIMER, WM_TIMER, true)) {
  }
  EXPECT_EQ(m.time - start, 18u);

  KillTimer(w, 1);
  Sleep(100);
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(MessageQueueTest, TranslateMessagePostsCharBeforeTheKeyUp) {
  WindowHandle w = NewWindow(false);
  Input(w, WM_KEYDOWN, 'A', 0, 'a');
  Input(w, WM_KEYUP, 'A');
  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  // The key-up is already waiting as input, but WM_CHAR is a posted message and so is retrieved
  // ahead of it.
  EXPECT_TRUE(TranslateMessage(m));
  std::vector<Message> rest = TakeAll();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].message, WM_CHAR);
  EXPECT_EQ(rest[0].wParam, WParam('a'));
  EXPECT_EQ(rest[0].window, w);
  EXPECT_EQ(rest[1].message, WM_KEYUP);
}

TEST_F(MessageQueueTest, TranslateMessageIgnoresKeysWithoutACharacter) {
  WindowHandle w = NewWindow(false);
  struct Case {
    const char* name;
    uint32_t message;
    uint32_t charCode;
  };
  const Case cases[] = {
      {"key-down without a character", WM_KEYDOWN, 0},
      {"alt combination", WM_SYSKEYDOWN, 'a'},
      {"key-up", WM_KEYUP, 'a'},
  };
  for (const Case& c : cases) {
    Message m;
    m.window = w;
    m.message = c.message;
    m.wParam = 'A';
    m.charCode = c.charCode;
    EXPECT_FALSE(TranslateMessage(m)) << c.name;
    EXPECT_TRUE(TakeAll().empty()) << c.name;
  }
}

TEST_F(MessageQueueTest, AltEnterSendsTheFullScreenCommandAndTheKeyCanStillBeDispatched) {
  WindowHandle w = NewWindow(false);
  Input(w, WM_SYSKEYDOWN, VK_RETURN, kKeyAltDown);
  Input(w, WM_SYSKEYUP, VK_RETURN, kKeyAltDown);
  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  // The accelerator calls the window procedure directly, so Received holds WM_COMMAND before
  // anything is dispatched. Its low word is the command and its high word is 1, the Windows mark
  // for an accelerator.
  ASSERT_TRUE(TranslateAccelerator(w, m));
  ASSERT_EQ(Received().size(), 1u) << "the command is sent, not posted";
  EXPECT_EQ(Received()[0].message, WM_COMMAND);
  EXPECT_EQ(LoWord(Received()[0].wParam), kAccelFullScreenToggle);
  EXPECT_EQ(HiWord(Received()[0].wParam), 1u);

  DispatchMessage(m);
  ASSERT_EQ(Received().size(), 2u);
  EXPECT_EQ(Received()[1].message, WM_SYSKEYDOWN);
  std::vector<Message> rest = TakeAll();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].message, WM_SYSKEYUP);
}

TEST_F(MessageQueueTest, TranslateAcceleratorIgnoresOtherKeys) {
  WindowHandle w = NewWindow(false), other = NewWindow(false);
  struct Case {
    const char* name;
    WindowHandle target, msgWindow;
    uint32_t message;
    WParam key;
    LParam lParam;
  };
  // Each row fails at least one condition for the accepted key: a WM_SYSKEYDOWN of Enter, with the
  // Alt bit, belonging to the target window.
  const Case cases[] = {
      {"plain Enter", w, w, WM_KEYDOWN, VK_RETURN, 0},
      {"no Alt bit", w, w, WM_SYSKEYDOWN, VK_RETURN, 0},
      {"Alt+X", w, w, WM_SYSKEYDOWN, 'X', kKeyAltDown},
      {"key-up", w, w, WM_SYSKEYUP, VK_RETURN, kKeyAltDown},
      {"another window's key", w, other, WM_SYSKEYDOWN, VK_RETURN, kKeyAltDown},
      {"no window", 0, w, WM_SYSKEYDOWN, VK_RETURN, kKeyAltDown},
  };
  for (const Case& c : cases) {
    Message m;
    m.window = c.msgWindow;
    m.message = c.message;
    m.wParam = c.key;
    m.lParam = c.lParam;
    EXPECT_FALSE(TranslateAccelerator(c.target, m)) << c.name;
  }
  EXPECT_TRUE(Received().empty());
}

TEST_F(MessageQueueTest, PaintStaysUntilDispatchValidates) {
  WindowHandle w = NewWindow(true);
  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true)) << "removing a paint does not validate";
  EXPECT_EQ(m.message, WM_PAINT);

  DispatchMessage(m);  // the procedure ignores it; dispatching validates anyway
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].message, WM_PAINT);
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true));

  ShowWindow(w, SW_HIDE);
  // The window is invalid but hidden, so no paint is answered until ShowWindow makes it visible
  // again.
  InvalidateRect(w, nullptr, false);
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true)) << "a hidden window is not painted";
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(MessageQueueTest, InvalidatingDuringPaintAsksForAnotherPaint) {
  WindowDesc desc;
  desc.proc = ReinvalidatingProc;
  desc.outerWidth = 8;
  desc.outerHeight = 8;
  desc.visible = true;
  // The counter is global and would otherwise keep the value left by an earlier run, leaving the
  // procedure's one InvalidateRect unmade.
  framesPainted = 0;
  CreateWindow(desc);
  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  ASSERT_EQ(m.message, WM_PAINT);
  DispatchMessage(m);
  EXPECT_TRUE(PeekMessage(m, 0, 0, 0, true) && m.message == WM_PAINT)
      << "message_queue.cpp DispatchMessage validates after the procedure returns, which drops "
         "an InvalidateRect made during the procedure's own BeginPaint..EndPaint; it should "
         "validate only when the procedure did not call BeginPaint itself";
}

}  // namespace
}  // namespace velm::platform
