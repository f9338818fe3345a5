// The sound thread: it starts the loop part of the loop music when the
// introduction has ended, and lowers the music under a voice.
#pragma once
#include <atomic>
#include <cstdint>

namespace velm {

struct StreamThreadHolderT {
  uint8_t notStarted = 1;
};
extern StreamThreadHolderT StreamThreadHolder;
extern std::atomic<int32_t> streamThreadStop;
// `bgmdownmode`: nonzero lowers the music while a voice plays.
extern std::atomic<int32_t> bgmDucking;
extern std::atomic<uint32_t> duckLastTick;

// The first call starts the thread; later ones do nothing.
void StartStreamThread();
// One pass; the milliseconds until the next, or -1 once it is told to stop.
int32_t StreamThreadPass();
// Tells the thread to end and, unless this thread holds soundLock, waits.
void StopStreamThread();
// A fatal error the thread found, shown on the main thread (the 30 ms timer).
void ReportSoundThreadError();

// Tests: not started, nothing pending.
void ResetSoundThread();

}  // namespace velm
