#include "text/system_menu.h"

#include <string>

#include "platform/platform.h"

namespace velm {

int32_t rightClickMode = 0;
int32_t rightClickEnabled = 1;
int32_t menuMode = 0;

// TODO: the system call: the rightClickMode and rightClickEnabled tests,
// menuMode, the hook label, the backlog, window erase, the right-click
// menu and its actions. Until then a headless run reports the call.
void SystemCall(int32_t code) { platform::Observe("systemcall", std::to_string(code)); }

}  // namespace velm
