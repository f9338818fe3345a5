// The save reader over arbitrary bytes, against a fixed small world (ten
// local variables, two arrays, a three-line script). The broken-save error
// is a correct outcome; a crash, an overrun or a sanitizer report is not.
// A load that succeeds re-serializes to bytes that load to the same state:
// checkpointing that state again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.h"
#include "core/script.h"
#include "core/variables.h"
#include "graphics/sprites.h"
#include "save/save.h"
#include "save/save_state.h"
#include "../unit/interpreter_world.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

void FixedWorld() {
  test::ResetInterpreterWorld();
  firstGlobalVariable = 10;
  arrayVars.arrayVarCount = 2;
  arrayVars.arrays[0].elements.assign(4, 0);
  arrayVars.arrays[0].elementCount = 4;
  arrayVars.arrays[1].elements.assign(1, 0);
  arrayVars.arrays[1].elementCount = 1;
  static const std::string script = "*start\nmov %1,1:mov %2,2\nmov %3,3\n";
  scriptBuffer.assign(script.data(), script.size());
  scriptLength = int32_t(script.size());
  scriptCursor = 0;
  for (int i = 0; i < kStandingImageCount; ++i) StandingImages.surface[i].ResetSurface();
  for (Surface& s : SpriteTable.surface) s.ResetSurface();
}

// What a load puts on the surfaces, for a checkpoint of the loaded state.
void PlaceLoadedCells() {
  for (int i = 0; i < kStandingImageCount; ++i) {
    StandingImages.surface[i].cell = Checkpoint.ldCell[i];
    StandingImages.surface[i].alpha = Checkpoint.ldAlpha[i];
  }
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    SpriteTable.surface[n].cell = Checkpoint.spriteCell[n];
    SpriteTable.surface[n].alpha = Checkpoint.spriteAlpha[n];
  }
}

std::string LoadAndCheckpoint(const uint8_t* data, size_t size) {
  SaveReader in(data, size);
  SerializeState(in);
  const int32_t line = in.GetInt();
  const int32_t colons = in.GetInt();
  SeekScriptLinePos(line & 3, colons & 3);
  PlaceLoadedCells();
  SaveCheckpoint();
  return std::string(SaveImage.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::BackendScope scope;
  static Engine engine;
  enginePtr = &engine;
  FixedWorld();
  // An exact copy, so that a read past the input is caught.
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string first;
  try {
    first = LoadAndCheckpoint(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  } catch (const test::ProcessExit&) {
    return 0;
  }
  FixedWorld();
  std::string second;
  try {
    // The position is not part of the state part: feed the same one.
    second = LoadAndCheckpoint(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  } catch (const test::ProcessExit&) {
    __builtin_trap();  // what we wrote must load
  }
  if (second != first) __builtin_trap();
  return 0;
}
