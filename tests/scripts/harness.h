// Runs the velm binary headless on a game folder and collects what a player
// or author would see: the exit status, standard error, files written.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace velm::test {

struct RunResult {
  int exitCode = -1;     // -1 when killed by the wall-clock guard or a signal
  int signal = 0;
  std::string out;       // standard output
  std::string err;       // standard error (UTF-8)
};

struct RunOptions {
  std::vector<std::string> args;       // before the game folder
  std::string events;                  // event-script text; empty: none
  uint32_t maxVirtualMs = 60000;
  int wallSeconds = 60;
  std::string workDir;                 // cwd of the run; default: the game folder's parent
  std::string runtimeDir;              // XDG_RUNTIME_DIR; default: a private one
  std::string tmpDir;                  // TMPDIR; default: a private one
  uint64_t addressSpaceKiB = 0;        // the run's address-space limit (ulimit -v); 0: none
};

RunResult RunVelm(const std::string& gameFolder, const RunOptions& options = {});

// Writes `utf8Script` as the folder's 0.txt (Shift-JIS) and runs it with
// the event script, bounded to 20 s of virtual and 30 s of real time.
RunResult RunScriptWithEvents(const TempDir& game, const std::string& utf8Script, const std::string& events);
// A 24-bit BMP file in the game folder; `colour` gives 0x00RRGGBB per
// pixel.
void WritePicture(const TempDir& game, const std::string& name, int32_t w, int32_t h,
                  const std::function<uint32_t(int32_t, int32_t)>& colour);

// The text the headless backend prints for a message box.
std::string BoxText(const std::string& title, const std::string& text, const std::string& answer = "OK");

}  // namespace velm::test
