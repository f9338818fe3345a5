// A clean world for the interpreter and the flow commands, for tests and
// fuzz targets alike.
#pragma once
#include <algorithm>

#include "commands/commands.h"
#include "core/interpreter.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/variables.h"
#include "input/input.h"
#include "save/log_list.h"
#include "save/persist.h"
#include "save/save.h"
#include "text/text.h"
#include "sound/sound.h"
#include "text/text_window.h"

namespace velm::test {

// Resets what the interpreter and the flow commands read and write.
inline void ResetInterpreterWorld() {
  ClearLocalVariables();
  firstGlobalVariable = 200;
  std::fill(std::begin(NumVariables), std::end(NumVariables), 0);
  for (StrBuf& s : StrVariables) s.Free();
  ClearIntLimits();
  ClearAliases();
  ForgetArrays();
  ClearUserCommands();
  FileLogList.Reset("");
  LabelLogList.Reset("");
  LogFlags = LogFlagsT{};
  globalVarsEnabled = 0;
  ForgetKeptFiles();
  CallStack = CallStackT{};
  HookLabels = HookLabelsT{};
  HookFlags = HookFlagsT{};
  TrapState = TrapStateT{};
  ClickCapture = ClickCaptureT{};
  ClickFlags = ClickFlagsT{};
  soundEnabled = 1;
  bracketTags = 0;
  lineTagHandled = 0;
  pageTagMode = linePageMode = linePage2Mode = clickstrLines = 0;
  rgosubActive = waitGlyphKind = 0;
  TextWindowSettings = TextWindowSettingsT{};
  TextCursor = TextCursorT{};
  ReadHistory = ReadHistoryT{};
  checkpointEnabled = 1;
  DeferredCheckpoint = DeferredCheckpointT{};
  runEndRequested = menuResetRequested = resetPending = gameStarted = quitting = 0;
  skipMode = autoMode = 0;
  readSkipMode = 1;
}

// Click waits end by themselves at once (the automatic click with no
// interval), for tests of what a line shows rather than of how it waits.
class ClickWaitsPass {
 public:
  ClickWaitsPass() { AutoClick = AutoClickT{1, 0}; }
  ~ClickWaitsPass() { AutoClick = AutoClickT{}; }
  ClickWaitsPass(const ClickWaitsPass&) = delete;
  ClickWaitsPass& operator=(const ClickWaitsPass&) = delete;
};

}  // namespace velm::test
