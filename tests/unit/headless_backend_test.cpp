// The headless backend: its virtual clock and watchdog, the event script on
// that clock, message boxes on standard error, screenshots.
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/png_writer.h"

namespace velm::platform {
namespace {

// Gives each test an empty folder and a fresh platform layer. The message queue, the windows and
// the current backend are global to the process, so they are reset on both sides of a test; a test
// calls Start before it uses the clock or the queue.
class HeadlessBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the string has to be writable.
    dir_ = ::testing::TempDir() + "velm_headless_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_.data()));
    ResetMessageQueue();
    ResetWindows();
  }
  void TearDown() override {
    ResetMessageQueue();
    ResetWindows();
    // Clears the global pointer while backend_ is still alive; the backend itself goes later, with
    // the fixture.
    SetBackend(nullptr);
    std::filesystem::remove_all(dir_);
  }

  // Starts the backend with `events` as its event script (none when empty).
  void Start(const std::string& events, HeadlessOptions options = {}) {
    if (!events.empty()) {
      options.eventsPath = dir_ + "/events.txt";
      // The temporary stream closes at the end of this statement, so the script is complete on
      // disk before the backend reads it.
      std::ofstream(options.eventsPath) << events;
    }
    std::string error;
    backend_ = CreateHeadlessBackend(options, error);
    ASSERT_TRUE(backend_) << error;
    // Only a raw pointer is handed over; backend_ stays the owner.
    SetBackend(backend_.get());
  }

  // Virtual milliseconds since the backend's starting time.
  static uint32_t Elapsed() { return TimeGetTime() - kHeadlessClockStart; }

  // Polls as an engine waiting for input does, until a message comes.
  static Message WaitForMessage() {
    Message m;
    // An empty poll costs one virtual millisecond, so this loop itself moves the clock toward the
    // next timed line.
    while (!PeekMessage(m, 0, 0, 0, true)) {
    }
    return m;
  }

  static WindowHandle NewMainWindow(int32_t width, int32_t height) {
    WindowDesc desc;
    desc.outerWidth = width;
    desc.outerHeight = height;
    return CreateWindow(desc);
  }

  std::string dir_;
  std::unique_ptr<Backend> backend_;
};

TEST_F(HeadlessBackendTest, ClockMovesOnlyBySleepsAndEmptyPolls) {
  Start("");
  EXPECT_EQ(TimeGetTime(), kHeadlessClockStart);
  Sleep(250);
  EXPECT_EQ(Elapsed(), 250u);
  Message m;
  // Five empty polls add 5 ms to the 250 slept.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(Elapsed(), 255u);
  PostMessage(0, WM_USER, 0, 0);
  EXPECT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(Elapsed(), 255u) << "a poll that finds a message costs no time";
}

TEST_F(HeadlessBackendTest, TimedLineArrivesAtItsVirtualTime) {
  Start("at 100 key a\n");
  // A hundred empty polls bring the clock to the line's time.
  Message m = WaitForMessage();
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.time, kHeadlessClockStart + 100);
  EXPECT_EQ(Elapsed(), 100u);
}

TEST_F(HeadlessBackendTest, TimedLinePassedDuringASleepArrivesAtTheNextLook) {
  Start("at 100 key a\n");
  Sleep(500);
  Message m;
  // The line fell due during the sleep but is delivered by this poll, and the clock stays at 500
  // instead of going back to 100.
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(Elapsed(), 500u);
}

TEST_F(HeadlessBackendTest, UntimedLineAnswersTheFirstWaitWithoutTimePassing) {
  Start("click 5 6\nkey b\n");
  // The window must exist before the poll, since the click's messages are addressed to it.
  NewMainWindow(32, 32);
  Message m = WaitForMessage();
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.window, GetMainWindow());
  EXPECT_EQ(Elapsed(), 0u);
  // The rest of the click is still queued: the next line waits for the
  // queue to run dry.
  EXPECT_EQ(WaitForMessage().message, WM_LBUTTONDOWN);
  EXPECT_EQ(WaitForMessage().message, WM_LBUTTONUP);
  // The click's three messages are used up, so this poll takes the next line; it finds a message
  // and costs no time.
  EXPECT_EQ(WaitForMessage().message, WM_KEYDOWN);
  EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(HeadlessBackendTest, DisplayComesFromTheOptions) {
  HeadlessOptions options;
  options.displayBitsPerPixel = 8;
  options.desktopWidth = 800;
  options.desktopHeight = 600;
  Start("", options);
  EXPECT_EQ(GetDisplayBitsPerPixel(), 8);
  // Starting from 0 makes a call that leaves them unset fail below.
  int32_t w = 0, h = 0;
  GetDesktopSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(HeadlessBackendTest, MessageBoxPrintsTitleTextAndAnswer) {
  Start("");
  struct Case {
    std::string text, title;
    uint32_t type;
    int answer;
    // The complete text expected on standard error.
    std::string printed;
  };
  const Case cases[] = {
      {"Text", "Title", MB_OK | MB_ICONSTOP, IDOK, "[message box] Title\nText\n[answer] OK\n"},
      {"Quit?", "Game", MB_YESNO, IDYES, "[message box] Game\nQuit?\n[answer] Yes\n"},
      // Shift-JIS in, UTF-8 out; the text is printed as given.
      {"\x83\x65\x83\x58\x83\x67\nline 2\n", "\x83\x5e\x83\x43\x83\x67\x83\x8b", MB_OK, IDOK,
       "[message box] タイトル\nテスト\nline 2\n\n[answer] OK\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // Without scripted answers the box picks its own: OK for MB_OK, Yes for MB_YESNO. A line break
    // is added even after a text that ends in one, hence the blank line in the last case.
    int answer = MessageBox(0, c.text, c.title, c.type);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(HeadlessBackendTest, MessageBoxTakesTheScriptsAnswersEvenBeforeTheFirstPoll) {
  Start("answer no\nanswer cancel\n");
  ::testing::internal::CaptureStderr();
  // No poll has run yet, so the box itself has to fetch the answer from the script.
  EXPECT_EQ(MessageBox(0, "Save?", "Game", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox(0, "Really?", "Game", MB_OKCANCEL), IDCANCEL);
  // Both answers are spent, so the box falls back to Yes.
  EXPECT_EQ(MessageBox(0, "Again?", "Game", MB_YESNO), IDYES);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[message box] Game\nSave?\n[answer] No\n"
            "[message box] Game\nReally?\n[answer] Cancel\n"
            "[message box] Game\nAgain?\n[answer] Yes\n");
}

TEST_F(HeadlessBackendTest, ShotWritesTheMainWindowsPicture) {
  std::string path = dir_ + "/out.png";
  Start("shot " + path + "\n");
  WindowHandle w = NewMainWindow(3, 2);
  WindowPicture& picture = GetWindowPicture(w);
  // Six values for 3 x 2, one per pixel, row after row.
  picture.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x123456};
  Message m;
  // The shot is taken during this poll but queues no message, so the result is still false.
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true));

  WindowPicture read;
  std::string error;
  ASSERT_TRUE(ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.width, 3);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(read.pixels, picture.pixels);
}

TEST_F(HeadlessBackendTest, ShotWithoutAWindowIsAMessage) {
  std::string path = dir_ + "/none.png";
  Start("shot " + path + "\n");
  ::testing::internal::CaptureStderr();
  Message m;
  // The failed shot is reported on standard error and the run goes on.
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velm: shot " + path + ": no window\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HeadlessBackendTest, BadEventScriptIsRefusedWithItsLine) {
  HeadlessOptions options;
  options.eventsPath = dir_ + "/events.txt";
  std::ofstream(options.eventsPath) << "# start\nat 10 jump\n";
  std::string error;
  // A refusal returns null and explains itself through error; no backend was installed.
  EXPECT_EQ(CreateHeadlessBackend(options, error), nullptr);
  EXPECT_EQ(error, "events " + options.eventsPath + " line 2: unknown action 'jump'");
}

using HeadlessBackendDeathTest = HeadlessBackendTest;

TEST_F(HeadlessBackendDeathTest, SleepPastTheBoundEndsTheProcess) {
  HeadlessOptions options;
  options.maxVirtualMs = 50;
  Start("", options);
  // The block runs in a child process, so its exit does not end the test run. The pattern covers
  // the child's whole output: the first line proves that Sleep(50) returned, and only the 51st
  // millisecond ends the process.
  EXPECT_EXIT(
      {
        Sleep(50);  // reaching the bound is allowed
        std::fputs("at the bound\n", stderr);
        Sleep(1);
      },
      ::testing::ExitedWithCode(kExitVirtualTimeExceeded),
      "^at the bound\nvelm: virtual time limit of 50 ms exceeded\n$");
}

TEST_F(HeadlessBackendDeathTest, WaitingForeverEndsAtTheBound) {
  HeadlessOptions options;
  options.maxVirtualMs = 50;
  Start("", options);
  // Each empty poll costs 1 ms, so the endless wait is cut off at the 51st poll.
  EXPECT_EXIT(WaitForMessage(), ::testing::ExitedWithCode(kExitVirtualTimeExceeded),
              "virtual time limit of 50 ms exceeded");
}

TEST_F(HeadlessBackendDeathTest, QuitEndsTheProcessWithItsCode) {
  Start("key a\nquit 7\n");
  // quit is reached only after the messages of the key line have been read, which is why several
  // waits follow; the process ends inside one of them. The empty pattern accepts whatever was
  // printed.
  EXPECT_EXIT(
      {
        WaitForMessage();
        WaitForMessage();
        WaitForMessage();
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace velm::platform
