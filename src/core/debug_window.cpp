#include "core/debug_window.h"

namespace velm {

int32_t debugLogToFile = 0;
void (*debugLogHook)(const char* line) = nullptr;

void DebugLogWrite(const char* line) {
  // TODO: the debug window appends the line to its box and, with debuglog, to "debuglog.txt".
  if (debugLogHook) debugLogHook(line);
}

// TODO: the modeless dialog "デバッグウィンドウ" with its text box and step box.
void CreateDebugWindow() {}
// TODO: "%d.txt line:%d 命令:%s" and the source line into the box and, with
// debuglog, into "debuglog.txt".
void TraceCommand(std::string_view word) {}
// TODO: the step box's state once the window exists.
bool DebugStepChecked() { return false; }

}  // namespace velm
