/*
 * Tells the local date and time, splits command lines, starts programs, waits for them and hands
 * documents to xdg-open. StartProgram and OpenDocument both go through Spawn and record the child
 * in the Unwaited list; ReapEnded and WaitForProgram take it off once waitpid has collected it. A
 * process id means our child only while it is on that list, because the system may reuse it
 * afterwards. The list has no lock, so these calls must not overlap between threads.
 */
#include "platform/programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "platform/files.h"

// Passed to posix_spawn so that a started program inherits our environment.
extern char** environ;

namespace velm::platform {

LocalDateTime LocalNow() {
  struct tm t {};
  int64_t virtualSeconds = 0;
  if (HaveBackend() && CurrentBackend().VirtualWallClock(virtualSeconds)) {
    // The virtual clock counts local time itself: no zone applies.
    const time_t at = time_t(virtualSeconds);
    gmtime_r(&at, &t);
  } else {
    const time_t now = ::time(nullptr);
    localtime_r(&now, &t);
  }
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
  return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One argument after the program name, from `at`; the cursor behind it.
std::string SplitArgument(std::string_view line, size_t& at) {
  std::string arg;
  bool quoted = false;
  while (at < line.size()) {
    const char c = line[at];
    if (!quoted && IsBlank(c)) break;
    // A run of backslashes is special only before a quote, where each pair gives one. Three and a
    // quote give one backslash and a literal quote; two and a quote give one backslash, and the
    // quote is left for the next turn to open or close quoting.
    if (c == '\\') {
      size_t n = 0;
      while (at < line.size() && line[at] == '\\') {
        ++n;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2 == 1) {
          arg.push_back('"');
          ++at;
        }
      } else {
        arg.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b" gives a"b.
      if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        arg.push_back('"');
        at += 2;
        continue;
      }
      // Quotes may open and close in mid-argument and are dropped: a" "b gives the one argument a
      // b.
      quoted = !quoted;
      ++at;
      continue;
    }
    arg.push_back(c);
    ++at;
  }
  return arg;
}

// Started programs that nobody waits for, reaped as they end.
std::vector<pid_t>& Unwaited() {
  static std::vector<pid_t> pids;
  return pids;
}

// waitpid with WNOHANG returns 0 only while the child still runs. An ended child and an error both
// drop the entry, so the list cannot fill with dead ids.
void ReapEnded() {
  auto& pids = Unwaited();
  std::erase_if(pids, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

// `suffix` must be lowercase, as only `s` is folded, and only its ASCII letters.
bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The program's path in the game folder, "./"-led so it is never searched
// on PATH; empty when the folder has no such regular file.
std::string GameFolderProgram(const std::string& name) {
  std::string path = FindPath(name);
  // A name such as game.exe that is not found is tried again as game.
  if (path.empty() && EndsWithIgnoringCase(name, ".exe")) path = FindPath(name.substr(0, name.size() - 4));
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path[0] == '/' ? path : "./" + path;
}

// Returns the child's id, or -1 when it could not be started. `args` only points into the strings
// of `argv`, which must stay unchanged until the spawn call returns.
pid_t Spawn(const std::string& file, const std::vector<std::string>& argv, bool searchPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The spawn functions find the end of the arguments by this null pointer.
  args.push_back(nullptr);
  // The program gets standard input and output, none of our other files
  // (the instance lock above all, which it could hold past our exit).
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  pid_t pid = -1;
  const int err = searchPath ? ::posix_spawnp(&pid, file.c_str(), &actions, nullptr, args.data(), environ)
                             : ::posix_spawn(&pid, file.c_str(), &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

bool IsAddress(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://", "ftp://", "mailto:"}) {
    if (target.size() > scheme.size() && EndsWithIgnoringCase(target.substr(0, scheme.size()), scheme)) return true;
  }
  return false;
}

// True for whatever OpenDocument must refuse: a path that is no regular file, a file with any
// execute bit, or one with a listed extension.
bool IsProgram(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // folders, devices: no document
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  for (std::string_view ext : {".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".lnk", ".desktop", ".sh"}) {
    if (EndsWithIgnoringCase(path, ext)) return true;
  }
  return false;
}

}  // namespace

// The program name follows simpler rules than the arguments: backslashes are plain characters and
// a leading quote runs to the next quote, or to the end of the line if none follows. "C:\a
// b\c.exe" x gives C:\a b\c.exe and x. A blank line gives an empty list.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at >= line.size()) return args;
  std::string program;
  if (line[at] == '"') {
    const size_t close = line.find('"', at + 1);
    const size_t end = close == std::string_view::npos ? line.size() : close;
    program.assign(line.substr(at + 1, end - at - 1));
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !IsBlank(line[at])) program.push_back(line[at++]);
  }
  args.push_back(std::move(program));
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    // Starts on a non-blank character, so the cursor moves on each turn and the loop ends.
    args.push_back(SplitArgument(line, at));
  }
  return args;
}

int32_t StartProgram(const std::vector<std::string>& argv) {
  ReapEnded();
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<std::string> args = argv;
  args[0] = ForwardSlashes(argv[0]);
  pid_t pid = -1;
  // The game folder comes first. Only a name without a slash goes on to the PATH search; any other
  // that is not found there returns -1.
  if (const std::string local = GameFolderProgram(argv[0]); !local.empty()) {
    pid = Spawn(local, args, false);
  } else if (args[0].find('/') == std::string::npos) {
    pid = Spawn(args[0], args, true);
  }
  if (pid > 0) Unwaited().push_back(pid);
  return int32_t(pid);
}

// True when the program has ended or is not on the list, false when it still runs after `ms`. It
// is checked at least once, even with `ms` 0. A virtual clock is advanced by the full `ms` even
// when the program ended sooner.
bool WaitForProgram(int32_t pid, uint32_t ms) {
  auto& pids = Unwaited();
  if (pid <= 0 || std::find(pids.begin(), pids.end(), pid_t(pid)) == pids.end()) return true;
  const auto reaped = [&] {
    int status = 0;
    const pid_t got = ::waitpid(pid_t(pid), &status, WNOHANG);
    if (got == 0) return false;
    // Removed as soon as it is collected, so a later call does not wait on a reused id.
    std::erase(pids, pid_t(pid));
    return true;
  };
  // Real time passes while the program runs, whatever the engine's clock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool ended = reaped();
  while (!ended && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = reaped();
  }
  // A virtual clock does not see real time pass.
  if (HaveBackend() && !CurrentBackend().RealTimeClock()) CurrentBackend().Sleep(ms);
  return ended;
}

// True means that xdg-open was started, not that the document opened.
bool OpenDocument(std::string_view target) {
  ReapEnded();
  // Arguments are passed as C strings, so a target holding a NUL would be cut short there.
  if (target.empty() || target.find('\0') != std::string_view::npos) return false;
  std::string what;
  if (IsAddress(target)) {
    what.assign(target);
  } else {
    const std::string path = FindPath(target);
    if (path.empty() || IsProgram(path)) return false;
    // Never taken for an option of xdg-open.
    what = path[0] == '/' ? path : "./" + path;
  }
  const pid_t pid = Spawn("xdg-open", {"xdg-open", what}, true);
  if (pid <= 0) return false;
  Unwaited().push_back(pid);
  return true;
}

}  // namespace velm::platform
