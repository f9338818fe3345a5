// One message queue for the one thread that owns windows. Retrieval order:
// posted messages, the quit message, input (mouse moves merged), paint while
// something is invalid, timers (at most one pending per timer).
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/window_registry.h"

namespace velm::platform {
namespace {

struct Timer {
  WindowHandle window;
  uint32_t id;
  uint32_t period;
  uint32_t lastFired;
};

struct Queue {
  std::deque<Message> posted;
  std::deque<Message> input;
  std::vector<Timer> timers;
  bool quitPosted = false;
  int quitCode = 0;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

bool Matches(const Message& m, WindowHandle window, uint32_t lo, uint32_t hi) {
  if (window != 0 && m.window != window) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Takes (or copies) the first matching message of a deque.
bool TakeFrom(std::deque<Message>& from, Message& out, WindowHandle window, uint32_t lo,
              uint32_t hi, bool remove) {
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (!Matches(*it, window, lo, hi)) continue;
    out = *it;
    if (remove) from.erase(it);
    return true;
  }
  return false;
}

bool TakeQuit(Message& out, WindowHandle window, uint32_t lo, uint32_t hi, bool remove) {
  Queue& q = TheQueue();
  if (!q.quitPosted) return false;
  Message quit;
  quit.message = WM_QUIT;
  quit.wParam = WParam(q.quitCode);
  quit.time = TimeGetTime();
  // The quit message belongs to no window, so a window filter never sees it.
  if (window != 0 || !Matches(quit, 0, lo, hi)) return false;
  out = quit;
  if (remove) q.quitPosted = false;
  return true;
}

bool TakePaint(Message& out, WindowHandle window, uint32_t lo, uint32_t hi) {
  WindowHandle w = FirstInvalidWindow(window);
  if (w == 0) return false;
  Message paint;
  paint.window = w;
  paint.message = WM_PAINT;
  paint.time = TimeGetTime();
  if (!Matches(paint, window, lo, hi)) return false;
  // WM_PAINT stays until the window is validated (BeginPaint), removed or not.
  out = paint;
  return true;
}

bool TakeTimer(Message& out, WindowHandle window, uint32_t lo, uint32_t hi, bool remove) {
  Queue& q = TheQueue();
  uint32_t now = TimeGetTime();
  for (Timer& t : q.timers) {
    if (now - t.lastFired < t.period) continue;
    Message m;
    m.window = t.window;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.time = now;
    if (!Matches(m, window, lo, hi)) continue;
    out = m;
    if (remove) t.lastFired = now;
    return true;
  }
  return false;
}

bool TryRetrieve(Message& out, WindowHandle window, uint32_t lo, uint32_t hi, bool remove) {
  Queue& q = TheQueue();
  return TakeFrom(q.posted, out, window, lo, hi, remove) ||
         TakeQuit(out, window, lo, hi, remove) ||
         TakeFrom(q.input, out, window, lo, hi, remove) || TakePaint(out, window, lo, hi) ||
         TakeTimer(out, window, lo, hi, remove);
}

}  // namespace

void PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = TimeGetTime();
  TheQueue().posted.push_back(m);
}

void PostInputMessage(const Message& msg) {
  Queue& q = TheQueue();
  Message m = msg;
  if (m.time == 0) m.time = TimeGetTime();
  if (m.message == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
      q.input.back().window == m.window) {
    q.input.back() = m;
    return;
  }
  q.input.push_back(m);
}

LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  WindowProc proc = WindowProcOf(window);
  if (!proc) return 0;
  return proc(window, message, wParam, lParam);
}

bool PeekMessage(Message& out, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                 bool remove) {
  Backend& backend = CurrentBackend();
  backend.PumpInput();
  if (TryRetrieve(out, window, filterMin, filterMax, remove)) return true;
  if (backend.OnEmptyPoll() && TryRetrieve(out, window, filterMin, filterMax, remove)) return true;
  return false;
}

bool TakeQueuedMessage(Message& out, WindowHandle window, uint32_t filterMin, uint32_t filterMax) {
  CurrentBackend().PumpInput();
  return TryRetrieve(out, window, filterMin, filterMax, true);
}

LResult DispatchMessage(const Message& msg) {
  if (msg.window == 0) return 0;
  // A focused edit control is a child window: its keys never reach the parent.
  if (TextFieldTakes(msg)) return 0;
  if (msg.message == WM_PAINT) {
    SendPaint(msg.window);
    return 0;
  }
  return SendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

bool TranslateMessage(const Message& msg) {
  if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.charCode == 0) {
    return false;
  }
  // Alt combinations give WM_SYSCHAR, which nothing here reads.
  if (msg.message == WM_SYSKEYDOWN) return false;
  PostMessage(msg.window, WM_CHAR, msg.charCode, msg.lParam);
  return true;
}

bool TranslateAccelerator(WindowHandle window, const Message& msg) {
  if (window == 0 || msg.window != window) return false;
  if (msg.message != WM_SYSKEYDOWN || msg.wParam != VK_RETURN) return false;
  if ((msg.lParam & kKeyAltDown) == 0) return false;
  // An accelerator's command is sent, not posted, with 1 in the high word.
  SendMessage(window, WM_COMMAND, (WParam(1) << 16) | kAccelFullScreenToggle, 0);
  return true;
}

void PostQuitMessage(int exitCode) {
  TheQueue().quitPosted = true;
  TheQueue().quitCode = exitCode;
}

void SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
  // A zero period would always be due and the queue never empty.
  if (periodMs < 10) periodMs = 10;
  Queue& q = TheQueue();
  uint32_t now = TimeGetTime();
  for (Timer& t : q.timers) {
    if (t.window == window && t.id == id) {
      t.period = periodMs;
      t.lastFired = now;
      return;
    }
  }
  q.timers.push_back(Timer{window, id, periodMs, now});
}

void KillTimer(WindowHandle window, uint32_t id) {
  auto& timers = TheQueue().timers;
  std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; });
}

void ForgetWindowMessages(WindowHandle window) {
  Queue& q = TheQueue();
  auto of = [&](const Message& m) { return m.window == window; };
  std::erase_if(q.posted, of);
  std::erase_if(q.input, of);
  std::erase_if(q.timers, [&](const Timer& t) { return t.window == window; });
}

void ResetMessageQueue() { TheQueue() = Queue{}; }

}  // namespace velm::platform
