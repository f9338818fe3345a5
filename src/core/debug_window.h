// The debug window and the trace.
#pragma once
#include <cstdint>

namespace velm {

// Trace lines go to "debuglog.txt" as well.
extern int32_t debugLogToFile;

}  // namespace velm
