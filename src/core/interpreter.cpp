#include "core/interpreter.h"

#include <cstdio>

#include "core/run_loop.h"
#include "core/script.h"
#include "core/lexer.h"

namespace velm {

CallStackT CallStack;
TrapStateT TrapState;
int32_t lineTagHandled = 0;

void InterpretLoop(int defineMode) {
  if (defineMode) {
    JumpToLabel("define");
    TrapState.clickLabel[0] = '\0';
    gameStarted = 0;
  }
  SkipBlanks();
  // TODO: the statement steps (traps, checkpoint, read history, commands,
  // labels, comments, display text). Until they exist nothing is run: the
  // define block is passed over and the main script waits for the window to
  // close.
  if (defineMode) {
    std::fputs("velm: statements are not interpreted yet; the *define block and the game do not run\n",
               stderr);
    return;
  }
  while (!runEndRequested && !quitting) DoEventsIdle();
}

}  // namespace velm
