// The text display seen from outside: the real binary, headless at 320x240
// with the installed font, shows story text in the text window, and ends
// with the display's error boxes.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {

constexpr int32_t kW = 320, kH = 240;

uint32_t At(const platform::WindowPicture& p, int32_t x, int32_t y) {
  return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
}

RunResult RunMain(const std::string& main, const std::string& events = "", const std::string& mode = ";mode320\n") {
  TempDir game;
  game.Write("0.txt", Sjis(mode + "*define\ngame\n*start\n" + main));
  RunOptions options;
  options.events = events;
  options.wallSeconds = 30;
  return RunVelm(game.path(), options);
}

// The last character is held for two seconds, so the screenshot shows the
// finished line while the display still waits.
TEST(TextScript, ALineOfTextInTheWindow) {
  TempDir out;
  const RunResult r = RunMain("あいう!s2000え\nend\n", "at 1500 shot " + (out / "shot.png") + "\nat 1600 quit\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[text] あいう!s2000え\n");
  platform::WindowPicture p;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(out / "shot.png", p, error)) << error;
  ASSERT_EQ(p.width, kW);
  ASSERT_EQ(p.height, kH);
  // Four cells from (21, 16), 26 pixels each; white text on a black screen.
  auto inked = [&](int32_t cell) {
    int n = 0;
    for (int32_t y = 16; y < 42; ++y) {
      for (int32_t x = 21 + 26 * cell; x < 47 + 26 * cell; ++x) n += At(p, x, y) == 0xFFFFFF;
    }
    return n;
  };
  for (int32_t cell = 0; cell < 4; ++cell) EXPECT_GT(inked(cell), 10) << "cell " << cell;
  EXPECT_EQ(inked(4), 0) << "nothing behind the line";
  EXPECT_EQ(At(p, 300, 200), 0u);
}

TEST(TextScript, WaitsAndPagesRunToTheEnd) {
  // A click for the click wait, one for the page wait.
  const RunResult r = RunMain("あ@い\\う\n{%10,5}え\nend\n", "at 1500 click 5 5\nat 2500 click 5 5\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[text] あ@い\\う\n[text] {%10,5}え\n");
}

TEST(TextScript, TheDisplaysErrorBoxes) {
  struct Case {
    const char* name;
    std::string main, title, text;
    std::string mode = ";mode320\n";
  };
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "あ\n";
  const Case cases[] = {
      {"a slash inside the line", "あ/い\n", "エラー", "表示文中の、/の次は改行文字でなければなりません。"},
      {"bad braces", "{あ}\n", "エラー", "表示文中の{}の指定が間違っています。"},
      // 16 lines fit on 640x480; on the small screen the eighth line falls off.
      {"a page that overflows", seventeen, "エラー", "文字が枠をはみ出してしまいました。", ""},
      {"a page below the screen", seventeen, "エラー！", "文字がウィンドウからはみ出ました"},
      {"a line wider than the screen", "ああああああああああああ\n", "エラー！", "文字がウィンドウからはみ出ました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunMain(c.main + "end\n", "", c.mode);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("[message box] " + c.title + "\n" + c.text + "\n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velm::test
