// The user settings file over arbitrary bytes: every item read within its
// field, read-skip 0 or 1, and the save folder it names either confined to
// the game folder or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "save/persist.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const EnvdataItems e = ParseEnvdata(std::string_view(reinterpret_cast<const char*>(data), size));
  if (e.menu.fontFace.size() > 255 || e.cdDrive.size() > 11 || e.saveFolder.size() > 2047) std::abort();
  if (e.menu.readSkip != 0 && e.menu.readSkip != 1) std::abort();
  if (SaveFolderAllowed(e.saveFolder) &&
      (e.saveFolder.size() > 255 || (!e.saveFolder.empty() && (e.saveFolder[0] == '/' || e.saveFolder[0] == '\\')))) {
    std::abort();
  }
  EnvdataMenuCommands(e.menu);
  return 0;
}
