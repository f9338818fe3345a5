// The debug window and the trace.
#pragma once
#include <cstdint>
#include <string_view>

namespace velm {

// Trace lines go to "debuglog.txt" as well.
extern int32_t debugLogToFile;

// Set while the debug window is open: it receives every line that
// DebugLogWrite is given. Null means no window, and the readers then do not
// even format their trace texts.
extern void (*debugLogHook)(const char* line);
inline bool DebugWindowOpen() { return debugLogHook != nullptr; }
// One trace line of a variable, alias or array read.
void DebugLogWrite(const char* line);

// Opens the window under the main window unless it is open.
void CreateDebugWindow();
// The command about to run, with its file, line and source line.
void TraceCommand(std::string_view word);
// The window's "ステップ実行" box is ticked.
bool DebugStepChecked();

}  // namespace velm
