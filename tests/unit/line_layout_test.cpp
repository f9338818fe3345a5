// The line-break look-ahead on its own: what a look collects of the rest of
// a line, how many characters the rules keep with the next one, and the
// break test. The text display's use of it is in text_display_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "text/line_layout.h"

namespace velm {
namespace {

std::string S(const std::string& utf8) { return test::Sjis(utf8); }

const std::string kNoLineStart = S("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』");
const std::string kNoLineEnd = S("（［｛「『");

// The characters a look collected, base characters in brackets.
std::string Collected(const LookaheadBuffer& b) {
  std::string sjis;
  for (int32_t k = 0; k < b.count; ++k) {
    if (b.base[k]) sjis += '[';
    sjis += b.Char(k);
    if (b.base[k]) sjis += ']';
  }
  return sjis;
}

TEST(LineLayoutTest, WhatALookCollectsAndKeeps) {
  struct Case {
    const char* name;
    std::string rest;  // the bytes behind the drawn cell
    std::string collected;
    int32_t kept;
    bool waitFollows = false;
  };
  const Case cases[] = {
      {"nothing behind the cell", "", "", 0},
      {"two plain characters", S("あい"), S("あい"), 0},
      {"a character that may not begin a line keeps the one before it", S("あ。"), S("あ。"), 1},
      {"one that may not end a line keeps the one after it", S("（あ"), S("（あ"), 1},
      {"a chain", S("あ。」い"), S("あ。」い"), 2},
      {"the rules begin at the next character", S("」（あ"), S("」（あ"), 0},
      {"markup and single bytes are passed over", S("#ff0000!w10あ ab{%1,2}。"), S("あ。"), 1},
      {"a ruby base is kept whole and its reading left out", S("(漢字/かんじ)だ"), S("[漢][字]だ"), 2},
      {"a reading is not looked at for the rules", S("あ(字/。)い"), S("あ[字]い"), 0},
      {"a wait before any character", S("_@あ"), S("あ"), 0, true},
      {"a timed wait and a page wait", S("!w10\\あ。"), S("あ。"), 1, true},
      {"a wait behind a character", S("あ@。"), S("あ。"), 1, false},
      {"a lone lead byte at the end makes no character", S("あ") + "\x82", S("あ"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the line's bytes, no NUL behind them: a look past the end
    // shows under the sanitizers.
    const std::vector<char> bytes(c.rest.begin(), c.rest.end());
    LookaheadBuffer b;
    FillLookahead(std::string_view(bytes.data(), bytes.size()), b);
    EXPECT_EQ(Collected(b), c.collected);
    EXPECT_EQ(b.waitFollows, c.waitFollows);
    EXPECT_EQ(KeptWithNext(b, kNoLineStart, kNoLineEnd, false), c.kept);
    EXPECT_EQ(KeptWithNext(b, kNoLineStart, kNoLineEnd, true), 0) << "the rules off";
  }
}

TEST(LineLayoutTest, ALookReachesOneHundredAndTwentyEightSteps) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += S("。");
  LookaheadBuffer b;
  FillLookahead(many, b);
  EXPECT_EQ(b.count, 128);
  EXPECT_EQ(KeptWithNext(b, kNoLineStart, kNoLineEnd, false), 127);
  // Single bytes are steps too: 128 of them hide what follows.
  FillLookahead(std::string(128, 'a') + S("。"), b);
  EXPECT_EQ(b.count, 0);
  FillLookahead(std::string(127, 'a') + S("。"), b);
  EXPECT_EQ(b.count, 1);
  // A NUL ends the line.
  FillLookahead(std::string_view("\x82\xa0\0\x82\xa0", 5), b);
  EXPECT_EQ(b.count, 1);
}

// The lists are read two bytes at a time from their start, so a pair that
// straddles two entries is no entry; a base is kept whole even when the
// list of characters that may not end a line is empty.
TEST(LineLayoutTest, ListsAndBasesWithRulesOfTheScript) {
  const std::string list = S("あい");
  EXPECT_TRUE(InCharList(list, S("い")));
  EXPECT_FALSE(InCharList(list, std::string(list, 1, 2)));
  EXPECT_FALSE(InCharList(list + "\x82", std::string_view("\x82\0", 2))) << "an odd last byte is no entry";
  EXPECT_FALSE(InCharList(list, "a")) << "a single byte is no two-byte character";

  LookaheadBuffer b;
  FillLookahead(S("(漢字/かんじ)だ"), b);
  EXPECT_EQ(KeptWithNext(b, "", "", false), 2);
  // A rule list of the script's own.
  FillLookahead(S("あいう"), b);
  EXPECT_EQ(KeptWithNext(b, S("い"), "", false), 1);
  EXPECT_EQ(KeptWithNext(b, S("い"), S("い"), false), 2);
  EXPECT_EQ(KeptWithNext(b, S("う"), "", false), 0) << "the rule looks one character past the next";
}

TEST(LineLayoutTest, TheBreakTest) {
  struct Case {
    const char* name;
    int64_t pen;
    int32_t kept;
    bool breaks;
  };
  // Cells of 20 from 10, ten to a line: the last cell is at 190.
  const Case cases[] = {
      {"the next character fits the last cell", 190, 0, false},
      {"past the last cell", 210, 0, true},
      {"one kept with it does not fit", 190, 1, true},
      {"kept ones that fit", 130, 3, false},
      {"a run that fills a whole new line is still kept", 30, 9, true},
      {"a run longer than a new line breaks by the width alone", 30, 10, false},
      {"and still breaks at the width", 210, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BreaksBefore(c.pen, 20, c.kept, 190, 10), c.breaks);
  }
  // Coordinates far beyond 32 bits do not wrap around.
  EXPECT_TRUE(BreaksBefore(int64_t(INT32_MAX) * 4, INT32_MAX, 127, INT32_MAX, INT32_MAX));
  EXPECT_FALSE(BreaksBefore(0, 20, 5, 190, 0)) << "no room at all: the width alone";
}

}  // namespace
}  // namespace velm
