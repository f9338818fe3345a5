// The run loop, the reset, the three message pumps and the mode flags.
#pragma once
#include <cstdint>

namespace velm {

struct Engine;

extern int32_t runEndRequested;
extern int32_t menuResetRequested;
extern int32_t resetPending;
extern int32_t gameStarted;
extern int32_t gameLoaded;
extern int32_t quitting;
extern int32_t skipMode;
extern int32_t autoMode;
extern int32_t readSkipMode;

[[noreturn]] void RunEngine(Engine& engine);
void ResetEngine();

// Sleep 2 ms, then handle at most one message; 1 when one was handled.
int DoEventsSleep();
// Handle one message (1), or sleep 5 ms when none is queued (0).
int DoEventsIdle();
// Handle one message if there is one (1), else 0 at once.
int DoEventsOnce();

}  // namespace velm
