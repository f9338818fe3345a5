// The demo game of the README, played headless to its end by a player who
// clicks now and then.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

TEST(Demo, PlaysToItsEndWithClicks) {
  RunOptions options;
  // A click every 1.5 s: each passes one click or page wait; those that come
  // while a line is still being written only hurry it. The place is on the
  // title's start button and on the story's first text button.
  for (int ms = 3000; ms <= 66000; ms += 1500) options.events += "at " + std::to_string(ms) + " click 100 340\n";
  options.maxVirtualMs = 90000;
  TempDir out;
  options.args = {"--sound-log", out / "sound.log"};
  // A copy: the demo saves, and the source tree keeps no save files.
  TempDir demo;
  CopyTree(std::string(VELM_SOURCE_DIR) + "/examples/demo", demo.path());
  const RunResult r = RunVelm(demo.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("[text] 村のおばあさんは、六かける七が４２だと知っていました。\\\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[text] 「こんばんは」と声をかけると、おばあさんはにっこりしました。\\\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[text] おしまい。\\\n"), std::string::npos) << r.out;
  // The page saved in slot 1 is shown a second time after the load.
  const std::string kept = "[text] 「ありがとう」と言って、わたしは家へ帰りました。\\\n";
  const size_t first = r.out.find(kept);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kept, first + 1), std::string::npos) << r.out;
  EXPECT_TRUE(demo.Exists("save1.dat"));
  // The tune plays from the start and the old woman's voice is heard, with
  // the music lowered under it to half its loudness.
  const std::string log = out.Read("sound.log");
  EXPECT_NE(log.find(" music play loop bgm.wav\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" channel 0 play voice\\greeting.wav\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" stream music volume -1250\n"), std::string::npos) << log;
}

// Past the title, without a player the game waits at its first click wait
// and ends only when the window is closed.
TEST(Demo, WaitsForThePlayer) {
  RunOptions options;
  options.events = "at 3000 click 100 340\nat 20000 close\n";
  TempDir demo;
  CopyTree(std::string(VELM_SOURCE_DIR) + "/examples/demo", demo.path());
  const RunResult r = RunVelm(demo.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[text] ようこそ。velmのデモです。クリックかEnterキーで読み進めます。\\\n");
  EXPECT_EQ(r.err, BoxText("終了確認", "終了しますか？", "Yes"));
}

// The right-click menu saves the first page in slot 1; two pages on, the
// menu loads it and the page is read again.
TEST(Demo, TheRightClickMenuSavesAndLoads) {
  RunOptions options;
  // The menu's four items stand from y 184, the nine slots from y 156, and
  // the yes of the question at (240, 280).
  const char* const lines[] = {"rclick 5 5", "click 300 198", "click 300 170", "click 240 280", "click 5 5",
                               "click 5 5",  "click 5 5",     "click 5 5",     "rclick 5 5",    "click 300 226",
                               "click 300 170", "click 240 280"};
  options.events = "at 3000 click 100 340\n";
  int ms = 10000;
  for (const char* line : lines) {
    options.events += "at " + std::to_string(ms) + " " + line + "\n";
    ms += 1000;
  }
  options.events += "at " + std::to_string(ms + 3000) + " close\n";
  options.maxVirtualMs = 40000;
  TempDir demo;
  CopyTree(std::string(VELM_SOURCE_DIR) + "/examples/demo", demo.path());
  const RunResult r = RunVelm(demo.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(demo.Exists("save1.dat"));
  const std::string first = "[text] ようこそ。velmのデモです。クリックかEnterキーで読み進めます。\\\n";
  const size_t at = r.out.find(first);
  ASSERT_NE(at, std::string::npos) << r.out;
  const size_t second = r.out.find("[text] むかしむかし", at);
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(first, second), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velm::test
