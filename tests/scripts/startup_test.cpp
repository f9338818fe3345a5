// Start-up, script loading and the fatal error box, seen from outside: the
// real binary, headless, on small game folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <random>

#include "harness.h"
#include "platform/instance_lock.h"

namespace velm::test {
namespace {

// A run whose script ends without `end`: the end-of-file box is the first
// place where the engine stops, and the event script dumps its state there.
struct DumpRun {
  // The exit code and output of the run, beside the text its dump event wrote.
  RunResult result;
  std::string dump;
};

// Looked for as a part of standard error, so text before or after it does not matter.
const std::string kEndOfFileBox = "[message box] スクリプトエラー\nファイルの終端に達しました。\n";

DumpRun RunAndDump(const TempDir& game, RunOptions options = {}) {
  TempDir out;
  // Replaces any events the caller put in options; the other options are kept. The dump goes to a
  // folder of its own, which is removed on return, so it is read into the result first.
  options.events = "at 0 dump " + (out / "dump.txt") + "\n";
  DumpRun run;
  run.result = RunVelm(game.path(), options);
  run.dump = out.Read("dump.txt");
  return run;
}

// Exit code 1 alone would fit any fatal error; the box text shows that the script was read through
// to its end.
bool EndedAtTheEndOfTheScript(const RunResult& r) {
  return r.exitCode == 1 && r.err.find(kEndOfFileBox) != std::string::npos;
}

TEST(Startup, ThePlainGameRunsToTheEndOfItsScript) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n*start\n");
  DumpRun run = RunAndDump(game);
  EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << run.result.err;
  EXPECT_NE(run.dump.find("screen=640x480\n"), std::string::npos) << run.dump;
  EXPECT_NE(run.dump.find("labelCount=2\n"), std::string::npos);
}

// Display text paces itself through the pumps, so the close arrives while
// the page is written; No keeps the game running, Yes ends it.
TEST(Startup, ThePlainGameClosesWhenAskedAndConfirmed) {
  TempDir game, tmp;
  game.Write("0.txt", Sjis("*define\ngame\n*start\nあいうえお\\\ngoto *start\n"));
  RunOptions options;
  options.tmpDir = tmp.path();
  // Skip mode (the window menu's skip) passes the page waits.
  options.events = "answer no\nclose\nanswer yes\nmenu 40006\nat 700 close\n";
  RunResult r = RunVelm(game.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Standard error must hold these two boxes, in this order, and nothing else. Each answer line is
  // given before the close that asks for it.
  EXPECT_EQ(r.err, BoxText("終了確認", "終了しますか？", "No") + BoxText("終了確認", "終了しますか？", "Yes"));
  // The game went on after No.
  EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
  // The private temporary folder is gone with the process.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Startup, HeaderResizesTheWindowAndMovesTheGlobals) {
  TempDir game;
  // Both settings stand in the comment on the first line: the mode changes the screen from the
  // 640x480 of a plain game, the value sets the first global variable.
  game.Write("0.txt", ";mode800,value500\n*define\ngame\n*start\n");
  DumpRun run = RunAndDump(game);
  EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << run.result.err;
  EXPECT_NE(run.dump.find("screen=800x600\n"), std::string::npos) << run.dump;
  EXPECT_NE(run.dump.find("firstGlobalVariable=500\n"), std::string::npos) << run.dump;
}

TEST(Startup, NoScriptIsAMissingDefineLabel) {
  TempDir game;
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, BoxText("ラベルエラー", "ラベル*defineは存在しません\n\n00.txt line:1\n"));
}

TEST(Startup, MissingStartLabelIsFatalAtTheFirstReset) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n");
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  // *define is there, so the run gets past the check of the test above and fails on the next label
  // it needs.
  EXPECT_NE(r.err.find("[message box] ラベルエラー\nラベル*startは存在しません\n"), std::string::npos) << r.err;
}

TEST(Startup, DuplicateLabelInAMiddleFileNamesThatFile) {
  TempDir game;
  game.Write("0.txt", "*define\n*start\n");
  game.Write("5.txt", "; five\nabc\n*Start\n");
  game.Write("9.txt", "*later\n");
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  // *Start clashes with *start because labels ignore case, and the message gives the name in small
  // letters while the excerpt keeps the script's spelling. The line is counted within 5.txt: the
  // label is its third line, though the fifth of all the scripts together.
  EXPECT_EQ(r.err, BoxText("エラー", "ラベル*startの多重定義です。\n\n5.txt line:3\n\n|; five\n|abc\n>*Start"));
}

TEST(Startup, ScrambledScriptErrorNamesTheLastFileSlot) {
  TempDir game;
  TempDir src;
  std::string text;
  for (int i = 0; i < 60; ++i) text += "; comment\n";
  text += "*define\n*define\n";
  src.Write("plain.txt", text);
  std::string cmd = std::string(VELM_SCRAMBLE_TOOL) + " 0x84 " + (src / "plain.txt") + " " + (game / "velmsrc.dat");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  // 60 lines of 10 bytes; the index reaches slot 99 inside the tenth line.
  EXPECT_NE(r.err.find("ラベル*defineの多重定義です。\n\n099.txt line:53\n"), std::string::npos) << r.err;
}

TEST(Startup, ConfigTxtTurnsTheCdFadeOff) {
  struct Case {
    const char* name;
    std::string config;
    bool fadeOff;
  };
  // The word counts only at the start of a line or of a 255-byte piece of a long one, and text may
  // follow it. After 255 x's it opens the second piece; after 254 its c still belongs to the
  // first, and the second begins with "dfadeoff".
  const Case cases[] = {
      {"third line", "first\nsecond\ncdfadeoff\n", true},
      {"crlf and more text", "x\r\ncdfadeoff please\r\n", true},
      {"indented", "  cdfadeoff\n", false},
      {"piece of a long line", std::string(255, 'x') + "cdfadeoff\n", true},
      {"not at a piece start", std::string(254, 'x') + "cdfadeoff\n", false},
      {"cut short", "cdfadeof\n", false},
  };
  for (const Case& c : cases) {
    TempDir game;
    game.Write("0.txt", "*define\ngame\n*start\n");
    game.Write("config.txt", c.config);
    DumpRun run = RunAndDump(game);
    EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << c.name << run.result.err;
    // Looking for the 0 as well as the 1 keeps a dump that lacks the entry from passing as "not
    // disabled".
    EXPECT_NE(run.dump.find(c.fadeOff ? "cdFadeDisabled=1\n" : "cdFadeDisabled=0\n"), std::string::npos)
        << c.name;
  }
}

TEST(Startup, DebugMarkerFileTurnsDebugModeOn) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n*start\n");
  // Empty, so the file's presence is enough.
  game.Write("TRACE.582", "");
  DumpRun run = RunAndDump(game);
  EXPECT_NE(run.dump.find("debugMode=1\n"), std::string::npos) << run.dump;
}

TEST(Startup, SecondInstanceIsRefused) {
  TempDir game, runtime;
  game.Write("0.txt", "*define\ngame\n*start\n");
  // This process holds the lock, as a first instance would.
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // The lock is taken under the folder just set in the environment, and the run gets the same
  // folder through runtimeDir. With two different folders, or another lock name, the two would not
  // meet and the second start would not be refused.
  ASSERT_TRUE(platform::AcquireInstanceLock("MutexDesu2"));
  RunOptions options;
  options.runtimeDir = runtime.path();
  RunResult r = RunVelm(game.path(), options);
  platform::ReleaseInstanceLock();
  // Headless, a run refused is a failure: a test or timing run measured nothing.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, BoxText("起動エラー", "同時に二つ実行しないでください"));
  // Released: the next start runs.
  DumpRun run = RunAndDump(game, options);
  EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << run.result.err;
}

TEST(Startup, DisplaysOfTooFewColoursAreRefused) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n*start\n");
  for (int bits : {1, 4, 8}) {
    RunOptions options;
    options.args = {"--display-bpp", std::to_string(bits)};
    RunResult r = RunVelm(game.path(), options);
    // Unlike the refused second instance, this refusal ends with exit code 0, so the box is what
    // shows that the game did not run.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, BoxText("起動エラー", "このプログラムの実行にはハイカラー以上の環境が必要です。")) << bits;
  }
  RunOptions options;
  options.args = {"--display-bpp", "16"};
  EXPECT_TRUE(EndedAtTheEndOfTheScript(RunAndDump(game, options).result));
}

TEST(Startup, FileNamesAreFoundWhateverTheirCase) {
  TempDir game;
  // The file name, the labels and the command are all in another case than usual; the count of two
  // labels shows that both were recognised.
  game.Write("0.TXT", "*DEFINE\nGAME\n*Start\n");
  DumpRun run = RunAndDump(game);
  EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << run.result.err;
  EXPECT_NE(run.dump.find("labelCount=2\n"), std::string::npos);
}

TEST(Startup, VirtualTimeBoundEndsARunThatNeverEnds) {
  // The script restarts itself without end. Virtual time moves on only because of that sleep, and
  // so the bound is reached.
  TempDir game;
  // Every run of the game sleeps before its first statement.
  game.Write("0.txt", "*define\ngame\n*start\ndefinereset\n");
  RunOptions options;
  options.maxVirtualMs = 3000;
  RunResult r = RunVelm(game.path(), options);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("virtual time limit of 3000 ms exceeded"), std::string::npos) << r.err;
}

TEST(BadInput, OverlongLabelLine) {
  TempDir game;
  // The label has 300 characters and the message quotes 255 of them. The newline expected right
  // after the last q makes a longer quotation fail.
  game.Write("0.txt", "*define\n*" + std::string(300, 'q') + "\n");
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[message box] 命令エラー\n長すぎるトークンです:" + std::string(255, 'q') + "\n"),
            std::string::npos);
}

TEST(BadInput, BinaryBytesNeverCrash) {
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 8; ++round) {
    TempDir game;
    std::string bytes(20000, '\0');
    for (char& c : bytes) c = char(rng());
    // Sprinkle line starts and label marks so the label walk has work.
    for (size_t i = 0; i < bytes.size(); i += 97) bytes[i] = (round % 2) ? '\n' : '*';
    // Rounds 0 to 3 write a plain script and 4 to 7 the other script file name. Even rounds
    // sprinkle label marks and odd ones newlines, so each name meets both.
    game.Write(round < 4 ? "0.txt" : "velmsrc.zat", bytes);
    TempDir out;
    RunOptions options;
    options.maxVirtualMs = 5000;
    options.events = "close\n";
    RunResult r = RunVelm(game.path(), options);
    // A crash would show as a signal. The exit code must be 0 or 1, so a run stopped by the
    // virtual-time bound, with code 3, fails too.
    EXPECT_EQ(r.signal, 0) << round;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << round << " exit " << r.exitCode << r.err;
    if (r.exitCode == 1) {
      EXPECT_NE(r.err.find("[message box] "), std::string::npos);
    }
  }
}

TEST(BadInput, FiftyMegabyteScript) {
  TempDir game;
  std::string line = "mov %1,1 ; a line of a large script, padded to be long enough......\n";
  std::string text;
  text.reserve(50u << 20);
  while (text.size() < (50u << 20)) text += line;
  // The labels come after all the padding, so the engine has to go through the whole text to find
  // them.
  text += "*define\ngame\n*start\n";
  game.Write("0.txt", text);
  DumpRun run = RunAndDump(game);
  EXPECT_TRUE(EndedAtTheEndOfTheScript(run.result)) << run.result.err;
  EXPECT_NE(run.dump.find("labelCount=2\n"), std::string::npos);
}

TEST(BadInput, EmptyAndUnreadableScripts) {
  TempDir game;
  game.Write("velmsrc.dat", "");
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ラベル*defineは存在しません"), std::string::npos);
  // Permissions do not stop root, so the second half would find *define and fail there. It uses a
  // folder of its own, away from the empty script of the first half.
  if (::geteuid() != 0) {  // root reads anything
    TempDir game2;
    game2.Write("velmsrc.zat", "*define\n");
    ::chmod((game2 / "velmsrc.zat").c_str(), 0);
    RunResult r2 = RunVelm(game2.path());
    EXPECT_EQ(r2.exitCode, 1);
    // A script that cannot be opened ends like an empty one: with the missing label.
    EXPECT_NE(r2.err.find("ラベル*defineは存在しません"), std::string::npos);
  }
}

}  // namespace
}  // namespace velm::test
