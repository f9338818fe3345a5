// The debug window and the trace.
#pragma once
#include <cstdint>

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

}  // namespace velm
