// The window menu and the player's keys through the real binary: the event
// script chooses items while a page is being written.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

// Counts its resets in a global variable and writes pages for ever.
const char kPagesForEver[] =
    ";mode320\n*define\ngame\n*start\ninc %300\n*page\n回%300\\\ngoto *page\n";

RunResult RunGame(const char* script, const std::string& events) {
  TempDir game;
  return RunScriptWithEvents(game, script, events);
}

RunResult RunPages(const std::string& events) { return RunGame(kPagesForEver, events); }

const std::string kConfirmedExit = BoxText("終了確認", "終了しますか？", "Yes");

TEST(MainWindow, TheVersionItemShowsBothLines) {
  RunResult r = RunPages("menu 40005\nat 800 close\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, BoxText("バージョン情報", "Velmorant Version 2.82\nvelm for Linux") + kConfirmedExit);
}

TEST(MainWindow, ResetFromTheMenuRestartsAtStartOnlyWhenConfirmed) {
  RunResult r = RunPages("answer no\nmenu 40028\nat 800 answer yes\nmenu 40028\nat 1100 close\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, BoxText("リセット確認", "リセットしますか？", "No") +
                       BoxText("リセット確認", "リセットしますか？", "Yes") + kConfirmedExit);
  // One reset, by the Yes.
  EXPECT_NE(r.out.find("[text] 回１\\"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[text] 回２\\"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("回３"), std::string::npos) << r.out;
}

TEST(MainWindow, TheEndItemAsksAsTheCloseBoxDoes) {
  RunResult r = RunPages("answer no\nmenu 40001\nat 800 menu 40001\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, BoxText("終了確認", "終了しますか？", "No") + kConfirmedExit);
}

TEST(MainWindow, AltEnterTogglesFullScreenWhileTheGameGoesOn) {
  TempDir out;
  // The game's first wait comes after the run's 500 ms start.
  RunResult r = RunPages("key alt+return\nat 800 move 10 100\nat 900 shot " + (out / "full.png") +
                         "\nkey alt+return\nat 1200 shot " + (out / "window.png") + "\nat 1300 close\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, kConfirmedExit);
  // The script's screen keeps its size in both modes (the pointer below the
  // top 20 pixels took the bar away in full screen).
  for (const char* name : {"full.png", "window.png"}) {
    const std::string png = out.Read(name);
    ASSERT_GT(png.size(), 24u) << name;
    const auto be32 = [&](size_t at) {
      return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
             (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 320u) << name;
    EXPECT_EQ(be32(20), 240u) << name;
  }
}

// A click ends the run with `definereset`; the next run writes pages again.
const char kRestartOnClick[] =
    ";mode320\n*define\ngame\n*start\ntrap *again\n*page\n回\\\ngoto *page\n*again\ndefinereset\n";

RunResult RunRestart(const std::string& events) { return RunGame(kRestartOnClick, events); }

std::string Golden(const char* name) { return ReadFile(std::string(VELM_SOURCE_DIR) + "/tests/unit/golden/" + name); }

// The window menu of a run: the harness shows it the IPA fonts only, whose
// fixed-pitch faces come 5th and 7th in their enumeration (each face is
// followed by its "@" form; the proportional ones come first).
std::string RunMenu() {
  std::string menu = Golden("idr_menu.txt");
  const std::string defaultFont = "  [x] デフォルト (40004)\n";
  const size_t at = menu.find(defaultFont);
  if (at != std::string::npos) menu.insert(at, "  [ ] IPAゴシック (50004)\n  [ ] IPA明朝 (50006)\n");
  return menu;
}

TEST(MainWindow, AfterDefineResetTheWindowShowsTheSameMenu) {
  TempDir out;
  RunResult r = RunRestart("at 800 menudump " + (out / "before.txt") + "\nat 900 click 10 100\nat 2000 menudump " +
                           (out / "after.txt") + "\nat 2100 close\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, kConfirmedExit);
  EXPECT_EQ(out.Read("before.txt"), RunMenu());
  EXPECT_EQ(out.Read("after.txt"), RunMenu());
}

TEST(MainWindow, InFullScreenTheNextRunLeavesTheBarHidden) {
  TempDir out;
  RunResult r = RunRestart("at 800 menu 40002\nat 900 click 10 100\nat 2000 menudump " + (out / "full.txt") +
                           "\nat 2100 menu 40003\nat 2200 menudump " + (out / "window.txt") + "\nat 2300 close\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(out.Read("full.txt"), "no menu\n");
  EXPECT_EQ(out.Read("window.txt"), RunMenu());
}

}  // namespace
}  // namespace velm::test
