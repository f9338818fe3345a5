// The interpreter loop, the call stack, the hook labels and the traps.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/script.h"

namespace velm {

// An entry of 0 or more is a return offset. A `for` loop takes four entries,
// lowest first: the variable's number, the limit, the step and the negated
// offset of the loop body, so a frame's top entry is never above 0.
struct CallStackT {
  static constexpr int32_t kCapacity = 1000;
  int32_t depth = 0;
  int32_t entries[kCapacity] = {};
};
extern CallStackT CallStack;

// Pushes one entry; callers check their own limit first. A full stack stops
// with the stack error instead of writing past it.
void PushCallStack(int32_t entry);
// The top entry as a script offset that a return may continue at; a stack
// that is empty, holds a loop on top or an offset outside the script (a
// damaged save) stops with `message`.
int32_t TopReturnOffset(const char* message);
// Whether a `for` frame is on top.
inline bool ForFrameOnTop() {
  const int32_t depth = CallStack.depth;
  if (depth < 4 || depth > CallStackT::kCapacity) return false;
  const int32_t body = CallStack.entries[depth - 1];
  return body <= 0 && -int64_t(body) <= scriptLength;
}

// Label names without the asterisk.
struct HookLabelsT {
  char pretextgosub[256] = {};
  char textgosub[256] = {};
  char loadgosub[256] = {};
  char rgosub[256] = {};
};
extern HookLabelsT HookLabels;

struct HookFlagsT {
  int32_t textgosubOn = 0;
  int32_t pretextgosubOn = 0;
  int32_t loadgosubOn = 0;
};
extern HookFlagsT HookFlags;

// `zenkakko`: a line tag may be written between "【" and "】".
extern int32_t bracketTags;

enum TrapKind { kRightClickToo = 0, kSkipToo = 1, kIsTimer = 2, kRightClickOnly = 3 };
enum TrapSlot { kClickTrap = 0, kTimerTrap = 1 };
// Trap states: 0 armed, 1 stopped, 2 fired while stopped.
struct TrapStateT {
  char clickLabel[256] = {};
  char timerLabel[256] = {};
  int32_t state[2] = {};
  int32_t kind[4] = {};
  uint32_t timerDue = 0;
};
extern TrapStateT TrapState;

// `lr_trap_value`: the next left click stores 1, the next right click -1.
struct ClickCaptureT {
  int32_t armed = 0;
  int32_t variable = 0;
};
extern ClickCaptureT ClickCapture;

extern int32_t lineTagHandled;

// Copies a label name into one of the 256-byte label fields.
void SetLabelField(char (&field)[256], std::string_view name);

// defineMode 1: from *define until `game`; 0: the main script until the run
// ends or the program quits.
void InterpretLoop(int defineMode);

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
// Fuzzing only: the statement steps left before the process ends, so that a
// script that loops for ever still ends its run.
extern int64_t fuzzStepBudget;
#endif

// The display text of the statement at the cursor, as handed to ShowText:
// variables substituted, `pagetag`, `linepage` and `linepage2` applied.
// `scriptOffsets`, when given, receives for every byte of the text and for
// its end the script offset from which the script shows the text on from
// that byte: where the byte was read, or behind the substitution for a byte
// of a substituted value other than its first.
void CollectDisplayText(std::string& text, std::vector<int32_t>* scriptOffsets = nullptr);

}  // namespace velm
