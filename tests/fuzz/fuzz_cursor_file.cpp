// The cursor decoder over arbitrary bytes. A refused file is a correct
// outcome; a crash, an overrun, a sanitizer report or a picture whose
// pixels do not match its size is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cursor_file.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CursorImageSet set;
  std::string error;
  const bool ok = platform::DecodeCursorFile(data, size, set, error);
  if (!ok) {
    if (!set.frames.empty() || error.empty()) __builtin_trap();
    return 0;
  }
  if (set.frames.empty() || set.sequence.empty() || set.sequence.size() != set.durationsMs.size()) __builtin_trap();
  for (const platform::CursorImage& f : set.frames) {
    if (f.width <= 0 || f.height <= 0 || f.width > 256 || f.height > 256) __builtin_trap();
    if (f.pixels.size() != size_t(f.width) * size_t(f.height)) __builtin_trap();
    if (f.hotX < 0 || f.hotX >= f.width || f.hotY < 0 || f.hotY >= f.height) __builtin_trap();
  }
  for (uint32_t step : set.sequence) {
    if (step >= set.frames.size()) __builtin_trap();
  }
  return 0;
}
