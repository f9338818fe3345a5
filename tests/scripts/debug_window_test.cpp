// The debug window through the real binary: what its box shows, what
// "debuglog.txt" gets, stepping, and closing and opening it again.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

// The answer line is part of the needle, so a box that is shown but not answered with OK is not
// counted.
const char kStepBox[] = "[message box] ステップ実行\nステップ実行中\n[answer] OK\n";

// The search goes on one byte behind each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DebugWindow, TheBoxShowsTheCommandAndTheVariablesItRead) {
  TempDir game, out;
  RunResult r = RunScriptWithEvents(game,
                                    "*define\ncreatedebugwindow\ngame\n*start\nmov %2, 7\nmov $3, \"文字\"\n"
                                    "mov %1, %2\nmov $4, $3\n止まる\\\nend\n",
                                    "at 1000 debugdump " + (out / "box.txt") + "\nat 2000 quit\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(out.Read("box.txt"),
            "[ ] ステップ実行\n0.txt line:8 命令:mov\n> mov $4, $3\n文字列変数$3へアクセス：値\"文字\"\n");
  EXPECT_FALSE(game.Exists("debuglog.txt")) << "only with debuglog";
}

TEST(DebugWindow, DebuglogWritesEveryTraceAndRead) {
  TempDir game;
  RunResult r = RunScriptWithEvents(
      game, "*define\ncreatedebugwindow\ngame\n*start\ndebuglog 1\nmov %2, 7\nmov %1, %2\nend\n", "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(game.Read("debuglog.txt"), Sjis("0.txt line:6 命令:mov\r\n> mov %2, 7\r\n"
                                            "0.txt line:7 命令:mov\r\n> mov %1, %2\r\n数字変数%2へアクセス：値7\r\n"
                                            "0.txt line:8 命令:end\r\n> end\r\n"));
  // A new run of the same game appends; `debuglog` is off at every start.
  r = RunScriptWithEvents(game, "*define\ncreatedebugwindow\ngame\n*start\nmov %1, 1\ndebuglog 1\nend\n", "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = game.Read("debuglog.txt");
  const std::string tail = "\r\n0.txt line:7 " + Sjis("命令:") + "end\r\n> end\r\n";
  // Keeps the unsigned subtraction below from wrapping. It also proves the append: a log replaced
  // by the second run would lack the tail's leading line break and be two bytes shorter than the
  // tail.
  ASSERT_GT(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_EQ(log.find("line:5"), std::string::npos);
}

TEST(DebugWindow, TheStepBoxStopsAfterEveryCommand) {
  TempDir game, out;
  // Ticked during the wait; each box then waits for its Enter.
  const std::string events =
      "showboxes\nat 600 debugstep\n"
      "at 1700 debugdump " +
      (out / "1.txt") +
      "\nat 1710 key return\n"
      "at 1720 debugdump " +
      (out / "2.txt") +
      "\nat 1730 key return\n"
      "at 1740 debugdump " +
      (out / "3.txt") +
      "\nat 1750 key return\n"
      "at 1760 debugstep\nat 1770 key return\nat 5000 quit 9\n";
  RunResult r =
      RunScriptWithEvents(game,
                          "*define\ncreatedebugwindow\ngame\n*start\nwait 1000\nmov %1, 1\nmov %2, 2\nmov %3, 3\n"
                          "mov %4, 4\nmov %5, 5\nend\n",
                          events);
  // The script's own `end` gives 0; a run stuck in a further box would reach `quit 9` instead.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The wait, then three statements one box each, the fourth box while the
  // step box was cleared; none after.
  EXPECT_EQ(Count(r.err, kStepBox), 4u) << r.err;
  // Each dump comes 10 ms before the Enter that answers its box, so it shows the command that has
  // just finished, not the next one.
  EXPECT_EQ(out.Read("1.txt"), "[x] ステップ実行\n0.txt line:5 命令:wait\n> wait 1000\n");
  EXPECT_EQ(out.Read("2.txt"), "[x] ステップ実行\n0.txt line:6 命令:mov\n> mov %1, 1\n");
  EXPECT_EQ(out.Read("3.txt"), "[x] ステップ実行\n0.txt line:7 命令:mov\n> mov %2, 2\n");
}

TEST(DebugWindow, ClosedItTracesNothingAndTheDKeyOpensItAgain) {
  TempDir game, out;
  const std::string events = "at 600 debugclose\nat 700 debugdump " + (out / "closed.txt") +
                             "\nat 800 debugstep\nat 900 key d\nat 1300 debugdump " + (out / "again.txt") +
                             "\nat 2000 quit\n";
  RunResult r =
      RunScriptWithEvents(game, "*define\ncreatedebugwindow\ngame\n*start\n*loop\nwait 100\ngoto *loop\n", events);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(out.Read("closed.txt"), "no debug window\n");
  EXPECT_EQ(r.err, "velm: debugstep: no debug window\n");
  const std::string again = out.Read("again.txt");
  EXPECT_EQ(again.rfind("[ ] ステップ実行\n0.txt line:", 0), 0u) << again;
}

}  // namespace
}  // namespace velm::test
