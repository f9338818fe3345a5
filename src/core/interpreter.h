// The interpreter loop, the call stack, the hook labels and the traps.
#pragma once
#include <cstdint>

namespace velm {

struct CallStackT {
  static constexpr int32_t kCapacity = 1000;
  int32_t depth = 0;
  int32_t entries[kCapacity] = {};
};
extern CallStackT CallStack;

struct TrapStateT {
  char clickLabel[256] = {};
  char timerLabel[256] = {};
  int32_t state[2] = {};
  int32_t kind[4] = {};  // rightClickToo, skipToo, isTimer, rightClickOnly
  uint32_t timerDue = 0;
};
extern TrapStateT TrapState;

extern int32_t lineTagHandled;

// defineMode 1: from *define until `game`; 0: the main script until the run
// ends or the program quits.
void InterpretLoop(int defineMode);

}  // namespace velm
