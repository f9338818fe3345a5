#include "core/debug_window.h"

namespace velm {

int32_t debugLogToFile = 0;

}  // namespace velm
