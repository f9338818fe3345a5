/*
 * Runs the real binary as a child process and hands back what it printed and how it ended, plus
 * helpers for the box text and picture files that tests need. A run builds the argument list and
 * environment, spawns the child with its output sent to files, polls until it exits or the
 * wall-clock limit passes, then reads those files into the result. Event scripts, captured output
 * and default runtime folders live in a scratch folder made for that one run, so runs don't share
 * them.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "graphics/surface.h"
#include "platform/sjis.h"

extern char** environ;

namespace velm::test {

namespace fs = std::filesystem;

std::string BoxText(const std::string& title, const std::string& text, const std::string& answer) {
  return "[message box] " + title + "\n" + text + "\n[answer] " + answer + "\n";
}

// Two limits end a stuck script: 20000 ms of virtual time, and 30 real seconds for a loop that
// never moves virtual time.
RunResult RunScriptWithEvents(const TempDir& game, const std::string& utf8Script, const std::string& events) {
  game.Write("0.txt", Sjis(utf8Script));
  RunOptions options;
  options.events = events;
  options.maxVirtualMs = 20000;
  options.wallSeconds = 30;
  return RunVelm(game.path(), options);
}

RunResult RunVelm(const std::string& gameFolder, const RunOptions& options) {
  TempDir scratch;  // event script, output capture, private runtime dir
  std::vector<std::string> args = {VELM_BINARY, "--headless"};
  if (!options.events.empty()) {
    scratch.Write("events.txt", options.events);
    args.push_back("--events");
    args.push_back(scratch / "events.txt");
  }
  if (options.maxVirtualMs > 0) {
    args.push_back("--max-virtual-ms");
    args.push_back(std::to_string(options.maxVirtualMs));
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  args.push_back(gameFolder);
  if (options.addressSpaceKiB > 0) {
    // The shell takes the word behind its script as $0, so the limit lands there and "$@" is the
    // untouched command line, spaces included. exec keeps the process id, so the kill below hits
    // the binary itself and not a shell around it.
    args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -v \"$0\" && exec \"$@\"",
                               std::to_string(options.addressSpaceKiB)});
  }

  std::string runtimeDir = options.runtimeDir.empty() ? scratch / "runtime" : options.runtimeDir;
  fs::create_directories(runtimeDir);
  const std::string tmpDir = options.tmpDir.empty() ? scratch / "tmp" : options.tmpDir;
  fs::create_directories(tmpDir);
  std::vector<std::string> env;
  // The inherited values are dropped first, as a second entry of the same name would leave it open
  // which one the child reads.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) == 0 || std::strncmp(*e, "TMPDIR=", 7) == 0) continue;
    env.push_back(*e);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  env.push_back("TMPDIR=" + tmpDir);
  // The font menu lists the installed faces: every run sees the IPA fonts
  // only, whatever else the machine has.
  scratch.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                              "<dir>/usr/share/fonts/opentype/ipafont-gothic</dir>\n"
                              "<dir>/usr/share/fonts/opentype/ipafont-mincho</dir>\n"
                              "<cachedir>" + (scratch / "fontcache") + "</cachedir>\n</fontconfig>\n");
  // A FONTCONFIG_FILE set by the caller was already copied above and wins.
  if (std::getenv("FONTCONFIG_FILE") == nullptr) env.push_back("FONTCONFIG_FILE=" + (scratch / "fonts.conf"));

  // These point into the strings of args and env, so neither vector may change before the spawn.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Files rather than pipes: the loop below only polls, and a child filling an unread pipe would
  // block until the guard killed it.
  std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string workDir = options.workDir.empty() ? fs::path(gameFolder).parent_path().string() : options.workDir;
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  if (rc != 0) {
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.wallSeconds);
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // The second waitpid blocks until the killed child is reaped, so status then holds its signal.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.err = "[wall-clock guard killed the run]\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(outPath);
  // Appended, so the guard's message stays in front of the child's own output.
  result.err += ReadFile(errPath);
  return result;
}

void WritePicture(const TempDir& game, const std::string& name, int32_t w, int32_t h,
                  const std::function<uint32_t(int32_t, int32_t)>& colour) {
  Surface s;
  s.CreateSurface(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = s.dib.Row(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const uint32_t c = colour(x, y);
      // Lowest byte first: 0x112233 is stored as 33 22 11.
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  }
  // ASSERT_TRUE needs a void function and leaves only this one; the calling test runs on.
  ASSERT_TRUE(s.dib.SaveDibFile(game / name));
}

}  // namespace velm::test
