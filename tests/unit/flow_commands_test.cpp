// The traps, damaged call stacks and what the interpreter keeps between
// readings of a statement, in process: the tests post input and move the
// clock themselves.
#include <gtest/gtest.h>

#include "commands/executor.h"
#include "core/debug_window.h"
#include "core/expr.h"
#include "save/save_state.h"
#include "interpreter_fixture.h"

namespace velm {
namespace {

using test::InterpreterTest;

// Runs short scripts through the interpreter in process and checks what they leave behind: the
// text shown, the variables, the trap state and the fatal message. Most of that state is global,
// so a test that runs several scripts first resets the part it depends on, whether the whole
// world, the call stack or just the observed text. Traps are driven by timed input, by flags set
// directly or by a stepped clock. The later tests damage the call stack by hand, or run the same
// statements repeatedly to show that what is kept of a reading never changes the result.
class TrapTest : public InterpreterTest {
 protected:
  // A left click reaches the queue at the n-th look for input.
  void ClickAtPump(int n) {
    // The counter lives inside the lambda, so each call of ClickAtPump starts again from zero, and
    // the equality test posts the click once only, however long the script goes on pumping.
    scope_.backend.onPumpInput = [this, n, count = 0]() mutable {
      if (++count == n) platform::PostMessage(engine_.window, platform::WM_LBUTTONUP, 0, 0);
    };
  }
};

// The trap fires into *t; a loop of 200 rounds stands for a game running on.
const char* const kTrapScript =
    "*start\n"
    "trap *t\n"
    "for %1 = 1 to 200 : next\n"
    "ＮＯ\n"
    "*t\n"
    "Ｔ\n"
    "for %2 = 1 to 200 : next\n";

TEST_F(TrapTest, AClickTrapFiresOnceOnAReleaseThatArrivesWhileTheScriptRuns) {
  ClickAtPump(20);
  Script(kTrapScript);
  EXPECT_EQ(Run(), (std::vector<std::string>{"Ｔ"}));
  // The jump leaves the loop midway, so %1 keeps the round it had reached. The bounds ask only for
  // a point inside the loop, because the test does not fix how many looks for input a round takes.
  EXPECT_GT(NumVariables[1], 1);
  EXPECT_LT(NumVariables[1], 200);
  // A loop that ends by itself leaves its variable one step past the bound, so 201 means that all
  // 200 rounds ran after the label.
  EXPECT_EQ(NumVariables[2], 201) << "fired, the trap is off";
  EXPECT_EQ(TrapState.clickLabel[0], '\0');
}

TEST_F(TrapTest, InputGivenBeforeTheTrapWasSetDoesNotFireIt) {
  platform::PostMessage(engine_.window, platform::WM_LBUTTONUP, 0, 0);
  platform::PostMessage(engine_.window, platform::WM_CHAR, 'a', 0);
  Script(kTrapScript);
  // Execution falls through from ＮＯ into *t, so Ｔ appears with or without a jump. ＮＯ is the line
  // that proves the trap stayed quiet.
  EXPECT_EQ(Run(), (std::vector<std::string>{"ＮＯ", "Ｔ"}));
  platform::Message m;
  EXPECT_FALSE(platform::TakeQueuedMessage(m, engine_.window, 0, 0xFFFF)) << "both were taken off the queue";
}

TEST_F(TrapTest, ClickFlagsFireTheTrapAsTheirKindAllows) {
  struct Case {
    const char* name;
    const char* arm;
    int left, right, skip;
    bool fires;
  };
  // A row that fires jumps over Ａ. The rows with two commands show how far a kind reaches: after
  // "lr_trap2 off", skip mode fires lr_trap but not trap, while r_trap still answers a right
  // click.
  const Case cases[] = {
      {"left click, trap", "trap *t", 1, 0, 0, true},
      {"right click, trap", "trap *t", 0, 1, 0, false},
      {"right click, lr_trap", "lr_trap *t", 0, 1, 0, true},
      {"left click, r_trap", "r_trap *t", 1, 0, 0, false},
      {"right click, r_trap", "r_trap *t", 0, 1, 0, true},
      {"skip mode, trap", "trap *t", 0, 0, 1, false},
      {"skip mode, trap2", "trap2 *t", 0, 0, 1, true},
      // `off` sets a command's kind without arming it.
      {"skip mode, lr_trap2 then lr_trap", "lr_trap2 off : lr_trap *t", 0, 0, 1, true},
      {"skip mode, lr_trap2 then trap", "lr_trap2 off : trap *t", 0, 0, 1, false},
      {"skip mode, trap2 then r_trap", "trap2 off : r_trap *t", 0, 0, 1, false},
      {"right click, lr_trap2 then r_trap", "lr_trap2 off : r_trap *t", 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A command's kind outlasts the command, as the "off" rows rely on, so without this reset one
    // row would decide the result of the next.
    test::ResetInterpreterWorld();
    scope_.backend.observed.clear();
    Script(std::string("*start\n") + c.arm + "\nＡ\n*t\n");
    // The flags are set after the script is loaded and before it runs. No message is posted here,
    // so the trap has only these flags and the skip mode to go by.
    ClickFlags.left = c.left;
    ClickFlags.right = c.right;
    skipMode = c.skip;
    // Nothing follows *t, so a fired trap shows no text at all.
    EXPECT_EQ(Run(), c.fires ? std::vector<std::string>{} : std::vector<std::string>{"Ａ"});
    if (c.fires) {
      EXPECT_EQ(ClickFlags.left | ClickFlags.right, 0) << "firing clears the click flags";
    }
  }
}

TEST_F(TrapTest, AStoppedTrapFiresAtResume) {
  ClickAtPump(20);
  Script(
      "*start\n"
      "trap *t\n"
      "trap stop\n"
      "for %1 = 1 to 200 : next\n"
      "ＳＴＯＰ\n"
      "trap resume\n"
      "ＮＯ\n"
      "*t\n"
      "Ｔ\n");
  // ＮＯ is missing because the click kept from the loop is acted on at "trap resume", before the
  // next text line is reached.
  EXPECT_EQ(Run(), (std::vector<std::string>{"ＳＴＯＰ", "Ｔ"}));
  EXPECT_EQ(NumVariables[1], 201) << "stopped, the click only marked it";
  EXPECT_EQ(TrapState.state[kClickTrap], 0);
}

TEST_F(TrapTest, TimerTrapsFireAtAStatementBoundaryOnceDue) {
  scope_.backend.nowStep = 1;  // each look at the clock is a millisecond
  Script(
      "*start\n"
      "timertrap *t, 50\n"
      "for %1 = 1 to 1000 : next\n"
      "ＮＯ\n"
      "*t\n"
      "Ｔ\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"Ｔ"}));
  // Each look at the clock adds a millisecond, but the looks per round are not fixed here. The 50
  // ms must therefore run out somewhere from round 11 to round 99, well short of the 1000 rounds.
  EXPECT_GT(NumVariables[1], 10);
  EXPECT_LT(NumVariables[1], 100);
  EXPECT_EQ(TrapState.timerLabel[0], '\0');
}

TEST_F(TrapTest, ATimerTrapDueWhileStoppedIsTakenAtResume) {
  scope_.backend.nowStep = 1;
  Script(
      "*start\n"
      "timertrap *t, 5\n"
      "timertrap stop\n"
      "for %1 = 1 to 100 : next\n"
      "ＳＴＯＰ\n"
      "timertrap resume\n"
      "ＮＯ\n"
      "*t\n"
      "Ｔ\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"ＳＴＯＰ", "Ｔ"}));
  // 101 shows that the loop ran all its 100 rounds although the 5 ms deadline was set before it.
  EXPECT_EQ(NumVariables[1], 101);
}

TEST_F(TrapTest, ATimerTrapSetsTheClickTrapAside) {
  // A click trap armed earlier, then a timer trap: a click is not examined,
  // not even once the timer trap is off.
  SetLabelField(TrapState.clickLabel, "t");
  TrapState.kind[kIsTimer] = 1;
  ClickFlags.left = 1;
  // The delay of 100000 ms is far longer than this script needs, so *u is not reached through the
  // timer.
  Script(
      "*start\n"
      "timertrap *u, 100000\n"
      "Ａ\n"
      "timertrap off\n"
      "Ｂ\n"
      "*t\n"
      "Ｔ\n"
      "*u\n");
  // A click trap that fired would skip Ａ or Ｂ. With both present, Ｔ was reached by falling through
  // to *t.
  EXPECT_EQ(Run(), (std::vector<std::string>{"Ａ", "Ｂ", "Ｔ"}));
}

TEST_F(TrapTest, ArgumentErrorsAndTheClickCapture) {
  Script("*start\ntrap foo\n");
  EXPECT_EQ(test::Message(RunToError()), "trap命令のパラメータは、offもしくは*ラベル名もしくはstopもしくはresumeです。");
  Script("*start\ntimertrap 5\n");
  EXPECT_EQ(test::Message(RunToError()),
            "timertrap命令の第一パラメータは、offもしくは*ラベル名もしくはstopもしくはresumeです。");
  Script("*start\nlr_trap_value $1\n");
  EXPECT_EQ(test::Message(RunToError()), "getclick命令の引数は数字変数です");

  // The 7 is there so that the zero checked below can only come from the command clearing its
  // variable.
  NumVariables[9] = 7;
  Script("*start\nlr_trap_value %9\n");
  Run();
  EXPECT_EQ(NumVariables[9], 0);
  EXPECT_EQ(ClickCapture.armed, 1);
  // The capture remembers the variable's number, 9, not the value it held.
  EXPECT_EQ(ClickCapture.variable, 9);
  Script("*start\nlr_trap_value off\n");
  Run();
  EXPECT_EQ(ClickCapture.armed, 0);
}

TEST_F(InterpreterTest, DamagedCallStacksStopWithTheStackError) {
  struct Case {
    const char* name;
    const char* command;
    int32_t depth;
    std::vector<int32_t> entries;
    const char* message;
  };
  // A loop frame takes four entries, with the offset of its body negated on top, while a return
  // offset is a single positive entry. {1, 5, 1, 7} thus has the length of a loop frame but ends
  // in a return offset, and break refuses it. 1 << 30 lies far beyond these scripts of a few
  // bytes.
  const Case cases[] = {
      {"a return offset past the script", "return", 1, {1 << 30}, "returnとgosub文が正しく対応していません。"},
      {"a depth past the stack", "return", 5000, {}, "returnとgosub文が正しく対応していません。"},
      {"a negative depth", "noreturn", -3, {}, "noreturnとgosub文が正しく対応していません。"},
      {"getparam without a caller", "getparam %1", 0, {}, "getparamとdefsub文が正しく対応していません。"},
      {"getparam with a loop on top", "getparam %1", 4, {1, 5, 1, -2}, "getparamとdefsub文が正しく対応していません。"},
      {"next with a short frame", "next", 2, {1, 0}, "next文とfor文が正しく対応していません。"},
      {"next with a body past the script", "next", 4, {1, 5, 1, -(1 << 30)}, "next文とfor文が正しく対応していません。"},
      {"break with a return offset on top", "break", 4, {1, 5, 1, 7}, "break文とfor文が正しく対応していません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script(std::string("*start\n") + c.command + "\n");
    // The stack is replaced after loading and before the run, so nothing from the previous row
    // remains under the planted entries.
    CallStack = CallStackT{};
    CallStack.depth = c.depth;
    // Entries are written straight into the array instead of being pushed, which lets the depth
    // disagree with what is really there, as in the row with depth 5000 and no entries.
    for (size_t i = 0; i < c.entries.size(); ++i) CallStack.entries[i] = c.entries[i];
    EXPECT_EQ(test::Message(RunToError()), c.message);
  }
}

TEST_F(InterpreterTest, AHookCallOnAFullStackIsAStackErrorNotAnOverrun) {
  HookFlags.pretextgosubOn = 1;
  SetLabelField(HookLabels.pretextgosub, "hook");
  Script("*start\nあ\n*hook\n");
  // Showing あ calls the hook, which needs room for a return offset. With the depth at capacity
  // there is none left.
  CallStack.depth = CallStackT::kCapacity;
  test::RecordedBox box = RunToError();
  EXPECT_EQ(box.title, "スタックエラー");
  EXPECT_EQ(test::Message(box), "スタックが溢れました。");
}

TEST_F(InterpreterTest, StatementsReadOnceRunAsIfReadAnew) {
  // A user command declared in a later run changes what the word means.
  Script("*start\nfor %1 = 1 to 3 : mycmd : next\ngoto *fin\n*mycmd\nreturn\n*fin\n");
  EXPECT_EQ(test::Message(RunToError()), "不正な命令\"mycmd\"です。");
  // The failed run stopped inside the loop and left its frame on the stack, so the stack is
  // emptied before the same script runs again.
  CallStack = CallStackT{};
  AddUserCommand("mycmd");
  Run();
  // Three rounds leave %1 at 4. Had the first reading of mycmd been kept, this run would have
  // ended in the same error.
  EXPECT_EQ(NumVariables[1], 4);

  // A new script of the same length at the same place is read anew.
  ClearUserCommands();
  Script("*start\n＃%1\n");
  NumVariables[1] = 5;
  scope_.backend.observed.clear();
  EXPECT_EQ(Run(), (std::vector<std::string>{"＃５"}));
  // Only one digit differs, so address and length are no help in telling the scripts apart. A
  // stale reading would show %1 and give ＃５.
  Script("*start\n＃%2\n");
  NumVariables[2] = 6;
  scope_.backend.observed.clear();
  EXPECT_EQ(Run(), (std::vector<std::string>{"＃６"}));
}

// A click trap that is armed but never fires makes every statement a step
// of its own; with none armed, the statements that only compute and jump
// run back to back from what was read of them before. Both must leave the
// same world behind.
TEST_F(InterpreterTest, StatementsRunBackToBackEndAsTheirOwnStepsWould) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;  // the fatal error that ends the run
  };
  // In "arithmetic", %0 goes 2, 11, 41, 134 over the four rounds, from (0 + 1) * 3 - 1 onwards.
  // The two zero cases count 2, 1, 0, so the statement succeeds twice before it meets the zero. In
  // the "next" case the loop ends properly, then the goto re-enters its body with no frame on the
  // stack.
  const Case cases[] = {
      {"arithmetic",
       "*start\n"
       "mov %0, 0 : mov %8, 0 : sub %8, 1\n"
       "for %9 = 1 to 4\n"
       "add %0, %9 : mul %0, 3 : sub %0, 1\n"
       "mov %1, %0 : div %1, %9 : mov %2, %0 : mod %2, %9\n"
       "mov %4096, 5 : add %4097, 1 : mov %3, %4096\n"
       "mov %5, 2147483647 : add %5, %9 : mov %6, %9 : mul %6, 1073741824\n"
       "mov %7, 2147483647 : add %7, 1 : div %7, %8 : mov %10, %7 : mod %10, %8\n"
       "next\n",
       "ファイルの終端に達しました。"},
      {"a zero divisor met again", "*start\nfor %9 = 2 to 0 step -1\nmov %1, 10 : div %1, %9\nnext\n",
       "０で除算しました。"},
      {"a zero modulus met again", "*start\nfor %9 = 2 to 0 step -1\nmov %1, 10 : mod %1, %9\nnext\n",
       "０で剰余演算しました。"},
      {"a next met again without its for",
       "*start\nfor %1 = 1 to 2\n*body\nnext\nadd %2, 1\nif %2 == 1 goto *body\n",
       "next文とfor文が正しく対応していません。"},
      {"conditions and jumps",
       "*start\n"
       "for %1 = 1 to 6\n"
       "if %1 >= 3 & %1 != 4 && %1<>6 add %3, %1\n"
       "notif %1 < 5 goto *skip\n"
       "add %4, 1\t:  \t~ inc %5\n"
       "*skip\n"
       "next\n"
       "for %6 = 10 to 1 step -3 : next\n",
       "ファイルの終端に達しました。"},
  };
  // Everything in which the two ways of running could differ, copied out because the next reset
  // wipes the globals.
  struct World {
    std::vector<int32_t> numbers;
    std::vector<uint8_t> readBits;
    int32_t checkpointAt;
    bool skipLogged;
    std::string message;
  };
  // The second run meets every statement read before (the world reset
  // would declare the user commands anew), with a read history that starts
  // empty again.
  const auto runOnce = [&](const Case& c, bool trapArmed) {
    test::ResetInterpreterWorld();
    Script(c.script);
    World w;
    // Both runs write to w.message, so the result of the second is the one that stays. The first
    // is there to get the statements read.
    for (int run = 0; run < 2; ++run) {
      std::fill(std::begin(NumVariables), std::end(NumVariables), 0);
      CallStack = CallStackT{};
      LabelLogList.Reset("");
      // One bit for each script byte, with a spare byte for the remainder: 20 bytes of script give
      // 20 / 8 + 1 = 3 bytes. The length is known only once Script() has run.
      ReadHistory.size = scriptLength / 8 + 1;
      ReadHistory.bits = std::make_unique<uint8_t[]>(size_t(ReadHistory.size));
      // No script here has a label of this name and no click is posted, so the trap stays armed to
      // the end without changing the flow.
      if (trapArmed) SetLabelField(TrapState.clickLabel, "never");
      w.message = test::Message(RunToError());
    }
    // Twelve numbers cover %0 to %11, and the highest valid variable the scripts use is %10.
    w.numbers.assign(NumVariables, NumVariables + 12);
    w.readBits.assign(ReadHistory.bits.get(), ReadHistory.bits.get() + ReadHistory.size);
    // This has to come before the offset is read, so that both ways of running are compared on a
    // settled checkpoint.
    MaterializeCheckpoint();
    w.checkpointAt = Checkpoint.offset;
    w.skipLogged = LabelLogList.Contains("skip");
    return w;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const World stepped = runOnce(c, true);
    const World plain = runOnce(c, false);
    // The expected text is checked on the stepped run, and the plain run is then held to the
    // stepped one, so two runs that go wrong alike are still noticed.
    EXPECT_EQ(stepped.message, c.message);
    EXPECT_EQ(plain.message, stepped.message);
    EXPECT_EQ(plain.numbers, stepped.numbers);
    EXPECT_EQ(plain.readBits, stepped.readBits);
    EXPECT_EQ(plain.checkpointAt, stepped.checkpointAt);
    EXPECT_EQ(plain.skipLogged, stepped.skipLogged);
    if (std::string_view(c.name) == "arithmetic") {
      // In the fourth round 2147483647 + 4 passes the top of the range and comes out as INT32_MIN
      // + 3.
      EXPECT_EQ(plain.numbers[5], INT32_MIN + 3) << "wrapped";
      EXPECT_EQ(plain.numbers[7], INT32_MIN) << "the one quotient that does not fit";
      EXPECT_EQ(plain.numbers[10], 0);
      EXPECT_EQ(plain.numbers[3], 0) << "a variable out of range holds nothing";
    }
    if (std::string_view(c.name) == "conditions and jumps") {
      // Of the rounds 1 to 6, only 3 and 5 pass all three conditions. The notif jumps once %1 < 5
      // is false, so the additions run in rounds 1 to 4. %6 takes 10, 7, 4, 1 and ends at -2.
      EXPECT_EQ(plain.numbers[3], 3 + 5);
      EXPECT_EQ(plain.numbers[4], 4);
      EXPECT_EQ(plain.numbers[5], 4);
      EXPECT_EQ(plain.numbers[6], -2);
      EXPECT_TRUE(plain.skipLogged);
    }
  }
}

TEST_F(InterpreterTest, ASimpleExpressionReadAgainTracesItsVariableAgain) {
  // A static can be used in the lambda without being captured. It outlives the test, hence the
  // clear before use.
  static std::vector<std::string> lines;
  lines.clear();
  debugLogHook = [](const char* line) { lines.emplace_back(line); };
  Script("%12 ,");
  NumVariables[12] = 34;
  for (int round = 0; round < 2; ++round) {
    scriptCursor = 0;
    EXPECT_EQ(EvalIntExpr(), 34);
    // The number ends at offset 3, the blank after it is skipped as well, and the cursor rests on
    // the comma at 4.
    EXPECT_EQ(scriptCursor, 4);
  }
  // The hook comes off before the expressions below are evaluated, so their variables add no lines
  // to the count.
  debugLogHook = nullptr;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(lines[0], test::Sjis("数字変数%12へアクセス：値34"));

  // Expressions that go on are read in full each time.
  struct Case {
    const char* text;
    int32_t value;
    int32_t end;
  };
  NumVariables[1] = 7;
  // The end is the offset of the first character not used: in "%1 + 2 x" that is the x at 7, with
  // 7 + 2 = 9 as the value. The other two run to the end of their text.
  for (Case c : {Case{"%1 + 2 x", 9, 7}, Case{"3 mod 2", 1, 7}, Case{"1234567890", 1234567890, 10}}) {
    SCOPED_TRACE(c.text);
    Script(c.text);
    for (int round = 0; round < 2; ++round) {
      scriptCursor = 0;
      EXPECT_EQ(EvalIntExpr(), c.value);
      EXPECT_EQ(scriptCursor, c.end);
    }
  }
}

TEST_F(InterpreterTest, ConditionsReadOnceDecideAnewEachTime) {
  Script(
      "*start\n"
      "for %1 = 1 to 6\n"
      "if %1 >= 3 & %1 != 4 && %1<>6 ＃%1\n"
      "notif %1 < 5 ＊%1\n"
      "next\n");
  // Round 3 passes the if alone, round 5 passes both statements, and round 6 only the notif, since
  // 6 < 5 is false.
  EXPECT_EQ(Run(), (std::vector<std::string>{"＃３", "＃５", "＊５", "＊６"}));

  // Each reading traces the variables it reads, up to the deciding condition.
  static std::vector<std::string> lines;
  lines.clear();
  debugLogHook = [](const char* line) { lines.emplace_back(line); };
  Script("*start\nfor %2 = 1 to 2\nif %2 == 2 & %3 == 0 ＃\nnext\n");
  Run();
  debugLogHook = nullptr;
  const std::vector<std::string> expected = {
      test::Sjis("数字変数%2へアクセス：値1"),  // false: the second condition is not read
      test::Sjis("数字変数%2へアクセス：値2"),
      test::Sjis("数字変数%3へアクセス：値0"),
  };
  // Three lines in all also means that for and next trace nothing of their own when they set and
  // step %2.
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace velm
