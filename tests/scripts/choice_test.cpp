// Choices seen from outside: the real binary, headless at 320x240 with the
// installed font, answers a choice of three by the pointer, the keyboard and
// after the wheel's backlog, and lights the item under the pointer.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {

constexpr uint32_t kOn = 0xFF0000, kOff = 0x00FF00;

// The items stand one under the other from (21, 16), lines of 28 pixels.
constexpr int32_t kItemX = 30;
constexpr int32_t ItemY(int32_t i) { return 16 + 28 * i + 12; }

RunResult RunChoice(const std::string& events, const std::string& before = "") {
  TempDir game;
  game.Write("0.txt", Sjis(";mode320\n*define\nselectcolor #ff0000,#00ff00\ngame\n*start\n" + before +
                           "select \"あか\",*a,\n  \"\",*none,\n  \"あお\",*b,\"きいろ\",*c\n"
                           "*none\nなし\\\nend\n*a\nあ\\\nend\n*b\nい\\\nend\n*c\nう\\\nend\n"));
  RunOptions options;
  options.events = events;
  options.wallSeconds = 30;
  return RunVelm(game.path(), options);
}

// The shown lines after the choice.
std::string Chosen(const RunResult& r) {
  const size_t at = r.out.rfind("[text] ");
  return at == std::string::npos ? std::string() : r.out.substr(at);
}

TEST(ChoiceScript, ThreeItemsAnsweredByPointerKeyboardAndAfterTheWheel) {
  struct Case {
    const char* name;
    std::string events;
    std::string chosen;
    std::string before = "";
  };
  const Case cases[] = {
      {"a click on the second line (the empty item is left out)",
       "at 1500 click " + std::to_string(kItemX) + " " + std::to_string(ItemY(1)) + "\nat 1700 click 5 5\n",
       "[text] い\\\n"},
      {"a click on the third", "at 1500 click 30 " + std::to_string(ItemY(2)) + "\nat 1700 click 5 5\n",
       "[text] う\\\n"},
      {"a click beside the items does nothing",
       "at 1500 click 300 " + std::to_string(ItemY(1)) + "\nat 1600 click 30 " + std::to_string(ItemY(0)) +
           "\nat 1800 click 5 5\n",
       "[text] あ\\\n"},
      // Down from nothing lit goes to the first item, again to the second;
      // Up from the first wraps to the last. The button goes down and up
      // where the pointer is.
      {"Down twice", "at 1500 move 300 200\nat 1550 keydown down\nat 1560 keyup down\nat 1750 keydown down\nat 1760 keyup down\nat 1950 ldown 0 0\nat 1960 lup 0 0\n"
       "at 2200 click 5 5\n", "[text] い\\\n"},
      {"Down, then Up wraps to the last", "at 1500 move 300 200\nat 1550 keydown down\nat 1560 keyup down\nat 1750 keydown up\nat 1760 keyup up\n"
       "at 1950 ldown 0 0\nat 1960 lup 0 0\nat 2200 click 5 5\n", "[text] う\\\n"},
      // A page in the log: the wheel opens the backlog, a right click closes
      // it, and the choice goes on.
      {"the wheel's backlog, then a click",
       "at 700 click 5 5\nat 1500 move 30 " + std::to_string(ItemY(0)) + "\nat 1600 wheel 1\nat 2000 rclick 5 5\n"
       "at 2500 click 30 " + std::to_string(ItemY(0)) + "\nat 2800 click 5 5\n",
       "[text] あ\\\n", "まえ\\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunChoice(c.events, c.before);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Chosen(r), c.chosen) << r.out;
    EXPECT_EQ(r.out.find("[lookback] view") != std::string::npos, !c.before.empty()) << r.out;
  }
}

uint32_t At(const platform::WindowPicture& p, int32_t x, int32_t y) {
  return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
}

// Pixels of one colour in an item's line.
int Inked(const platform::WindowPicture& p, int32_t item, uint32_t colour) {
  int n = 0;
  for (int32_t y = 16 + 28 * item; y < 16 + 28 * item + 28; ++y) {
    for (int32_t x = 21; x < 21 + 26 * 3; ++x) n += At(p, x, y) == colour;
  }
  return n;
}

TEST(ChoiceScript, TheItemUnderThePointerTakesTheOnColour) {
  TempDir out;
  const RunResult r =
      RunChoice("at 1500 move 30 " + std::to_string(ItemY(1)) + "\nat 1600 shot " + (out / "lit.png") +
                "\nat 1700 move 30 200\nat 1800 shot " + (out / "none.png") + "\nat 1900 quit\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  platform::WindowPicture lit, none;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(out / "lit.png", lit, error)) << error;
  ASSERT_TRUE(platform::ReadPng(out / "none.png", none, error)) << error;
  EXPECT_GT(Inked(lit, 1, kOn), 10);
  EXPECT_EQ(Inked(lit, 1, kOff), 0);
  for (int32_t item : {0, 2}) {
    EXPECT_GT(Inked(lit, item, kOff), 10) << item;
    EXPECT_EQ(Inked(lit, item, kOn), 0) << item;
  }
  // Below the last item nothing is lit.
  for (int32_t item : {0, 1, 2}) {
    EXPECT_EQ(Inked(none, item, kOn), 0) << item;
    EXPECT_GT(Inked(none, item, kOff), 10) << item;
  }
}

TEST(ChoiceScript, SelnumStoresSelgosubCallsAndMoreItemsThanAChoiceShowsAreRefused) {
  TempDir game;
  game.Write("0.txt", Sjis(";mode320\n*define\ngame\n*start\nselnum %5,\"x\",\"y\"\n"
                           "if %5==1 goto *one\nほか\\\nend\n*one\nいち\\\nend\n"));
  RunOptions options;
  options.events = "at 1500 click 30 " + std::to_string(ItemY(1)) + "\nat 1700 click 5 5\n";
  const RunResult r = RunVelm(game.path(), options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[text] いち\\\n");

  // selgosub returns behind itself.
  TempDir sub;
  sub.Write("0.txt", Sjis(";mode320\n*define\ngame\n*start\nselgosub \"x\",*one,\"y\",*two\nあと\\\nend\n"
                          "*one\nいち\\\nreturn\n*two\nに\\\nreturn\n"));
  options.events = "at 1500 click 30 " + std::to_string(ItemY(1)) + "\nat 1700 click 5 5\nat 1900 click 5 5\n";
  const RunResult called = RunVelm(sub.path(), options);
  ASSERT_EQ(called.exitCode, 0) << called.err;
  EXPECT_EQ(called.out, "[text] に\\\n[text] あと\\\n");

  std::string many = "select ";
  for (int i = 0; i < 47; ++i) many += std::string(i ? "," : "") + "\"あ\",*start";
  TempDir big;
  big.Write("0.txt", Sjis(";mode320\n*define\ngame\n*start\n" + many + "\n"));
  const RunResult refused = RunVelm(big.path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("[message box] エラー\n選択肢が多すぎます。一度に表示できる選択肢は46個までです。\n"),
            std::string::npos)
      << refused.err;
}

}  // namespace
}  // namespace velm::test
