/*
 * Loads a plug-in DLL the first time its name is asked for and finds entry points in it from then
 * on, in a table of fixed size that refuses new names once full.
 */
#include <cstdio>

#include "platform/dynamic_library.h"
#include "plugins/plugins.h"

namespace velm {

DllCacheT DllCache;

void DllCacheT::Release() {
  for (DllCacheSlot& slot : slots) {
    platform::FreeLibrary(slot.module);
    slot = DllCacheSlot{};
  }
  count = 0;
}

void* GetPluginProc(const std::string& dll, const char* entry) {
  // Slots fill from 0 and are never freed, so the named ones come first.
  for (int32_t i = 0; i < DllCache.count; ++i) {
    DllCacheSlot& slot = DllCache.slots[size_t(i)];
    if (slot.name == dll) return platform::LibrarySymbol(slot.module, entry);
  }
  if (DllCache.count >= kDllCacheSlots) {
    std::fprintf(stderr, "velm: %d plug-in DLLs are loaded already; %s is not\n", kDllCacheSlots, dll.c_str());
    return nullptr;
  }
  // The slot is taken before loading and keeps whatever the load gave, so the same name is not
  // loaded a second time.
  DllCacheSlot& slot = DllCache.slots[size_t(DllCache.count++)];
  slot.used = true;
  slot.name = dll;
  slot.module = platform::LoadPluginLibrary(dll);
  return platform::LibrarySymbol(slot.module, entry);
}

}  // namespace velm
