// Plug-in libraries: shared objects found in the game folder under the names
// a script gives its DLLs.
#pragma once
#include <string>
#include <string_view>

namespace velm::platform {

using LibraryHandle = void*;

// Loads the plug-in a script names `name` (`\` or `/`, any case), only from
// the game folder or a folder under it: the file itself when it is an ELF
// object, else the same name with ".so" in place of its extension beside it.
// Null when neither loads; a Windows DLL with no shared object beside it is
// told on standard error.
LibraryHandle LoadPluginLibrary(std::string_view name);
// Null when the library has no such symbol.
void* LibrarySymbol(LibraryHandle library, const char* symbol);
void FreeLibrary(LibraryHandle library);

// The file `name` resolves to as LoadPluginLibrary would pick it; empty when
// none would load. For tests and the note on standard error.
std::string ResolvePluginPath(std::string_view name);

}  // namespace velm::platform
