// How the process ends, seen from outside: the temporary folder on every
// ending, running out of memory, and what the command line and the event
// file refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

int VelmTempFolders(const std::string& tmp) {
  int n = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp)) {
    if (e.is_directory() && e.path().filename().string().rfind("Velm.", 0) == 0) ++n;
  }
  return n;
}

// Each way a session can end leaves TMPDIR as it found it: a folder of the
// same name that is not ours stays.
TEST(ProcessEnd, EveryEndingRemovesTheTemporaryFolder) {
  struct Case {
    const char* name;
    const char* start;  // the script from *start on
    const char* events;
    uint32_t maxVirtualMs;
    int exitCode;
  };
  const Case cases[] = {
      {"quit", "wait 100000\n", "quit\n", 0, 0},
      {"quit with a code", "wait 100000\n", "at 50 quit 7\n", 0, 7},
      {"virtual-time bound", "wait 100000\n", "", 1000, 3},
      {"fatal error", "mov %0, 1 / 0\n", "", 0, 1},
      {"end", "end\n", "", 0, 0},
      {"close confirmed", "wait 100000\n", "answer yes\nclose\n", 0, 0},
  };
  for (const Case& c : cases) {
    TempDir game, tmp;
    game.Write("0.txt", std::string("*define\ngame\n*start\n") + c.start);
    tmp.Write("Velm.other/theirs.txt", "not ours");
    ASSERT_EQ(VelmTempFolders(tmp.path()), 1);
    RunOptions options;
    options.tmpDir = tmp.path();
    options.events = c.events;
    options.maxVirtualMs = c.maxVirtualMs;
    RunResult r = RunVelm(game.path(), options);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("cannot create a temporary folder"), std::string::npos) << c.name;
    EXPECT_EQ(VelmTempFolders(tmp.path()), 1) << c.name;
    EXPECT_EQ(tmp.Read("Velm.other/theirs.txt"), "not ours") << c.name;
  }
}

// An array larger than the whole address space the run may use: the
// allocation fails, and that is the fatal box, not an abort (status 134).
TEST(ProcessEnd, RunningOutOfMemoryIsAFatalErrorBox) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit gives";
#endif
  TempDir game, tmp;
  game.Write("0.txt", "*define\ndim ?0[67000000]\ngame\n*start\nend\n");
  RunOptions options;
  options.tmpDir = tmp.path();
  options.addressSpaceKiB = 256 * 1024;
  RunResult r = RunVelm(game.path(), options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.rfind("[message box] エラー\nメモリが足りません。\n\n0.txt line:2\n", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_EQ(VelmTempFolders(tmp.path()), 0);
}

TEST(CommandLine, MaxVirtualMsOutsideItsRangeIsRefused) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n*start\n*again\nwait 100000\ngoto *again\n");
  // Once read modulo 2^32: 4294967296 was no bound and 4294967297 one of 1 ms.
  for (const char* value : {"4294967296", "4294967297", "18446744073709551617", "-1", "+5", "1e3", "0x10", ""}) {
    RunOptions options;
    options.maxVirtualMs = 0;
    options.args = {"--max-virtual-ms", value};
    RunResult r = RunVelm(game.path(), options);
    EXPECT_EQ(r.exitCode, 2) << value << "\n" << r.err;
    EXPECT_EQ(r.err, std::string("velm: bad number '") + value + "' for --max-virtual-ms (0..4294967295)\n");
  }
  RunOptions options;
  options.maxVirtualMs = 0;
  options.args = {"--max-virtual-ms", "4294967295"};
  options.events = "at 200000 quit 5\n";
  EXPECT_EQ(RunVelm(game.path(), options).exitCode, 5);
  options.args = {"--max-virtual-ms", "1000"};
  EXPECT_EQ(RunVelm(game.path(), options).exitCode, 3);
}

// The event file is refused before the game starts, and a pipe does not
// keep the run waiting for a writer.
TEST(CommandLine, EventFilesThatAreNoRegularFilesAreRefused) {
  TempDir game, dir;
  game.Write("0.txt", "*define\ngame\n*start\nend\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), dir / "fifo", dir.path()}) {
    RunOptions options;
    options.args = {"--events", path};
    options.wallSeconds = 20;
    RunResult r = RunVelm(game.path(), options);
    EXPECT_EQ(r.exitCode, 2) << path << "\n" << r.err;
    EXPECT_EQ(r.err, "velm: events " + path + ": not a regular file\n");
  }
}

}  // namespace
}  // namespace velm::test
