// Saved games seen from outside: a game saved by one run of the program is
// loaded by the next, and by the same run after `definereset`, into the
// page it was saved on with the variables of that moment.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

RunResult RunGame(const TempDir& game, const std::string& events) {
  RunOptions options;
  options.events = events;
  options.maxVirtualMs = 60000;
  return RunVelm(game.path(), options);
}

// A load goes on at the line and statement of its checkpoint, in whatever
// script is there: the scripts below keep their pages on the same lines.
TEST(SaveScript, AGameSavedByOneRunIsLoadedByTheNext) {
  TempDir game;
  // First run: the checkpoint is taken before line 5, with %1 = 7.
  game.Write("0.txt", Sjis("*define\ngame\n*start\nmov %1, 7\nsavegame 3\n`first run\\\nend\n"));
  RunResult first = RunGame(game, "at 5000 click 10 10\n");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(game.Exists("save3.dat"));
  // Second run: it loads at once and goes on at line 5 with the saved %1.
  game.Write("0.txt", Sjis("*define\ngame\n*start\nloadgame 3\n`page %1\\\nend\n"));
  RunResult second = RunGame(game, "at 5000 click 10 10\n");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("page ７"), std::string::npos) << second.out;
}

TEST(SaveScript, AGameSavedBeforeDefineresetIsLoadedAfterIt) {
  TempDir game;
  // %250 is global: gloval.sav carries it across the definereset, and the
  // load does not bring it back.
  game.Write("0.txt", Sjis("*define\nglobalon\ngame\n*start\n"
                           "if %250 == 1 goto *again\n"
                           "mov %1, 7\n"
                           "savegame 2\n"
                           "`page %1\\\n"
                           "if %250 == 2 end\n"
                           "mov %250, 1\n"
                           "definereset\n"
                           "*again\n"
                           "mov %250, 2\n"
                           "mov %1, 0\n"
                           "loadgame 2\n"
                           "`not reached\\\n"
                           "end\n"));
  RunResult r = RunGame(game, "at 3000 click 10 10\nat 6000 click 10 10\nat 9000 click 10 10\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
  // The page is shown before the reset and again from the save after it.
  const size_t first = r.out.find("page ７");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("page ７", first + 1), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velm::test
