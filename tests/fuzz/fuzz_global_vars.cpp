// gloval.sav over arbitrary bytes, the first byte choosing the first global
// variable: the variables read write back to a file that reads to the same
// variables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/variables.h"
#include "save/persist.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  firstGlobalVariable = 4096 - int32_t(data[0]) * 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ReadGlobalVarImage(bytes);
  const std::string image = GlobalVarImage();
  ReadGlobalVarImage(image);
  if (GlobalVarImage() != image) std::abort();
  return 0;
}
