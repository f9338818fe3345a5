// The variable, string and math commands run as script fragments in
// process: what each leaves in the variables, and every error it reports.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/variables.h"
#include "interpreter_fixture.h"
#include "platform/sjis.h"

namespace velm {
namespace {

using test::InterpreterTest;

// Fragments run in the define block, where both the define-only commands
// and the common ones are valid, up to the end of the script.
class VariableCommandsTest : public InterpreterTest {
 protected:
  void RunDefine(const std::string& lines) {
    Script("*define\n" + lines + "\n");
    Run("define", 1);
  }
  test::RecordedBox ErrorOf(const std::string& lines) {
    Script("*define\n" + lines + "\n");
    return RunToError("define", 1);
  }
  static std::string Str(int32_t number) { return platform::SjisToUtf8(StrVariables[number].view()); }
};

struct Case {
  const char* script;
  std::vector<std::pair<int32_t, int32_t>> numbers;
  std::vector<std::pair<int32_t, const char*>> texts;  // UTF-8
};

TEST_F(VariableCommandsTest, FragmentsLeaveTheirValues) {
  const Case cases[] = {
      // Assignment; each value of movK is stored before the next is read.
      {"mov3 %10, 5, %10 + 1, %11 * 2", {{10, 5}, {11, 6}, {12, 12}}, {}},
      {"mov10 %1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", {{1, 1}, {9, 9}, {10, 10}, {11, 0}}, {}},
      {"mov4 %4094, 1, 2, 3, 4", {{4094, 1}, {4095, 2}}, {}},  // the rest falls outside
      {"mov %3, 7 : mov %%3, 9", {{3, 7}, {7, 9}}, {}},
      // Statements met again read as they did the first time.
      {"mov %3, 7 : for %2 = 1 to 5 : add %1, %2 : add %%3, 2 : mov %4 , %2 : next", {{1, 15}, {7, 10}, {4, 5}}, {}},
      {"mov $2, \"ab\" + \"cd\" : mov $%1, $2 + \"!\"", {}, {{0, "abcd!"}, {2, "abcd"}}},
      // Limits: clamped commands apply every variable's limits at once;
      // atoi, len and cmp store without them.
      {"intlimit 1, 0, 255 : mov %1, 300", {{1, 255}}, {}},
      {"intlimit 1, 0, 255 : atoi %1, \"300\"", {{1, 300}}, {}},
      {"intlimit 1, 0, 255 : atoi %1, \"300\" : inc %2", {{1, 255}, {2, 1}}, {}},
      {"intlimit 5, 0, 10 : mov %5, -3", {{5, 0}}, {}},
      {"intlimit 1, 0, 100 : cos %1, 0", {{1, 100}}, {}},
      {"intlimit 1, 0, 100 : tan %1, 45", {{1, 100}}, {}},
      {"intlimit 1, 0, 1 : len %1, \"abcd\" : cmp %2, \"b\", \"a\"", {{1, 4}, {2, 1}}, {}},
      {"intlimit 1, 0, 1 : split \"7\", \",\", %1", {{1, 7}}, {}},
      // Arithmetic: truncation towards zero, the remainder with the sign of
      // the dividend, 32-bit wrapping, and the quotient that does not fit.
      {"mov %1, -7 : mov %2, -7 : div %1, 2 : mod %2, 2", {{1, -3}, {2, -1}}, {}},
      {"mov %1, 7 : mov %2, 7 : div %1, -2 : mod %2, -2", {{1, -3}, {2, 1}}, {}},
      {"mov %1, -2147483648 : mov %2, %1 : div %1, -1 : mod %2, -1", {{1, INT32_MIN}, {2, 0}}, {}},
      {"mov %1, 2147483647 : add %1, 1 : mov %2, %1 : sub %2, 1", {{1, INT32_MIN}, {2, INT32_MAX}}, {}},
      {"mov %1, 65536 : mul %1, 65536 : mov %2, -2147483648 : mul %2, -1", {{1, 0}, {2, INT32_MIN}}, {}},
      {"mov %1, 2147483647 : inc %1 : dec %2", {{1, INT32_MIN}, {2, -1}}, {}},
      // Degrees, 1000 times the value, half away from zero; the tangent
      // saturates where it leaves 32 bits.
      {"sin %1, 30 : cos %2, 90 : tan %3, 45 : sin %4, -30 : cos %5, 60",
       {{1, 500}, {2, 0}, {3, 1000}, {4, -500}, {5, 500}}, {}},
      {"sin %1, 45 : sin %2, 60 : sin %3, 90 : cos %4, 180 : tan %5, 60 : tan %6, -45 : sin %7, 1",
       {{1, 707}, {2, 866}, {3, 1000}, {4, -1000}, {5, 1732}, {6, -1000}, {7, 17}}, {}},
      {"tan %1, 90 : tan %2, -90 : tan %3, 89 : tan %4, 2147483647 : sin %5, -2147483648",
       {{1, INT32_MIN}, {2, INT32_MAX}, {3, 57290}}, {}},
      // Conversion.
      {"itoa $1, -305 : itoa2 $2, -305 : itoa2 $3, 0 : itoa $4, -2147483648",
       {}, {{1, "-305"}, {2, "－３０５"}, {3, "０"}, {4, "-2147483648"}}},
      {"atoi %1, \" \t-12x\" : atoi %2, \"abc\" : atoi %3, \"+7\" : atoi %4, \"- 3\" : atoi %5, \"\"",
       {{1, -12}, {2, 0}, {3, 7}, {4, 0}, {5, 0}}, {}},
      // An overlong number wraps as the same digits written as a literal do.
      {"atoi %1, \"4294967301\" : mov %2, 4294967301 : atoi %3, \"-99999999999999999999\"",
       {{1, 5}, {2, 5}, {3, -1661992959}}, {}},
      // Bytes: a two-byte character counts 2.
      {"len %1, \"ああ\" : len %2, \"\" : len %3, \"aあ\" + $9", {{1, 4}, {2, 0}, {3, 3}}, {}},
      {"mid $1, \"abcdef\", 2, 3 : mid $2, \"abcdef\", 6, 3 : mid $3, \"abcdef\", 7, 3 : mid $4, \"abcdef\", 2, 100",
       {}, {{1, "cde"}, {2, ""}, {3, ""}, {4, "cdef"}}},
      {"mid $1, \"abc\", 0, 0 : mid $2, \"abc\", -1, 2 : mid $3, \"abc\", 1, -2 : mid $4, \"abc\", 0, 2147483647",
       {}, {{1, ""}, {2, ""}, {3, ""}, {4, "abc"}}},
      {"cmp %1, \"a\", \"b\" : cmp %2, \"b\", \"a\" : cmp %3, \"a\", \"a\" : cmp %4, \"ab\", \"a\" : cmp %5, \"ア\", \"a\"",
       {{1, -1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}}, {}},
      // split: empty fields, fields past the end, numeric targets, and a
      // trail byte equal to the separator ("表" ends in "\").
      {"split \"a,b,,c\", \",\", $1, $2, $3, $4, $5", {}, {{1, "a"}, {2, "b"}, {3, ""}, {4, "c"}, {5, ""}}},
      {"split \"12x,-3, 4\", \",\", %1 , %2,%3, %4", {{1, 12}, {2, -3}, {3, 4}, {4, 0}}, {}},
      {"split \"表\\ソ\\b\", \"\\\", $1, $2, $3", {}, {{1, "表"}, {2, "ソ"}, {3, "b"}}},
      // A lone lead byte as the separator: lead bytes are never compared.
      {"mid $9, \"あ\", 0, 1 : split \"aあい\", $9, $1, $2", {}, {{1, "aあい"}, {2, ""}}},
      {"split \"a:b:c\", \":\", $1 : mov %1, 1", {{1, 1}}, {{1, "a"}}},
      {"mov $1, \"old\" : split \"\", \",\", $1, %1", {{1, 0}}, {{1, ""}}},
      // String append; a never-assigned variable is simply assigned.
      {"mov $1, \"ab\" : add $1, \"cd\" + \"e\" : add $2, \"x\"", {}, {{1, "abcde"}, {2, "x"}}},
      // Arrays: one element, one row of the last dimension.
      {"dim ?1[2][3] : movl ?1[1], 7, 8, 9, 10 : mov ?1[2][3], 5 : mov %1, ?1[1][0] : mov %2, ?1[1][3] : "
       "mov %3, ?1[2][3] : mov %4, ?1[0][3]",
       {{1, 7}, {2, 10}, {3, 5}, {4, 0}}, {}},
      {"dim ?4[2] : movl ?4, %9 + 1, 2, 3 : mov %1, ?4[0] + ?4[1] * 10 + ?4[2] * 100", {{1, 321}}, {}},
      // Aliases, named in any case, stored lower-cased.
      {"numalias FIVE, 5 : numalias six, five + 1 : mov %1, Six : stralias greet, \"hi\" + \"!\" : mov $1, GREET",
       {{1, 6}}, {{1, "hi!"}}},
      // Ranges that hold one value, and none.
      {"rnd2 %1, 3, 3 : rnd %2, 1 : rnd %3, 0 : rnd2 %4, 5, 4 : rnd2 %5, -2147483648, 2147483647 : rnd %6, -1",
       {{1, 3}, {2, 0}, {3, 0}, {4, 5}, {6, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    test::ResetInterpreterWorld();
    RunDefine(c.script);
    for (const auto& [number, value] : c.numbers) EXPECT_EQ(NumVariables[number], value) << "%" << number;
    for (const auto& [number, text] : c.texts) EXPECT_EQ(Str(number), text) << "$" << number;
  }
}

TEST_F(VariableCommandsTest, AppendedTextStaysWithinTheStringLimit) {
  // 2046 bytes, then a two-byte character that would end at byte 2048.
  RunDefine("mov $1, \"" + std::string(2046, 'a') + "\" : add $1, \"あb\" : mov $2, $1 : add $2, \"c\" : add $2, \"d\"");
  EXPECT_EQ(StrVariables[1].length(), 2046u) << "never half a character";
  EXPECT_EQ(StrVariables[2].length(), 2047u);
  EXPECT_EQ(StrVariables[2].view().back(), 'c');
  test::ResetInterpreterWorld();
  RunDefine("mov $1, \"" + std::string(2045, 'a') + "\" : add $1, \"bc\"");
  EXPECT_EQ(StrVariables[1].length(), 2047u);
  EXPECT_EQ(StrVariables[1].view().substr(2045), "bc");
}

TEST_F(VariableCommandsTest, RandomNumbersFollowTheGeneratorFromItsSeed) {
  // The generator's well-known first values from seed 1.
  SeedRandom(1);
  const int32_t first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (const int32_t v : first) EXPECT_EQ(NextRandom(), v);

  // The commands draw one value each, in script order.
  uint32_t state = 0xDEADBEEF;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return int32_t((state >> 16) & 0x7FFF);
  };
  SeedRandom(0xDEADBEEF);
  RunDefine("rnd %1, 32768 : rnd %2, 100 : rnd2 %3, -5, 5 : rnd %4, -7 : rnd %5, 70000 : rnd %6, 0 : rnd %7, 32768");
  EXPECT_EQ(NumVariables[1], next());
  EXPECT_EQ(NumVariables[2], next() % 100);
  EXPECT_EQ(NumVariables[3], -5 + next() % 11);
  EXPECT_EQ(NumVariables[4], next() % 7) << "the remainder keeps the generator value's sign";
  EXPECT_EQ(NumVariables[5], next()) << "a range above 32768 is not fully covered";
  next();  // rnd 0 draws too
  EXPECT_EQ(NumVariables[7], next());

  // Every value of a small range comes up, and nothing outside it: a value
  // outside ?1's bounds would be a range error.
  test::ResetInterpreterWorld();
  SeedRandom(7);
  RunDefine("dim ?1[9] : for %2 = 1 to 300 : rnd2 %1, 3, 5 : mov ?1[%1], ?1[%1] + 1 : next");
  const ArrayVar* counts = FindArray(1);
  ASSERT_NE(counts, nullptr);
  for (int32_t v = 3; v <= 5; ++v) EXPECT_GT(counts->elements[size_t(v)], 50) << v;
  EXPECT_EQ(counts->elements[3] + counts->elements[4] + counts->elements[5], 300);
}

TEST_F(VariableCommandsTest, EveryMisuseIsItsOwnFatalError) {
  const char* const syntax = "構文エラー";
  const char* const error = "エラー";
  const char* const zero = "０除算エラー";
  struct ErrorCase {
    const char* script;
    const char* title;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"mov 1, 2", syntax, "movの第一引数は数字／文字変数／配列です。"},
      {"mov3 $1, 1, 2, 3", syntax, "mov3の第一引数は数字変数です。"},
      {"mov7 1, 1, 2, 3, 4, 5, 6, 7", syntax, "mov7の第一引数は数字変数です。"},
      {"mov10 ?1, 1", syntax, "mov10の第一引数は数字変数です。"},
      {"mov3 %1, 1, 2", syntax, "コンマが必要なところにコンマが有りません。"},
      {"movl %1, 1", error, "movlの第一引数は?数字です。"},
      {"add ?1[0], 1", syntax, "addの第一引数は数字／文字変数です。"},
      {"sub $1, 1", syntax, "subの第一引数は数字変数です。"},
      {"mul $1, 1", syntax, "mulの第一引数は数字変数です。"},
      {"div $1, 1", syntax, "divの第一引数は数字変数です。"},
      {"mod $1, 1", syntax, "modの第一引数は数字変数です。"},
      {"inc $1", syntax, "incの引数は数字変数です。"},
      {"dec 1", syntax, "decの引数は数字変数です。"},
      {"mov %1, 5 : div %1, %2", zero, "０で除算しました。"},
      {"mov %1, 5 : mod %1, 3 - 3", zero, "０で剰余演算しました。"},
      {"rnd $1, 5", syntax, "rndの第一引数は数字変数です。"},
      {"rnd2 $1, 1, 5", syntax, "rnd2の第一引数は数字変数です。"},
      {"sin $1, 5", syntax, "sinの第一引数は数字変数です。"},
      {"cos $1, 5", syntax, "cosの第一引数は数字変数です。"},
      {"tan $1, 5", syntax, "tanの第一引数は数字変数です。"},
      {"itoa %1, 5", syntax, "itoaの第一引数は文字変数です。"},
      {"itoa2 %1, 5", syntax, "itoaの第一引数は文字変数です。"},
      {"atoi $1, \"5\"", syntax, "atoiの第一引数は数字変数です。"},
      {"len $1, \"5\"", syntax, "lenの第一引数は数字変数です。"},
      {"cmp $1, \"a\", \"b\"", syntax, "cmpの第一引数は数字変数です。"},
      {"mid %1, \"abc\", 0, 1", syntax, "midの第一引数は文字変数です。"},
      {"split \"a,b\", \"\", $1", error, "splitの分割文字は一文字です"},
      {"split \"a,b\", \",;\", $1", error, "splitの分割文字は一文字です"},
      {"split \"aあb\", \"あ\", $1", error, "splitの分割文字は一文字です"},
      {"split \"a,b\", \",\", $1, ?1[0]", error, "splitに指定できるのは数字変数か文字変数です（配列は現在のところ不可）"},
      {"dim %1[2]", error, "Dim文の第一引数は~数字です。"},
      {"dim ?1[2] : dim ?1[3]", error, "配列変数の二重宣言です。"},
      {"dim ?1[2][3] : movl ?1, 1, 2, 3, 4", error, "配列の添字指定が間違っています。"},
      {"dim ?1[2][3] : movl ?1[3], 1, 2, 3, 4", error, "配列の添字が宣言された範囲を超えています（第1次元 最大値2 指定値3）"},
      {"dim ?1[2][3] : movl ?1[1], 1, 2, 3", syntax, "コンマが必要なところにコンマが有りません。"},
      {"dim ?1 : movl ?1, 1", error, "配列の添字指定が間違っています。"},
      {"movl ?2[0], 1", error, "配列の添字指定が間違っています。"},
      {"mov ?2[0], 1", error, "配列の添字指定が間違っています。"},
      {"numalias Foo, 1 : numalias foo, 2", error, "数字エイリアスfooが二重定義されています。"},
      {"stralias bar, \"x\" : stralias BAR, \"y\"", error, "文字列エイリアスbarが二重定義されています。"},
      // An alias of no name would stand for every term that is no word.
      {"numalias , 1", error, "数字エイリアスの名前がありません。"},
      {"stralias 5, \"x\"", error, "文字列エイリアスの名前がありません。"},
      {"numalias self, self", syntax, "数字がくるべきところに数字がありません。"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    test::ResetInterpreterWorld();
    const test::RecordedBox box = ErrorOf(c.script);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
  }
}

TEST_F(VariableCommandsTest, FullAliasTablesRefuseOneMore) {
  for (int32_t i = 0; i < kMaxAliases; ++i) {
    const std::string name = "a" + std::to_string(i);
    ASSERT_TRUE(AddNumAlias(name, i));
    ASSERT_TRUE(AddStrAlias(name, name));
  }
  test::RecordedBox box = ErrorOf("numalias fresh, 1");
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(test::Message(box), "数字エイリアスが多すぎます。");
  box = ErrorOf("stralias fresh, \"x\"");
  EXPECT_EQ(test::Message(box), "文字列エイリアスが多すぎます。");
}

}  // namespace
}  // namespace velm
