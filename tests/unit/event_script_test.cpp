// The event script: what it accepts, when each line runs, and the messages
// each action queues for the main window.
#include "platform/event_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm::platform {
namespace {

// Keeps the path of each shot the script asks for and draws nothing. A test that wants the error
// path sets fail before it fires the script.
class RecordingSink : public EventSink {
 public:
  bool WriteScreenshot(const std::string& path, std::string& error) override {
    // The path is noted before fail is looked at, so a refused shot is listed too.
    shots.push_back(path);
    if (fail) error = "no window";
    return !fail;
  }
  std::vector<std::string> shots;
  bool fail = false;
};

// Turns a message into one short text, so that a test compares a whole queue as a list of strings.
// Fields that ought to be zero are not dropped: a stray lParam or wheel key state shows as
// "lparam?" or "keys?" and breaks the comparison.
std::string Describe(const Message& m) {
  // Both halves are read as signed 16-bit numbers: 0xFFFB gives -5, where an unsigned reading
  // would give 65531 for a point left of the window.
  int x = int16_t(LoWord(m.lParam)), y = int16_t(HiWord(m.lParam));
  std::string at = std::to_string(x) + "," + std::to_string(y);
  auto key = [&](const char* name) {
    char buf[64];
    // printf's # flag puts no 0x before a zero, which is why the expected texts say "ch=0" and
    // "keydown 0" but "ch=0x61".
    std::snprintf(buf, sizeof buf, "%s %#x ch=%#x%s", name, unsigned(m.wParam), m.charCode,
                  m.lParam == kKeyAltDown ? " alt" : m.lParam == 0 ? "" : " lparam?");
    return std::string(buf);
  };
  switch (m.message) {
    case WM_MOUSEMOVE: return "move " + at;
    case WM_LBUTTONDOWN: return "ldown " + at;
    case WM_LBUTTONUP: return "lup " + at;
    case WM_RBUTTONDOWN: return "rdown " + at;
    case WM_RBUTTONUP: return "rup " + at;
    case WM_MOUSEWHEEL:
      // The wheel distance is the signed high word of wParam, 120 for each notch: `wheel 3` reads
      // 360 and `wheel -2` reads -240.
      return "wheel " + std::to_string(int16_t(HiWord(m.wParam))) +
             (LoWord(m.wParam) ? " keys?" : "") + " at " + at;
    case WM_KEYDOWN: return key("keydown");
    case WM_KEYUP: return key("keyup");
    case WM_SYSKEYDOWN: return key("syskeydown");
    case WM_SYSKEYUP: return key("syskeyup");
    case WM_COMMAND: return "command " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
    case WM_CLOSE: return "close";
    // A message no test expects still shows up with its number instead of vanishing from the list.
    default: return "message " + std::to_string(m.message);
  }
}

using Strings = std::vector<std::string>;

// Gives each test its own backend, script, sink and main window. A test loads a text, fires it
// with times it makes up, then drains the queue with Queued(). Time is only a number handed to
// FireDue and FireOnWait, so no test has to sleep.
class EventScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowDesc desc;
    desc.outerWidth = 640;
    desc.outerHeight = 480;
    main_ = CreateWindow(desc);  // hidden: no paint gets in the way
  }
  // The dump test installs a writer that refers to one of its local variables. Clearing it here,
  // which also happens after a failed assertion, keeps a later dump from calling into a stack
  // frame that is gone.
  void TearDown() override { SetStateDumpWriter(nullptr); }

  // For texts that must load. ASSERT_TRUE leaves only this helper: after a failed load the test is
  // marked as failed but its body goes on.
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(script_.LoadText(text, "/base", error)) << error;
  }

  // What the script queued, described; every message must be the main window's.
  Strings Queued() {
    Strings out;
    Message m;
    // Zeros ask for messages of any window and any number, and true takes each one off the queue.
    // The loop therefore ends, and the next Queued() sees only what was queued since this one.
    while (PeekMessage(m, 0, 0, 0, true)) {
      // EXPECT and not ASSERT: a gtest ASSERT cannot be used in a function that returns a value,
      // and the rest of the queue should still be drained.
      EXPECT_EQ(m.window, main_) << Describe(m);
      out.push_back(Describe(m));
    }
    return out;
  }

  // Declared first, so it is built before the script and the sink and destroyed after them.
  test::BackendScope scope_;  // its Exit throws test::ProcessExit
  EventScript script_;
  RecordingSink sink_;
  WindowHandle main_ = 0;
};

// The texts are refused by the load itself, with nothing fired, so a typing error far down a
// script shows before its first line has run.
TEST_F(EventScriptTest, MalformedLinesAreLoadErrorsWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"hop 3", "line 1: unknown action 'hop'"},
      {"# comment\n\n   \nmove 1 2\nhop 3\n", "line 5: unknown action 'hop'"},
      {"move 1 2\r\nclose now\r\n", "line 2: 'close' takes no arguments, not 1"},
      {"click 1", "line 1: 'click' takes 2 arguments (X Y), not 1"},
      {"click 1 2 # note", "line 1: 'click' takes 2 arguments (X Y), not 4"},
      {"click a 1", "line 1: bad number 'a' (-32768..32767)"},
      {"click 1 32768", "line 1: bad number '32768' (-32768..32767)"},
      {"click 1.5 2", "line 1: bad number '1.5' (-32768..32767)"},
      {"shot", "line 1: 'shot' takes 1 argument, not 0"},
      {"quit 1 2", "line 1: 'quit' takes 0 or 1 argument, not 2"},
      {"quit 256", "line 1: bad number '256' (0..255)"},
      {"at 10", "line 1: 'at' needs a time and an action"},
      {"at -1 close", "line 1: bad number '-1' (0..4294967295)"},
      {"at 5x close", "line 1: bad number '5x' (0..4294967295)"},
      {"at 5 hop", "line 1: unknown action 'hop'"},
      {"wheel 274", "line 1: bad number '274' (-273..273)"},
      {"menu 65536", "line 1: bad number '65536' (0..65535)"},
      {"menu -1", "line 1: bad number '-1' (0..65535)"},
      {"key enter", "line 1: unknown key 'enter'"},
      {"key f13", "line 1: unknown key 'f13'"},
      {"key alt+", "line 1: unknown key 'alt+'"},
      {"keydown ab", "line 1: unknown key 'ab'"},
      {"answer maybe", "line 1: answer is yes, no, ok or cancel, not 'maybe'"},
      {"Move 1 2", "line 1: unknown action 'Move'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(script_.LoadText(c.text, "/base", error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST_F(EventScriptTest, LoadNamesTheFile) {
  std::string dir = ::testing::TempDir();
  std::string path = dir + "velm_events_bad.txt";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before Load
  // opens the file.
  std::ofstream(path) << "move 1 2\njump\n";
  std::string error;
  EXPECT_FALSE(script_.Load(path, error));
  // Load puts "events" and the path in front of the message LoadText would give. When the file
  // cannot be opened there is no line to name, and the system's error text follows the path
  // instead.
  EXPECT_EQ(error, "events " + path + " line 2: unknown action 'jump'");
  std::remove(path.c_str());

  EXPECT_FALSE(script_.Load(dir + "velm_no_such_events.txt", error));
  EXPECT_EQ(error, "events " + dir + "velm_no_such_events.txt: No such file or directory");
}

// A message quotes at most 80 bytes of a bad word: 77 and "...", cut before a
// UTF-8 sequence, control bytes shown as '?'.
TEST_F(EventScriptTest, MessagesQuoteAtMostEightyBytesOfTheLine) {
  const std::string x77(77, 'x'), kana = "\xE3\x81\x82";  // あ
  std::string kanas;
  // Forty characters of three bytes make 120, well past the limit. The cut keeps 25 of them, 75
  // bytes, so this quote is 78 bytes long with its dots.
  for (int i = 0; i < 40; ++i) kanas += kana;
  std::string kanasCut;
  for (int i = 0; i < 25; ++i) kanasCut += kana;  // the 26th would pass 77 bytes
  struct Case {
    // A std::string and not a char pointer, because the last case holds a zero byte, which only an
    // explicit length of 9 carries along.
    std::string text, error;
  };
  const Case cases[] = {
      {std::string(80, 'x'), "line 1: unknown action '" + std::string(80, 'x') + "'"},
      {std::string(81, 'x'), "line 1: unknown action '" + x77 + "...'"},
      {"at " + std::string(5000000, '9') + " close", "line 1: bad number '" + std::string(77, '9') + "...' (0..4294967295)"},
      {"click 1 " + std::string(100, '7'), "line 1: bad number '" + std::string(77, '7') + "...' (-32768..32767)"},
      {"key " + std::string(90, 'q'), "line 1: unknown key '" + std::string(77, 'q') + "...'"},
      {"answer " + std::string(90, 'y'), "line 1: answer is yes, no, ok or cancel, not '" + std::string(77, 'y') + "...'"},
      {kanas, "line 1: unknown action '" + kanasCut + "...'"},
      {std::string("ho\x1B[2Jp\x7F\0", 9), "line 1: unknown action 'ho?[2Jp?" "?'"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Only the first 20 bytes are printed on a failure, as one of the texts is five megabytes
    // long.
    EXPECT_FALSE(script_.LoadText(c.text, "/base", error)) << c.text.substr(0, 20);
    EXPECT_EQ(error, c.error);
  }
}

// Only a regular file of at most 16 MiB is read: a device would be read until
// memory runs out, a pipe would wait for its writer.
TEST_F(EventScriptTest, LoadRefusesWhatIsNoRegularFileOrTooLarge) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Exactly the bound: comment lines behind one action.
  std::string text = "close\n";
  // One such line is exactly 1024 bytes: the #, 1022 letters and the line feed.
  const std::string comment = "#" + std::string(1022, 'c') + "\n";
  while (text.size() + comment.size() <= kMaxEventFileBytes) text += comment;
  // Fills the file to the last byte. "close\n" takes 6 bytes and 16383 comment lines fit behind
  // it, which leaves 1018: the #, 1016 letters and the line feed. The 2 taken off stand for the #
  // and the line feed.
  text += "#" + std::string(kMaxEventFileBytes - text.size() - 2, 'c') + "\n";
  ASSERT_EQ(text.size(), kMaxEventFileBytes);
  dir.Write("largest.txt", text);
  // One byte more than the file that must load.
  dir.Write("over.txt", text + "\n");
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"/dev/zero", "events /dev/zero: not a regular file"},
      {dir / "fifo", "events " + (dir / "fifo") + ": not a regular file"},
      {dir.path(), "events " + dir.path() + ": not a regular file"},
      {dir / "over.txt", "events " + (dir / "over.txt") + ": larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(script_.Load(c.path, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  ASSERT_TRUE(script_.Load(dir / "largest.txt", error)) << error;
  EXPECT_TRUE(script_.FireOnWait(0, sink_));
  EXPECT_EQ(Queued(), Strings{"close"});
}

TEST_F(EventScriptTest, ReadsTabsIndentationCrLfAndAByteOrderMark) {
  // The literal is split after the byte order mark because a hex escape swallows every hex digit
  // that follows, and the a of `at` is one. The text also has tabs between words, a comment behind
  // a tab, and blanks before a CR LF.
  Load("\xEF\xBB\xBF" "at 0 move 1 2\r\n\t# note\r\n  at\t0   key\tq  \r\n");
  script_.FireDue(0, sink_);
  EXPECT_EQ(Queued(), (Strings{"move 1,2", "keydown 0x51 ch=0x71", "keyup 0x51 ch=0"}));
  EXPECT_TRUE(script_.Finished());
}

TEST_F(EventScriptTest, TimedLineWaitsForItsTime) {
  Load("at 100 key a\n");
  // 99 is too early and 100 is enough: a line is due when the time given reaches its own.
  script_.FireDue(99, sink_);
  EXPECT_FALSE(script_.FireOnWait(99, sink_)) << "a wait does not bring a timed line forward";
  EXPECT_TRUE(Queued().empty());
  script_.FireDue(100, sink_);
  EXPECT_EQ(Queued(), (Strings{"keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}));
}

// FireDue passes over no untimed key line, however late it is, while FireOnWait runs one per call.
// Its result tells whether it queued something, so the call after the last line gives false.
TEST_F(EventScriptTest, UntimedLinesRunOnePerWait) {
  Load("key a\nkey b\n");
  script_.FireDue(1000000, sink_);
  EXPECT_TRUE(Queued().empty()) << "untimed lines wait for the engine to wait";
  EXPECT_TRUE(script_.FireOnWait(0, sink_));
  EXPECT_EQ(Queued(), (Strings{"keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}));
  EXPECT_TRUE(script_.FireOnWait(0, sink_));
  EXPECT_EQ(Queued(), (Strings{"keydown 0x42 ch=0x62", "keyup 0x42 ch=0"}));
  EXPECT_FALSE(script_.FireOnWait(0, sink_));
  EXPECT_TRUE(script_.Finished());
}

TEST_F(EventScriptTest, LinesRunStrictlyInFileOrder) {
  // c's time has long passed when b runs: it follows b at once, never before.
  Load("at 100 key a\nkey b\nat 50 key c\n");
  // At 60 the time of c has passed, but a stands first and is not due, so it holds up everything
  // behind it.
  EXPECT_FALSE(script_.FireOnWait(60, sink_));
  script_.FireDue(100, sink_);
  // The second call at the same time adds nothing: a is used up, and b waits for a wait.
  script_.FireDue(100, sink_);
  EXPECT_EQ(Queued(), (Strings{"keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}));
  // The wait runs b and, in the same call, c behind it, because its time of 50 is long past.
  EXPECT_TRUE(script_.FireOnWait(100, sink_));
  EXPECT_EQ(Queued(), (Strings{"keydown 0x42 ch=0x62", "keyup 0x42 ch=0", "keydown 0x43 ch=0x63",
                               "keyup 0x43 ch=0"}));
}

TEST_F(EventScriptTest, WaitThatFindsDueInputKeepsTheUntimedLine) {
  Load("at 100 key a\nkey b\n");
  // The wait first runs a, which is due. That is input enough to end this wait, so b is kept for
  // the next one. In the test before, the untimed line came first and the due one followed it at
  // once.
  EXPECT_TRUE(script_.FireOnWait(200, sink_));
  EXPECT_EQ(Queued(), (Strings{"keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}));
  EXPECT_TRUE(script_.FireOnWait(200, sink_));
  EXPECT_EQ(Queued(), (Strings{"keydown 0x42 ch=0x62", "keyup 0x42 ch=0"}));
}

TEST_F(EventScriptTest, UntimedLineThatQueuesNothingReportsSo) {
  Load("shot a.png\nkey a\n");
  // A shot makes a file and no message, so the wait has nothing to hand on and gives false. The
  // line is used up all the same: the next wait runs `key a`.
  EXPECT_FALSE(script_.FireOnWait(0, sink_));
  EXPECT_EQ(sink_.shots, Strings{"/base/a.png"});
  EXPECT_TRUE(script_.FireOnWait(0, sink_));
}

TEST_F(EventScriptTest, AnswersAreQueuedAsSoonAsReached) {
  Load("answer no\nanswer CANCEL\nkey a\nanswer cancel\n");
  // Answers need no wait although they carry no time. FireDue takes both of them and stops at `key
  // a`, which does need one.
  script_.FireDue(0, sink_);
  // Answers leave in the order they were written, one per box, and are read in any case.
  EXPECT_EQ(script_.TakeAnswer(MB_YESNO), IDNO);
  EXPECT_EQ(script_.TakeAnswer(MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(script_.TakeAnswer(MB_OKCANCEL), IDOK) << "the answer behind `key a` is not reached yet";
  // This wait runs `key a` and then takes up the answer behind it.
  script_.FireOnWait(0, sink_);
  EXPECT_EQ(script_.TakeAnswer(MB_OKCANCEL), IDCANCEL);
  // The answer is spent, so the box falls back to its first button.
  EXPECT_EQ(script_.TakeAnswer(MB_OKCANCEL), IDOK);
}

// A script loaded afresh starts with nothing of the last one: no queued
// answers, and boxes answered by the script again.
TEST_F(EventScriptTest, LoadingAgainForgetsTheLastScriptsAnswersAndShownBoxes) {
  Load("answer no\nshowboxes\n");
  script_.FireDue(0, sink_);
  ASSERT_TRUE(script_.ShowBoxes());
  Load("");
  EXPECT_FALSE(script_.ShowBoxes());
  // With nothing queued a yes-no box gets IDYES. A leftover `answer no` would show here as IDNO.
  EXPECT_EQ(script_.TakeAnswer(MB_YESNO), IDYES);
}

TEST_F(EventScriptTest, TimedAnswerWaitsForItsTime) {
  Load("at 100 answer no\n");
  script_.FireDue(99, sink_);
  // The box gets its default, and this does not use up the answer still to come.
  EXPECT_EQ(script_.TakeAnswer(MB_YESNO), IDYES);
  script_.FireDue(100, sink_);
  EXPECT_EQ(script_.TakeAnswer(MB_YESNO), IDNO);
}

TEST_F(EventScriptTest, WithoutAnAnswerTheBoxGetsItsFirstButton) {
  // The last four types carry an icon flag as well, which must not change which button is picked.
  const std::pair<uint32_t, int> cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNOCANCEL, IDYES},
      {MB_OK | MB_ICONSTOP, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDYES},
      {MB_OKCANCEL | MB_ICONINFORMATION, IDOK},
  };
  for (auto [type, answer] : cases) EXPECT_EQ(script_.TakeAnswer(type), answer) << type;
}

TEST_F(EventScriptTest, KeyNamesGiveVirtualKeysAndCharacters) {
  struct Case {
    const char* name;
    Strings expected;
  };
  // A letter's virtual key is its capital's code while the character keeps the case written: `a`
  // gives 0x41 and 0x61, `Z` gives 0x5a twice, with no shift key sent. Only the keydown carries a
  // character. With alt+ both halves become system messages without a character, yet `alt` alone
  // is a plain key.
  const Case cases[] = {
      {"a", {"keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}},
      {"Z", {"keydown 0x5a ch=0x5a", "keyup 0x5a ch=0"}},
      {"7", {"keydown 0x37 ch=0x37", "keyup 0x37 ch=0"}},
      // Not 0x2e, which is the Delete key.
      {".", {"keydown 0 ch=0x2e", "keyup 0 ch=0"}},
      {"return", {"keydown 0xd ch=0xd", "keyup 0xd ch=0"}},
      {"space", {"keydown 0x20 ch=0x20", "keyup 0x20 ch=0"}},
      {"escape", {"keydown 0x1b ch=0x1b", "keyup 0x1b ch=0"}},
      {"tab", {"keydown 0x9 ch=0x9", "keyup 0x9 ch=0"}},
      {"backspace", {"keydown 0x8 ch=0x8", "keyup 0x8 ch=0"}},
      {"left", {"keydown 0x25 ch=0", "keyup 0x25 ch=0"}},
      {"down", {"keydown 0x28 ch=0", "keyup 0x28 ch=0"}},
      {"pagedown", {"keydown 0x22 ch=0", "keyup 0x22 ch=0"}},
      {"delete", {"keydown 0x2e ch=0", "keyup 0x2e ch=0"}},
      {"f1", {"keydown 0x70 ch=0", "keyup 0x70 ch=0"}},
      {"F12", {"keydown 0x7b ch=0", "keyup 0x7b ch=0"}},
      {"ctrl", {"keydown 0x11 ch=0", "keyup 0x11 ch=0"}},
      {"alt", {"keydown 0x12 ch=0", "keyup 0x12 ch=0"}},
      {"Return", {"keydown 0xd ch=0xd", "keyup 0xd ch=0"}},
      {"alt+return", {"syskeydown 0xd ch=0 alt", "syskeyup 0xd ch=0 alt"}},
      {"alt+x", {"syskeydown 0x58 ch=0 alt", "syskeyup 0x58 ch=0 alt"}},
  };
  for (const Case& c : cases) {
    // Loading replaces the script of the round before, so one fixture serves all the names.
    Load(std::string("key ") + c.name);
    script_.FireOnWait(0, sink_);
    EXPECT_EQ(Queued(), c.expected) << c.name;
  }
}

TEST_F(EventScriptTest, KeyHalves) {
  // Each line sends one half only. The shift held down does not reach the next line: `keydown a`
  // still carries the small 0x61.
  Load("keydown shift\nkeydown a\nkeyup a\nkeyup alt+f4\n");
  for (int i = 0; i < 4; ++i) script_.FireOnWait(0, sink_);
  EXPECT_EQ(Queued(), (Strings{"keydown 0x10 ch=0", "keydown 0x41 ch=0x61", "keyup 0x41 ch=0",
                               "syskeyup 0x73 ch=0 alt"}));
}

TEST_F(EventScriptTest, MouseActions) {
  // A wheel line names no point and takes the last one the script used: 0,0 at first, -5,300 after
  // the rclick, 3,4 after the rup. click and rclick send a move first, the single halves do not.
  // 273 notches give 32760, the largest multiple of 120 that fits a signed 16-bit word.
  Load(
      "at 0 wheel 3\n"
      "at 0 click 10 20\n"
      "at 0 rclick -5 300\n"
      "at 0 wheel -2\n"
      "at 0 ldown 1 2\n"
      "at 0 lup 1 2\n"
      "at 0 rdown 3 4\n"
      "at 0 rup 3 4\n"
      "at 0 wheel 273\n");
  script_.FireDue(0, sink_);
  EXPECT_EQ(Queued(), (Strings{"wheel 360 at 0,0", "move 10,20", "ldown 10,20", "lup 10,20",
                               "move -5,300", "rdown -5,300", "rup -5,300", "wheel -240 at -5,300",
                               "ldown 1,2", "lup 1,2", "rdown 3,4", "rup 3,4",
                               "wheel 32760 at 3,4"}));
}

TEST_F(EventScriptTest, MovesFiredTogetherAreMergedByTheQueue) {
  Load("at 0 move 1 1\nat 0 move 2 2\nat 0 move 3 3\n");
  script_.FireDue(0, sink_);
  // Only the last point is left. The two moves in the test before stayed apart because button
  // messages lay between them.
  EXPECT_EQ(Queued(), Strings{"move 3,3"});
}

TEST_F(EventScriptTest, MenuAndCloseArePostedAheadOfInput) {
  Load("at 0 key a\nat 0 menu 40001\nat 0 close\n");
  script_.FireDue(0, sink_);
  // The key stands first in the script but comes out last, so the order read from the queue is not
  // always the order of the lines.
  EXPECT_EQ(Queued(), (Strings{"command 40001 0", "close", "keydown 0x41 ch=0x61", "keyup 0x41 ch=0"}));
}

TEST_F(EventScriptTest, OutputPathsAreFixedAgainstTheBaseFolder) {
  // A relative path goes behind the base folder, an absolute one stands as it is, and "sub/.." is
  // folded away.
  Load("at 0 shot a.png\nat 0 shot /abs/b.png\nat 0 shot sub/../c.png\n");
  script_.FireDue(0, sink_);
  EXPECT_EQ(sink_.shots, (Strings{"/base/a.png", "/abs/b.png", "/base/c.png"}));
}

TEST_F(EventScriptTest, LoadFixesOutputPathsAgainstTheDirectoryOfTheMoment) {
  std::string dir = ::testing::TempDir() + "velm_events_XXXXXX";
  // mkdtemp writes the real name over the X's in place, so dir names the new folder from here on.
  ASSERT_TRUE(mkdtemp(dir.data()));
  std::string events = dir + "/events.txt";
  std::ofstream(events) << "shot out.png\n";
  std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string error;
  // The result is kept and checked only after the directory is set back. An ASSERT here would
  // leave the process, and the tests after this one, in the temporary folder.
  bool loaded = script_.Load(events, error);
  std::string cwd = std::filesystem::current_path().string();  // dir with symlinks resolved
  ASSERT_EQ(chdir(before.c_str()), 0);  // as the engine moves to the game folder
  ASSERT_TRUE(loaded) << error;
  // The shot runs after the move back, so a path worked out only now would lie in the old
  // directory.
  script_.FireOnWait(0, sink_);
  EXPECT_EQ(sink_.shots, Strings{cwd + "/out.png"});
  std::filesystem::remove_all(dir);
}

TEST_F(EventScriptTest, FailedShotIsReportedAndTheScriptGoesOn) {
  sink_.fail = true;
  Load("at 0 shot a.png\nat 0 key a\n");
  ::testing::internal::CaptureStderr();
  script_.FireDue(0, sink_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velm: shot /base/a.png: no window\n");
  // `key a` still gives its two messages, down and up.
  EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(EventScriptTest, DumpWritesTheStateOfTheMomentItRuns) {
  std::string dir = ::testing::TempDir() + "velm_dump_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir.data()));
  int counter = 1;
  // The writer reads counter through a reference. It is 1 at load and 2 when the line runs, so the
  // 2 in the file shows that the state is gathered at the run.
  SetStateDumpWriter([&](std::string& out) { out += "counter=" + std::to_string(counter) + "\n"; });
  std::string error;
  // The second dump has no time, so FireDue(10) stops in front of it and its error can be captured
  // apart.
  ASSERT_TRUE(script_.LoadText("at 10 dump state.txt\ndump /nonexistent-velm/x.txt\n", dir, error));
  counter = 2;
  script_.FireDue(10, sink_);
  std::ifstream in(dir + "/state.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "counter=2\n");

  ::testing::internal::CaptureStderr();
  script_.FireOnWait(10, sink_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velm: dump /nonexistent-velm/x.txt: No such file or directory\n");
  std::filesystem::remove_all(dir);
}

TEST_F(EventScriptTest, QuitEndsThroughTheBackendAndNothingBehindItRuns) {
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {{"quit\nat 0 key a\n", 0}, {"quit 7\nat 0 key a\n", 7}};
  for (const Case& c : cases) {
    Load(c.text);
    // No exit code is -1, so a quit that returns instead of throwing fails the comparison below.
    int code = -1;
    try {
      // The test backend's Exit throws, which leaves this call in the middle. The key behind the
      // quit is due at 0 and would be queued if the script went on.
      script_.FireOnWait(0, sink_);
    } catch (const test::ProcessExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_TRUE(Queued().empty()) << c.text;
  }
}

}  // namespace
}  // namespace velm::platform

namespace velm::platform {
namespace {

TEST_F(EventScriptTest, PadAndTypeLinesAreCheckedAtLoad) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Axes count from 0 and buttons from 1. Blanks alone are no text for `type`, as the last case
  // shows.
  const Case cases[] = {
      {"pad", "line 1: 'pad' takes 1 to 3 arguments, not 0"},
      {"pad axis 2 0", "line 1: bad axis '2' (0 x, 1 y)"},
      {"pad axis 0 40000", "line 1: bad number '40000' (-32768..32767)"},
      {"pad button 0 down", "line 1: bad button '0' (1..32)"},
      {"pad button 3 held", "line 1: a button goes down or up, not 'held'"},
      {"pad unplug now", "line 1: 'pad unplug' takes no more words"},
      {"pad shake 1 2", "line 1: 'pad' takes axis, button or unplug, not 'shake'"},
      {"type", "line 1: 'type' takes a text"},
      {"at 5 type   ", "line 1: 'type' takes a text"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(script_.LoadText(c.text, "/base", error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST_F(EventScriptTest, TypeQueuesShiftJisBytesAndPadLinesWorkThePad) {
  Load("at 0 type a 日\nat 0 pad axis 1 -5\nat 0 pad button 2 down\n");
  GamePadState pad;
  // Loading the pad lines does not plug a pad in: there is none until the first of them has run.
  EXPECT_FALSE(script_.GamePad(pad));
  script_.FireDue(0, sink_);
  Strings chars;
  Message m;
  // Each byte comes as a WM_CHAR of its own, so a two-byte character takes two messages.
  while (PeekMessage(m, 0, 0, 0, true)) {
    EXPECT_EQ(m.message, WM_CHAR);
    chars.push_back(std::to_string(m.wParam));
  }
  // "a", the blank kept, then 日 as 0x93 0xFA.
  EXPECT_EQ(chars, (Strings{"97", "32", "147", "250"}));
  ASSERT_TRUE(script_.GamePad(pad));
  // The script never set the x axis, so it rests at 0.
  EXPECT_EQ(pad.x, 0);
  EXPECT_EQ(pad.y, -5);
  // Button 2 of the script is index 1 here, since the script counts from 1.
  EXPECT_TRUE(pad.buttons[1]);
  EXPECT_FALSE(pad.buttons[0]);
}

}  // namespace
}  // namespace velm::platform
