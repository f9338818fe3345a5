/*
 * Feeds short scripts to the interpreter and compares the texts shown, the fatal box that stops it
 * and the globals it leaves behind. Each test sets hooks, modes and variables directly in the
 * engine's globals, loads the script, which also builds the label table, and then runs from a
 * label. A reset wipes those globals, so setup has to follow it. Recorded texts pile up until they
 * are cleared, so a test with several runs clears them before comparing again.
 */
#include "core/interpreter.h"

#include <gtest/gtest.h>

#include <climits>

#include "interpreter_fixture.h"

namespace velm {
namespace {

using test::InterpreterTest;
using test::Sjis;

struct TextCase {
  const char* name;
  const char* line;  // one line of display text behind *start
  std::vector<std::string> shown;
};

TEST_F(InterpreterTest, DisplayTextSubstitutesVariablesInFullWidth) {
  const test::ClickWaitsPass pass;
  const TextCase cases[] = {
      {"negative", "＃%1", {"＃－１２"}},
      {"zero", "＃%2", {"＃０"}},
      {"thousand", "＃%3", {"＃１０００"}},
      {"most negative", "%4", {"－２１４７４８３６４８"}},
      {"blanks behind a reference are eaten", "%1   円", {"－１２円"}},
      {"an inline wait keeps its variable", "あ!w%1い", {"あ!w%1い"}},
      {"an inline speed keeps its variable", "あ!s%1", {"あ!s%1"}},
      {"a string variable", "「$1」", {"「かな」"}},
      {"string terms joined", "$1+\"x\"", {"かなx"}},
      {"nothing is replaced inside braces", "{%1,5,$1,x}%2", {"{%1,5,$1,x}０"}},
      {"an array element", "?5[1]", {"９"}},
      {"waits stay in the text", "あ@い\\う", {"あ@い\\う"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetInterpreterWorld();
    scope_.backend.observed.clear();
    // %2 is left alone after the reset, which is what the "zero" case reads.
    NumVariables[1] = -12;
    NumVariables[3] = 1000;
    NumVariables[4] = INT_MIN;
    WriteStrVariable(1, Sjis("かな"));
    // -1 closes an index list. Array 5 gets the single size 2, and its element 1 becomes the 9
    // that "?5[1]" shows.
    IndexList sizes{};
    sizes[0] = 2;
    sizes[1] = -1;
    DeclareArray(5, sizes);
    IndexList at{};
    at[0] = 1;
    at[1] = -1;
    SetArrayElementByNumber(5, at, 9);
    Script(std::string("*start\n") + c.line + "\n");
    EXPECT_EQ(Run(), c.shown);
  }
}

TEST_F(InterpreterTest, ALeadByteTakesItsTrailByteWhateverItIs) {
  // 0x25 is "%" on its own; as a trail byte it is no variable reference.
  const std::string bytes = "*start\n\x81\x25\n";
  // Filled by hand because Script() converts from UTF-8, which this byte pair is not. The cursor
  // needs no reset, since Run() jumps to the label first.
  scriptBuffer.assign(bytes.data(), bytes.size());
  scriptLength = int32_t(bytes.size());
  for (int32_t& end : scriptFileEnds) end = scriptLength;
  BuildLabelTable();
  Run();
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(InterpreterTest, AStringVariableFollowedByPlusAndADigitIsAnError) {
  Script("*start\n$1+2\n");
  EXPECT_EQ(test::Message(RunToError()), "文字列が来るべきところに文字列がありません。");
}

TEST_F(InterpreterTest, WaitsEndTheTextWhileTextgosubOrPagetagIsOn) {
  // The routine returns at once, so the display goes on behind each wait.
  HookFlags.textgosubOn = 1;
  SetLabelField(HookLabels.textgosub, "tg");
  // The goto keeps the run from falling into the routine before any text has called it.
  Script("*start\ngoto *main\n*tg\nreturn\n*main\nあ@い\\う\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"あ@", "い\\", "う"}));

  test::ResetInterpreterWorld();
  scope_.backend.observed.clear();
  Script("*start\n{$1,あ@}い\n");
  HookFlags.textgosubOn = 1;
  // This script has no *tg, so a hook call at the "@" would find no label to go to.
  EXPECT_EQ(Run(), (std::vector<std::string>{"{$1,あ@}い"})) << "a wait inside braces is text";
}

TEST_F(InterpreterTest, PagetagJoinsLinesPaddedToTheWindowLine) {
  pageTagMode = 1;
  TextWindowSettings.charsPerLine = 4;
  Script("*start\nああ\nいいいい\nう");
  // Two characters are padded to four; four fill a line; the last line ends
  // the script.
  EXPECT_EQ(Run(), (std::vector<std::string>{"ああ　　いいいいう"}));
}

TEST_F(InterpreterTest, LinepageAndLinepage2EndEachLineWithTheirWait) {
  const test::ClickWaitsPass pass;
  linePageMode = 1;
  Script("*start\nあ\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"あ\\"}));

  struct Case {
    int32_t line;
    const char* shown;
  };
  for (Case c : {Case{0, "あ@"}, Case{13, "あ@"}, Case{14, "あ\\"}, Case{15, "あ\\"}}) {
    test::ResetInterpreterWorld();
    scope_.backend.observed.clear();
    linePage2Mode = 1;
    clickstrLines = 2;
    TextCursor.line = c.line;
    Script("*start\nあ\n");
    EXPECT_EQ(Run(), (std::vector<std::string>{c.shown})) << c.line;
  }
}

TEST_F(InterpreterTest, StatementStartsAndTheirErrors) {
  struct Case {
    const char* name;
    std::string script;
    int defineMode;
    const char* message;
  };
  const Case cases[] = {
      {"display text in the define block", "*define\nあ\n", 1, "*defineブロックには、表示文はおけません。"},
      {"a carriage return begins display text", "*define\n\rgame\n", 1,
       "*defineブロックには、表示文はおけません。"},
      {"an unknown word", "*start\nfoo\n", 0, "不正な命令\"foo\"です。"},
      {"a comment runs to the line end", "*start\n;あ\n:\t~ ;x", 0, "ファイルの終端に達しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scope_.backend.observed.clear();
    Script(c.script);
    // RunToError() rather than Run(), which accepts no message but the end of the file. If the
    // carriage return were skipped as a blank, game would end the loop and the case would fail as
    // a loop that returned.
    test::RecordedBox box = RunToError(c.defineMode ? "define" : "start", c.defineMode);
    EXPECT_EQ(test::Message(box), c.message);
    EXPECT_TRUE(Shown().empty());
  }
}

TEST_F(InterpreterTest, DefineModeEndsAfterGameAndMainModeWhenTheRunEnds) {
  Script("*define\ngame : あ\n*start\ndefinereset\n");
  // Called directly because both loops are expected to return here, which RunToError() counts as a
  // failure.
  InterpretLoop(1);
  EXPECT_EQ(gameStarted, 1);
  EXPECT_EQ(scriptBuffer[size_t(scriptCursor)], ':') << "the statement behind game is not run";
  JumpToLabel("start");
  InterpretLoop(0);
  EXPECT_EQ(runEndRequested, 1);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(InterpreterTest, LabelLinesGoIntoTheLabelLog) {
  // The capital is deliberate: the log must find the label in lower case.
  Script("*start\n*Passed\n");
  Run();
  EXPECT_TRUE(LabelLogList.Contains("passed"));
  EXPECT_TRUE(LabelLogList.Contains("start"));
}

TEST_F(InterpreterTest, PretextgosubHooksLinesAtALineStartOnly) {
  HookFlags.pretextgosubOn = 1;
  SetLabelField(HookLabels.pretextgosub, "hook");
  // The hook counts its calls in %7; it shows no text, which would clear the
  // line's mark and hook the line again.
  Script(
      "*start\n"
      "あ\n"
      "skip 0:い\n"
      "goto *fin\n"
      "*hook\n"
      "for %7 = %7 + 1 to 0 : next\n"
      "return\n"
      "*fin\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"あ", "い"}));
  // Only "あ" stands at a line start; "い" follows a statement on its line. A hook call for it too
  // would leave 2 here.
  EXPECT_EQ(NumVariables[7], 1);
}

TEST_F(InterpreterTest, LineTagsCallTheHookAtTheirBracket) {
  HookFlags.pretextgosubOn = 1;
  SetLabelField(HookLabels.pretextgosub, "hook");
  struct Case {
    const char* line;
    const char* bracketAt;  // where the saved return offset points
  };
  for (Case c : {Case{"[tag]あ", "[tag]"}, Case{"[[tag]]あ", "[tag]]"}}) {
    SCOPED_TRACE(c.line);
    // The hook runs into the end of the script without a return, so its frame stays to be
    // inspected. Left in place, it would make the next case's depth 2.
    CallStack = CallStackT{};
    lineTagHandled = 0;
    Script(std::string("*start\n") + c.line + "\n*hook\n");
    Run();
    ASSERT_EQ(CallStack.depth, 1);
    // "*start" and its line break take 7 bytes, so "[tag]" is saved as 7 and "[[tag]]" as 8, its
    // second bracket.
    EXPECT_EQ(CallStack.entries[0], OffsetOf(c.bracketAt));
    EXPECT_EQ(lineTagHandled, 1);
    EXPECT_EQ(checkpointEnabled, 0);
  }
}

TEST_F(InterpreterTest, LenticularBracketsBecomeSquareOnesWithZenkakko) {
  HookFlags.pretextgosubOn = 1;
  bracketTags = 1;
  SetLabelField(HookLabels.pretextgosub, "hook");
  Script("*start\n【名前】あ＝z】\n*hook\n");
  Run();
  // The second "】" is a whole character; "＝z" holds its bytes only across
  // a character boundary.
  EXPECT_NE(scriptBuffer.view().find("[[" + Sjis("名前") + "]]"), std::string_view::npos);
  // In Shift-JIS "＝" is 0x81 0x81 and "z" is 0x7A, so the last two of these bytes equal "】". A
  // search by bytes would cut "＝" in half.
  EXPECT_NE(scriptBuffer.view().find(Sjis("＝z】")), std::string_view::npos);
  ASSERT_EQ(CallStack.depth, 1);
  EXPECT_EQ(CallStack.entries[0], OffsetOf("[" + std::string("名前")) );

  // Without a closing bracket the line is display text.
  test::ResetInterpreterWorld();
  scope_.backend.observed.clear();
  HookFlags.pretextgosubOn = 1;
  bracketTags = 1;
  // Marks the line as already hooked, so it goes on to the display; this script has no *hook to
  // call.
  lineTagHandled = 1;
  Script("*start\n【名前\n");
  EXPECT_EQ(Run(), (std::vector<std::string>{"【名前"}));
}

TEST_F(InterpreterTest, ReadHistoryEndsSkipModeAtAnUnreadStatement) {
  Script("*start\nskip 0\n");
  // One bit per script byte, sized once the script's length is known. Here 14 bytes need 2, and
  // "skip" at offset 7 is bit 7 of byte 0. The new array starts zeroed, so everything is unread.
  ReadHistory.size = scriptLength / 8 + 1;
  ReadHistory.bits = std::make_unique<uint8_t[]>(size_t(ReadHistory.size));
  const int32_t skip = OffsetOf("skip");
  skipMode = 1;
  Run();
  EXPECT_EQ(skipMode, 0) << "the label line was never read";
  EXPECT_TRUE(ReadHistory.bits[size_t(skip / 8)] & (1u << (skip % 8)));

  skipMode = 1;
  Run();
  EXPECT_EQ(skipMode, 1) << "every statement is read now";

  readSkipMode = 0;
  // Makes every statement unread again; otherwise skip mode would survive because of the earlier
  // runs, whatever readSkipMode says.
  std::fill_n(ReadHistory.bits.get(), ReadHistory.size, uint8_t(0));
  Run();
  EXPECT_EQ(skipMode, 1) << "without read-skip nothing ends skip mode";
  EXPECT_TRUE(ReadHistory.bits[size_t(skip / 8)] & (1u << (skip % 8))) << "the bits are set all the same";
}

}  // namespace
}  // namespace velm
