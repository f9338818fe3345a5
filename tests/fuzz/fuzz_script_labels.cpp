// The label walk and the error box over arbitrary script bytes. A fatal
// script error is a correct outcome; a crash or a sanitizer report is not.
// The fast walk must find the labels the plain line-by-line walk finds, both
// over a buffer and over script files just loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/script.h"
#include "core/script_error.h"
#include "reference_walk.h"
#include "test_support.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TestBackend backend;
  static test::TempDir dir;
  platform::SetBackend(&backend);
  backend.boxes.clear();
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const uint32_t cursorSeed = uint32_t(data[1]) << 8 | data[2];
  data += 3;
  size -= 3;
  if (mode & 1) {
    // Two numbered files, split where the input says.
    if (::chdir(dir.path().c_str()) != 0) __builtin_trap();
    size_t split = size ? cursorSeed % (size + 1) : 0;
    WriteFile("0.txt", data, split);
    WriteFile("1.txt", data + split, size - split);
    LoadScript();
  } else {
    scriptBuffer.assign(reinterpret_cast<const char*>(data), size);
    scriptLength = int32_t(size);
    for (int32_t& end : scriptFileEnds) end = 0;
    scriptFileEnds[kScriptFiles - 1] = kLastFileEndDefault;
  }
  test::WalkResult fast = test::BuildLabelTableResult();
  test::WalkResult plain = test::ReferenceLabelWalk();
  if (!(fast == plain)) __builtin_trap();
  scriptCursor = int32_t(cursorSeed % uint32_t(scriptLength + 1));
  std::string box = FormatScriptErrorText("E");
  if (box.size() > 4000) __builtin_trap();  // the context is bounded
  return 0;
}
