#include "core/debug_window.h"

namespace velm {

int32_t debugLogToFile = 0;
void (*debugLogHook)(const char* line) = nullptr;

void DebugLogWrite(const char* line) {
  // TODO: the debug window appends the line to its box and, with debuglog, to "debuglog.txt".
  if (debugLogHook) debugLogHook(line);
}

}  // namespace velm
