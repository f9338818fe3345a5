// Image strings over arbitrary bytes, parsed and then loaded with a
// file layer that finds nothing. A fatal tag error is a correct outcome; a
// crash or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.h"
#include "graphics/image_load.h"
#include "graphics/image_spec.h"
#include "graphics/surface.h"
#include "../unit/test_backend.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::BackendScope* scope = new test::BackendScope;
  // Every fatal error records a box: keep one input's only.
  scope->backend.boxes.clear();
  scope->backend.observed.clear();
  std::string spec(reinterpret_cast<const char*>(data), size);
  ImageSpecParts parts;
  try {
    ParseImageSpec(spec, parts);
  } catch (const test::ProcessExit&) {
    return 0;
  }
  if (parts.cellCount < 1) __builtin_trap();
  if (parts.cellInterval == -1 && int32_t(parts.cellIntervals.size()) != parts.cellCount) __builtin_trap();
  if (parts.fileName.size() > kImageNameLimit || parts.text.size() > kImageNameLimit) __builtin_trap();

  imageSources.findFile = [](const std::string&) { return std::string(); };
  imageSources.extractArchivedFile = [](std::string&) { return false; };
  archivesEnabled = false;
  ignoreLoadErrors = size % 2;
  systemImageLoading = (size / 2) % 2;
  Surface s;
  try {
    LoadImageToSurface(s, spec);
  } catch (const test::ProcessExit&) {
  }
  return 0;
}
