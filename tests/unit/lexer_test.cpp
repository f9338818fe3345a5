/*
 * Feeds short script texts to the expression, term, label and token readers and checks the value
 * read, where the cursor stops, and the title and message of the fatal error box. A case begins by
 * loading its text with Script, which replaces the script buffer and rewinds the cursor; the
 * reader under test then advances that shared cursor. Variables, aliases, arrays and logs stay set
 * from one case to the next inside a test, and the fixture resets them before the next test. The
 * later tests turn to arrays, limits, variable storage, the trace hook, nesting and token bounds,
 * and the state dump.
 */
#include "core/lexer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/script.h"
#include "core/state_dump.h"
#include "core/variables.h"
#include "platform/sjis.h"
#include "save/log_list.h"
#include "interpreter_fixture.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm {
namespace {

using test::Sjis;

class LexerTest : public ::testing::Test {
 protected:
  LexerTest() {
    test::ResetInterpreterWorld();
    // The world reset does not touch this hook. The trace test leaves its own installed, so the
    // destructor clears it again.
    debugLogHook = nullptr;
  }
  ~LexerTest() override { debugLogHook = nullptr; }

  // The script as one file; the cursor at its start.
  void Script(const std::string& text) {
    // The added line feed counts in scriptLength, so a text read to its end leaves the cursor at
    // scriptLength - 1. It is also what an unclosed string or bracket runs into.
    std::string bytes = text + "\n";
    scriptBuffer.assign(bytes.data(), bytes.size());
    scriptLength = int32_t(bytes.size());
    // All the file ends get the same value, so the text counts as one file whichever entry a
    // reader consults.
    for (int32_t& end : scriptFileEnds) end = scriptLength;
    scriptCursor = 0;
  }
  template <typename F>
  test::RecordedBox ExpectFatal(F f) {
    return test::ExpectFatal(scope_, f);
  }
  static std::string Message(const test::RecordedBox& box) { return test::Message(box); }

  test::BackendScope scope_;
};

struct ExprCase {
  const char* text;
  int32_t value;
  // A byte offset from the start of the text, counting the blanks a reader takes behind the
  // expression: "%1 %2" gives 10 and stops at 3, on the second '%'.
  int cursor;  // where the expression ends
};

TEST_F(LexerTest, ExpressionsGiveTheirValuesAndEndWhereTheyShould) {
  NumVariables[1] = 10;
  NumVariables[2] = 20;
  NumVariables[3] = 7;
  // "%%3" reads %3, which is 7, and uses that as the number of the next variable, so it gives %7,
  // 99.
  NumVariables[7] = 99;
  // A minus behind an operator reads as 0 minus the operand, so "8 / -2" would divide by zero.
  // Negative divisors therefore have to come from variables.
  NumVariables[4] = INT_MIN;
  NumVariables[5] = -1;
  NumVariables[6] = -3;
  // Operators of one rank work from the left: "8 / 2 / 2" is 4 / 2, and "2 * 3 * 4 / 5" is 24 / 5,
  // cut to 4.
  const ExprCase cases[] = {
      {"1 + 2 * 3 - 4", 3, 13},
      {"8 / 2 / 2", 2, 9},
      {"2 * (3 + 4)", 14, 11},
      {"-(2 + 3)", -5, 8},
      {"7 mod 3", 1, 7},
      {"-7 mod 3", -1, 8},
      {"7 MoD\t3", 1, 7},
      {"7 mod(3)", 7, 2},  // not the operator: the expression ends after 7
      {"2 * -3", -3, 6},   // 2 * 0 - 3
      {"5 - -3", 2, 6},    // 5 - 0 - 3
      {"%1 %2", 10, 3},
      {"%1+%2*2", 50, 7},
      {"%%3", 99, 3},
      {"((1 + 2) * (3 + 4)) - 1", 20, 23},
      {"2147483647 + 1", INT_MIN, 14},
      {"4294967296 + 5", 5, 14},  // literals wrap modulo 2^32
      {"65536 * 65536", 0, 13},
      {"%4 / %5", INT_MIN, 7},  // INT_MIN / -1 does not trap
      {"%4 mod %5", 0, 9},
      {"-7 / 2", -3, 6},
      {"7 mod %6", 1, 8},
      {"%6 mod 3", 0, 8},
      {"1 - 2 - 3", -4, 9},
      {"2 * 3 * 4 / 5", 4, 13},
      {"10 - 4 / 2 + 1", 9, 14},
      {"  42  , 5", 42, 6},  // blanks behind are taken
      {"3\n+4", 3, 1},       // a line feed ends it
      {"1 mod\n2", 1, 7},    // the line feed after mod is its blank
      {"(1 + 2", 3, 6},      // an open group at the end of the buffer runs to it
  };
  for (const ExprCase& c : cases) {
    Script(c.text);
    // Takes off the line feed that Script added, leaving the six bytes of the text, so the open
    // group meets the end of the buffer and not a line end.
    if (std::string(c.text) == "(1 + 2") scriptLength = 6, scriptBuffer.SetSize(6);
    EXPECT_EQ(EvalIntExpr(), c.value) << c.text;
    EXPECT_EQ(scriptCursor, c.cursor) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  const char* title;
  const char* message;
};

TEST_F(LexerTest, ExpressionErrorsNameTheFault) {
  // The last case has nineteen digits, one too many. Eighteen are still read and wrap modulo 2^32,
  // as the integer term test shows.
  const ErrorCase cases[] = {
      {"(1 + 2, 3", "エラー", "式のカッコの対応が間違っています"},
      {"1 + 2), 3", "エラー", "式のカッコの対応が間違っています"},
      {"* 3", "エラー", "式が間違っています"},
      {"1 + * 3", "エラー", "式が間違っています"},
      {"mod 3", "エラー", "式が間違っています"},
      {"() + 1", "エラー", "式が間違っています"},
      {"8 / -2", "０除算エラー", "０で除算しました。"},  // 8 / 0 - 2
      {"", "構文エラー", "数字がくるべきところに数字がありません。"},
      {"1 +", "構文エラー", "数字がくるべきところに数字がありません。"},
      {"1 / 0", "０除算エラー", "０で除算しました。"},
      {"1 mod 0", "０除算エラー", "０で剰余演算しました。"},
      {"1 / (2 - 2)", "０除算エラー", "０で除算しました。"},
      {"1234567890123456789", "構文エラー", "数字が長すぎます。:1234567890123456789"},
  };
  for (const ErrorCase& c : cases) {
    Script(c.text);
    // A fatal error may leave the cursor anywhere; the Script call above rewinds it for the next
    // case.
    test::RecordedBox box = ExpectFatal([] { EvalIntExpr(); });
    EXPECT_EQ(box.title, c.title) << c.text;
    EXPECT_EQ(Message(box), c.message) << c.text;
  }
}

struct TermCase {
  const char* text;
  int32_t value;
  int cursor;
};

TEST_F(LexerTest, IntegerTermsReadOnlyTheirOwnBytes) {
  NumVariables[3] = 7;
  NumVariables[7] = -12;
  // Where a term is expected, "mod" is looked up as an alias like any other name. Without the
  // alias, an expression beginning with it is an error.
  AddNumAlias("mod", 5);
  // Aliases are found without regard to case, so "PLUS" matches this entry and gives 9, not the 1
  // of the later "plus".
  AddNumAlias("Plus", 9);
  AddNumAlias("plus", 1);  // the first of a name wins
  // A term takes the blanks behind it but no operator: "007  x" is three digits and two blanks, so
  // the cursor stops at 5.
  const TermCase cases[] = {
      {"%%3", -12, 3},
      {"-5", -5, 2},
      {"- 5", 0, 1},  // the cursor stays on the blank
      {"+7", 0, 0},   // nothing consumed: the plus is left for the operator
      {"mod 1", 5, 4},
      {"PLUS,", 9, 4},
      {"123456789012345678", int32_t(uint32_t(123456789012345678ull)), 18},
      {"007  x", 7, 5},
      {"%5000", 0, 5},  // outside the table reads 0
      {"%-1", 0, 3},
  };
  for (const TermCase& c : cases) {
    Script(c.text);
    EXPECT_EQ(ReadIntTerm(), c.value) << c.text;
    EXPECT_EQ(scriptCursor, c.cursor) << c.text;
  }
  // A name that is neither a number nor a known alias gets the same error as a missing number.
  Script("unknown");
  test::RecordedBox box = ExpectFatal([] { ReadIntTerm(); });
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(Message(box), "数字がくるべきところに数字がありません。");
}

TEST_F(LexerTest, StringTermsAndExpressions) {
  WriteStrVariable(1, Sjis("漢字"));
  WriteStrVariable(2, "b");
  AddStrAlias("Name", "alias");
  struct Case {
    const char* text;
    const char* value;
    int cursor;
  } cases[] = {
      {"\"abc\"  , 1", "abc", 7},
      {"\"a\" + $1 + \"c\"", "a漢字c", 14},
      {"$1+$2", "漢字b", 5},
      {"$%3", "", 3},  // %3 is 0, and $0 is empty
      {"name+\"!\"", "alias!", 8},
      {"\"\"", "", 2},
      {"\"表\"", "表", 5},  // a trail byte 0x5C is no escape
      {"$9999", "", 5},
  };
  for (const Case& c : cases) {
    // The readers work on Shift-JIS bytes, while the literals here are UTF-8, so both the text and
    // the expected value are converted.
    Script(Sjis(c.text));
    std::string text;
    ReadStringExpr(text);
    EXPECT_EQ(text, Sjis(c.value)) << c.text;
    // The cursor in the table counts UTF-8 bytes. The text up to it is converted to get the
    // Shift-JIS offset: the literal with 表 ends at 5 in the table and at 4 in the buffer.
    EXPECT_EQ(scriptCursor, int32_t(Sjis(std::string(c.text).substr(0, size_t(c.cursor))).size())) << c.text;
  }
}

TEST_F(LexerTest, StringLiteralLimitsAndErrors) {
  std::string text;
  // 2046 bytes is the longest literal accepted; one more is an error, and its message repeats the
  // 2047 bytes read.
  Script("\"" + std::string(2046, 'x') + "\"");
  ReadStringTerm(text);
  EXPECT_EQ(text.size(), 2046u);

  Script("\"" + std::string(2047, 'x') + "\"");
  test::RecordedBox box = ExpectFatal([&] { ReadStringTerm(text); });
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(Message(box), "文字列が長すぎます。:" + std::string(2047, 'x'));

  // The unclosed "abc runs into the line feed that Script added, so it gets the same message as a
  // line feed in the middle.
  const ErrorCase cases[] = {
      {"\"abc\ndef\"", "構文エラー", "文字列中に改行が有ります。"},
      {"\"abc", "構文エラー", "文字列中に改行が有ります。"},
      {"nothing", "構文エラー", "文字列が来るべきところに文字列がありません。"},
      {",", "構文エラー", "文字列が来るべきところに文字列がありません。"},
      {"(\"a\" \"b\" \"c\"", "エラー", "ファイル文字列指定は(\"ファイル名\")という形式です。"},
      {"[*start \"b\" \"c\"", "エラー", "ファイル文字列指定は(\"ファイル名\")という形式です。"},
  };
  for (const ErrorCase& c : cases) {
    Script(c.text);
    box = ExpectFatal([&] { ReadStringExpr(text); });
    EXPECT_EQ(box.title, c.title) << c.text;
    EXPECT_EQ(Message(box), c.message) << c.text;
  }
}

TEST_F(LexerTest, JoinedStringsAreCutOnACharacterBoundary) {
  // 2045 single bytes then a two-byte character would reach 2047 bytes and
  // a half character: the cut keeps 2045.
  WriteStrVariable(1, std::string(1000, 'a'));
  // $2 holds 1049 bytes, so the sum would be 2049. The first 漢 still ends at 2047, the second
  // character is dropped, and no room is left for "tail".
  WriteStrVariable(2, std::string(1045, 'b') + Sjis("漢字"));
  std::string text;
  Script("$1 + $2 + \"tail\"");
  ReadStringExpr(text);
  EXPECT_EQ(text.size(), 2045u + 2u);  // 2045 bytes + the first 漢: 2047
  WriteStrVariable(3, Sjis("漢字"));
  // Here 1000 + 1046 bytes leave one byte free, too little for a two-byte character, so the result
  // stays at 2046.
  Script("$1 + \"" + std::string(1046, 'c') + "\" + $3");
  ReadStringExpr(text);
  EXPECT_EQ(text.size(), 2046u);  // the next character would end past 2047
  EXPECT_EQ(text.back(), 'c');
}

TEST_F(LexerTest, FileAndLabelConditionsAskTheLogs) {
  std::string text;
  // The text itself contains a bracket followed by a quote, which would end a plain raw string,
  // hence the x delimiter.
  Script(R"x(("bgm\a.ogg")"yes" "no")x");
  ReadStringTerm(text);
  EXPECT_EQ(text, "no");
  // The logged name differs in case and in the slash and still matches, so the first string is
  // chosen.
  FileLogList.Add("BGM/A.OGG");
  Script(R"x(("bgm\a.ogg")"yes" "no")x");
  ReadStringTerm(text);
  EXPECT_EQ(text, "yes");

  WriteStrVariable(4, "*Start");
  Script(R"([*start]"seen" "new")");
  ReadStringTerm(text);
  EXPECT_EQ(text, "new");
  // The log holds the label without its star. Both a bare label and a string variable holding
  // "*Start" must find it.
  LabelLogList.Add("start");
  for (const char* form : {R"([*START] "seen" "new")", R"([$4]"seen" "new")"}) {
    Script(form);
    ReadStringTerm(text);
    EXPECT_EQ(text, "seen") << form;
    // Both strings are consumed whichever is chosen, so the cursor ends on the line feed.
    EXPECT_EQ(scriptCursor, scriptLength - 1) << form;
  }
}

TEST_F(LexerTest, LabelsMayBeStringExpressions) {
  WriteStrVariable(1, "*Sce");
  std::string name;
  for (const char* form : {"*Sce_01 ,", "$1 + \"_01\" ,", "\"*Sce_01\","}) {
    Script(form);
    ReadLabel(name);
    // The star is removed in either form, but a bare label is lowered in case while a string
    // expression keeps its own.
    EXPECT_EQ(name, std::string(form[0] == '*' ? "sce_01" : "Sce_01")) << form;
    EXPECT_EQ(scriptBuffer[size_t(scriptCursor)], ',') << form;
  }
  Script("\"Sce\"");
  test::RecordedBox box = ExpectFatal([&] { ReadLabel(name); });
  EXPECT_EQ(box.title, "実行時エラー");
  EXPECT_EQ(Message(box), "ラベル名を指定すべきところで文字列が代わりに指定されましたが、文字列の先頭が*ではありません。");
}

TEST_F(LexerTest, TokensCommasAndColours) {
  std::string word;
  // The word is lowered and the blanks on both sides are taken, so the cursor rests on the comma
  // at 9 and ExpectComma moves it to 10.
  Script("  Mov_3x ,");
  ReadToken(word);
  EXPECT_EQ(word, "mov_3x");
  EXPECT_EQ(scriptBuffer[size_t(scriptCursor)], ',');
  ExpectComma();
  EXPECT_EQ(scriptCursor, 10);

  // A digit cannot begin a word: the result is empty and the cursor stays, so the caller can try
  // another reading.
  Script("3abc");
  ReadToken(word);
  EXPECT_EQ(word, "");
  EXPECT_EQ(scriptCursor, 0);
  Script(Sjis("ab漢"));
  ReadToken(word);
  EXPECT_EQ(word, "ab");

  // A word may have 254 bytes; the 255th is an error.
  Script(std::string(254, 'w') + " x");
  ReadToken(word);
  EXPECT_EQ(word.size(), 254u);
  Script(std::string(255, 'w'));
  test::RecordedBox box = ExpectFatal([&] { ReadToken(word); });
  EXPECT_EQ(box.title, "命令エラー");
  EXPECT_EQ(Message(box), "長すぎるトークンです:" + std::string(255, 'w'));

  Script("  1");
  box = ExpectFatal([] { ExpectComma(); });
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(Message(box), "コンマが必要なところにコンマが有りません。");

  // Line feeds count as white space here, so the cursor passes five bytes and stops at the x.
  Script(" \t\n \nx");
  SkipWhitespace();
  EXPECT_EQ(scriptCursor, 5);

  // ParseColor takes exactly six hex digits in either case. The '#' is not part of its input and
  // makes it fail.
  EXPECT_EQ(ParseColor("75fe1B"), 0x75FE1Bu);
  EXPECT_EQ(ParseColor("000000"), 0u);
  for (const char* bad : {"75fe1", "75fe1g", "#75fe1b"}) {
    box = ExpectFatal([&] { ParseColor(bad); });
    EXPECT_EQ(box.title, "構文エラー") << bad;
    EXPECT_EQ(Message(box), "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。");
  }
}

TEST_F(LexerTest, ArraysFollowTheirDeclaration) {
  // Sizes are the highest subscripts and -1 ends the list, so {2, 3} declares 3 * 4 = 12 elements.
  IndexList sizes{2, 3, -1};
  DeclareArray(1, sizes);
  ASSERT_NE(FindArray(1), nullptr);
  EXPECT_EQ(FindArray(1)->elementCount, 12);
  SetArrayElementByNumber(1, {2, 3, -1}, 42);
  EXPECT_EQ(FindArray(1)->elements.back(), 42);
  SetArrayElementByNumber(1, {1, 0, -1}, 8);
  // The last subscript runs fastest: [1][0] is element 1 * 4 + 0 = 4.
  EXPECT_EQ(FindArray(1)->elements[4], 8);

  NumVariables[9] = 1;
  Script("?1[2][3] + ?%9[1][0]");
  EXPECT_EQ(EvalIntExpr(), 50);
  // Subscripts are full expressions and may have blanks inside the brackets; this one is [2][3].
  Script("?1[ 1 + 1 ][%9 * 3]");
  EXPECT_EQ(ReadIntTerm(), 42);

  // The row fill of movl: one subscript fewer, then size + 1 values.
  int32_t number;
  IndexList prefix;
  Script("1[1]");
  ReadArrayRef(number, prefix, 2);
  // The second dimension's highest subscript is 3, so the row takes four values and overwrites the
  // 8 stored at [1][0].
  const int32_t values[] = {7, 8, 9, 10};
  FillArrayRow(*FindArray(number), prefix, values);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetArrayElement(1, {1, i, -1}), values[i]);

  // The range message counts dimensions from 1 and gives the declared maximum beside the subscript
  // that broke it.
  const ErrorCase cases[] = {
      {"?1[3][0]", "エラー", "配列の添字が宣言された範囲を超えています（第1次元 最大値2 指定値3）"},
      {"?1[0][-1]", "エラー", "配列の添字が宣言された範囲を超えています（第2次元 最大値3 指定値-1）"},
      {"?1[1]", "エラー", "配列の添字指定が間違っています。"},
      {"?1[1][1][1]", "エラー", "配列の添字指定が間違っています。"},
      {"?1[1] [1]", "エラー", "配列の添字指定が間違っています。"},  // no blank between subscripts
      {"?1[1", "エラー", "配列変数指定が間違っています。"},
      {"?2[0]", "エラー", "配列の添字指定が間違っています。"},  // undeclared: -1 dimensions
      {"?1[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]", "エラー",
       "配列の添字指定が間違っています。"},
  };
  for (const ErrorCase& c : cases) {
    Script(c.text);
    test::RecordedBox box = ExpectFatal([] { ReadIntTerm(); });
    EXPECT_EQ(box.title, c.title) << c.text;
    EXPECT_EQ(Message(box), c.message) << c.text;
  }

  test::RecordedBox box = ExpectFatal([&] { DeclareArray(1, IndexList{5, -1}); });
  EXPECT_EQ(Message(box), "配列変数の二重宣言です。");
  // Direct access to an undeclared array has a message of its own, while the same mistake in
  // script text is reported as wrong subscripts.
  box = ExpectFatal([] { GetArrayElement(7, IndexList{0, -1}); });
  EXPECT_EQ(Message(box), "未宣言の配列変数を使いました。");
  box = ExpectFatal([] { GetArrayElement(1, IndexList{1, -1}); });
  EXPECT_EQ(Message(box), "配列の添字指定が間違っています。");

  // A new run forgets the arrays, so the number may be declared again.
  ForgetArrays();
  DeclareArray(1, IndexList{5, -1});
  EXPECT_EQ(FindArray(1)->elementCount, 6);
  EXPECT_EQ(FindArray(1)->elements[0], 0);
}

TEST_F(LexerTest, ArrayDeclarationsOutsideTheLimitsAreRefused) {
  DeclareArray(0, IndexList{-1});  // no dimensions: one element
  EXPECT_EQ(FindArray(0)->elementCount, 1);
  Script("?0 + 1");
  EXPECT_EQ(EvalIntExpr(), 1);

  test::RecordedBox box = ExpectFatal([] { DeclareArray(1, IndexList{-5, -1}); });
  EXPECT_EQ(Message(box), "配列の添字指定が間違っています。");
  // 100001 * 100001 elements is about 10^10, more than 32 bits hold; the size must be refused, not
  // wrapped to a small one.
  box = ExpectFatal([] { DeclareArray(2, IndexList{100000, 100000, -1}); });
  EXPECT_EQ(Message(box), "配列変数が大きすぎます。");

  // Array 0 already counts, so the loop goes by the count and not by the number of declarations
  // made here.
  for (int32_t n = 3; arrayVars.arrayVarCount < kMaxArrays; ++n) DeclareArray(n, IndexList{0, -1});
  box = ExpectFatal([] { DeclareArray(-9, IndexList{0, -1}); });
  EXPECT_EQ(Message(box), "配列変数の数が4096を超えました。");
}

TEST_F(LexerTest, LimitsClampOnlyWhenAnUpperLimitIsSet) {
  SetIntLimit(5, 0, 10);
  SetIntLimit(6, -1, 3);  // lower -1, which then counts as -1
  SetIntLimit(7, 50, -1);  // no upper limit: never clamped
  NumVariables[5] = 20;
  NumVariables[6] = -5;
  NumVariables[7] = 2;
  NumVariables[8] = 1000;
  ClampVariables();
  EXPECT_EQ(NumVariables[5], 10);
  EXPECT_EQ(NumVariables[6], -1);
  EXPECT_EQ(NumVariables[7], 2);
  EXPECT_EQ(NumVariables[8], 1000);
  NumVariables[5] = -3;
  ClampVariables();
  EXPECT_EQ(NumVariables[5], 0);
}

TEST_F(LexerTest, ResetClearsOnlyLocalVariables) {
  // This is the first variable that survives: 299 is cleared and 300 is kept.
  firstGlobalVariable = 300;
  NumVariables[299] = 1;
  NumVariables[300] = 2;
  WriteStrVariable(299, "local");
  WriteStrVariable(300, "global");
  ClearLocalVariables();
  EXPECT_EQ(NumVariables[299], 0);
  EXPECT_EQ(NumVariables[300], 2);
  EXPECT_EQ(StrVariables[299].view(), "");
  EXPECT_EQ(StrVariables[300].view(), "global");
  firstGlobalVariable = 99999;  // a header may say anything
  ClearLocalVariables();
  EXPECT_EQ(NumVariables[300], 0);
  // Valid numbers are 0 to 4095, so this is one past the last.
  WriteNumVariable(4096, 5);  // ignored
  WriteStrVariable(-1, "x");
  WriteStrVariable(1, std::string(3000, 'z'));
  EXPECT_EQ(StrVariables[1].length(), 2047u);
}

TEST_F(LexerTest, TraceLinesReachTheDebugWindowHook) {
  // The hook lambda captures nothing, so the lines go to a static vector, emptied first because it
  // outlives the test.
  static std::vector<std::string> lines;
  lines.clear();
  debugLogHook = [](const char* line) { lines.push_back(platform::SjisToUtf8(line)); };
  NumVariables[2] = 5;
  // The calls that set things up run with the hook in place and add no line; the expected list
  // holds reads alone, in the order they happen.
  WriteStrVariable(3, "hi");
  AddNumAlias("five", 5);
  DeclareArray(4, IndexList{1, -1});
  Script("%2 + five + ?4[1]");
  EvalIntExpr();
  Script("$3");
  std::string text;
  ReadStringTerm(text);
  ReadNumVariable(5000);
  const std::vector<std::string> expected = {
      "数字変数%2へアクセス：値5",    "エイリアスfiveへアクセス：値5", "配列変数?4へアクセス：値0",
      "文字列変数$3へアクセス：値\"hi\"", "数字変数%5000は範囲外です（0から4095）",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(LexerTest, DeepNestingIsAnErrorNotACrash) {
  Script(std::string(100000, '%') + "1");
  test::RecordedBox box = ExpectFatal([] { ReadIntTerm(); });
  EXPECT_EQ(Message(box), "式が間違っています");
  // Balanced groups of this depth are fine: they make 200001 tokens, below the bound of 262144.
  Script(std::string(100000, '(') + "1" + std::string(100000, ')'));
  EXPECT_EQ(EvalIntExpr(), 1);
  Script(std::string(100000, '(') + "1" + std::string(99999, ')') + ",");
  box = ExpectFatal([] { EvalIntExpr(); });
  EXPECT_EQ(Message(box), "式のカッコの対応が間違っています");
}

// An expression's memory is bounded: 2^18 tokens at once, however they are
// spread over groups and subscripts. "1+" is two tokens.
TEST_F(LexerTest, ExpressionsBeyondTheTokenBoundAreAnError) {
  DeclareArray(0, IndexList{1, -1});
  auto repeat = [](const char* piece, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
  };
  Script(repeat("1+", 130000) + "1");  // 260001 tokens
  EXPECT_EQ(EvalIntExpr(), 130001);
  // About 140000 tokens outside and 120001 in the subscript are still below 262144 together. The
  // element is 0, so the sum is 70000.
  Script(repeat("1+", 70000) + "?0[" + repeat("0+", 60000) + "0]");  // each alone within
  EXPECT_EQ(EvalIntExpr(), 70000);
  // The 140000 minus signs exceed the bound because each stands for "0 -", two tokens.
  const std::string over[] = {
      repeat("1+", 140000) + "1",
      std::string(140000, '(') + "1" + std::string(140000, ')'),
      repeat("-", 140000) + "1",
      // Within the bound apart, beyond it together.
      repeat("1+", 70000) + "?0[" + repeat("0+", 70000) + "0]",
  };
  for (const std::string& text : over) {
    Script(text);
    test::RecordedBox box = ExpectFatal([] { EvalIntExpr(); });
    EXPECT_EQ(box.title, "エラー") << text.substr(0, 20);
    EXPECT_EQ(Message(box), "式が間違っています") << text.substr(0, 20);
    // The error gave its tokens back.
    Script(repeat("1+", 130000) + "1");
    // This needs 260001 of the 262144 tokens, so it would fail if the error before it had kept
    // more than about two thousand.
    EXPECT_EQ(EvalIntExpr(), 130001);
  }
}

TEST_F(LexerTest, StateDumpListsVariablesThatHoldSomething) {
  NumVariables[3] = -4;
  WriteStrVariable(12, Sjis("漢\"x"));
  std::string dump;
  WriteStateDump(dump);
  // The line feeds on both sides pin the whole line, so %3 cannot match inside another number.
  EXPECT_NE(dump.find("\n%3=-4\n"), std::string::npos) << dump;
  // The stored Shift-JIS text appears in the dump as UTF-8, and the quote inside it is not
  // escaped.
  EXPECT_NE(dump.find("\n$12=\"漢\"x\"\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("%4="), std::string::npos);
}

}  // namespace
}  // namespace velm
