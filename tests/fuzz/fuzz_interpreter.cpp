// Whole scripts through the interpreter and the flow-control commands. A
// fatal script error is a correct outcome, and so is running out of steps
// (a script may loop for ever); a crash, a hang or a sanitizer report is
// not. An odd first byte makes the rest the define block, else the rest is
// the main script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.h"
#include "core/script.h"
#include "../unit/interpreter_world.h"
#include "../unit/test_backend.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TestBackend backend;
  static Engine engine;
  platform::SetBackend(&backend);
  backend.boxes.clear();
  backend.observed.clear();
  // Time passes as the script runs, so timer traps can fire.
  backend.nowStep = 1;
  enginePtr = &engine;
  test::ResetInterpreterWorld();
  if (size < 1) return 0;
  const bool defineBlock = data[0] & 1;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string bytes = defineBlock ? "*define\n" + input + "\n*start\n" : "*start\n" + input;
  scriptBuffer.assign(bytes.data(), bytes.size());
  scriptLength = int32_t(bytes.size());
  for (int32_t& end : scriptFileEnds) end = scriptLength;
  scriptCursor = 0;
  fuzzStepBudget = 20000;
  try {
    BuildLabelTable();
    if (defineBlock) InterpretLoop(1);
    JumpToLabel("start");
    InterpretLoop(0);
  } catch (const test::ProcessExit&) {
  }
  return 0;
}
