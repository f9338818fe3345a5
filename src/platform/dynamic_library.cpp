/*
 * Turns a plugin name from a script into a loaded ELF shared object. The name's text is checked
 * first, then FindPath looks it up as given and again with its extension swapped for ".so"; the
 * first result whose leading bytes are ELF's goes to dlopen. No handle is kept here, so the caller
 * holds it for LibrarySymbol and FreeLibrary.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace velm::platform {
namespace {

enum class FileKind { Missing, Elf, WindowsDll, Other };

// Content decides, not the extension: an ELF file named "foo.dll" is Elf. Checking stat first
// keeps open from blocking on a FIFO; a file that cannot be opened counts as Missing.
FileKind KindOf(const std::string& path) {
  if (path.empty()) return FileKind::Missing;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileKind::Missing;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileKind::Missing;
  unsigned char head[4] = {0, 0, 0, 0};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return FileKind::Elf;
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return FileKind::WindowsDll;
  return FileKind::Other;
}

// Only names inside the game folder: no absolute path, no "..", so that a
// script can never reach the system's libraries or another folder's.
bool InsideGameFolder(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  // Whole parts are compared, so "a/../b" is refused at its second part while "a..b" passes.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// "foo.dll" -> "foo.so"; a name without an extension gets ".so" added.
std::string SharedObjectName(std::string_view name) {
  size_t dot = name.size();
  // Stopping at a separator keeps a folder's dot out of it: "v1.2/foo" gives "v1.2/foo.so".
  for (size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      dot = i - 1;
      break;
    }
  }
  return std::string(name.substr(0, dot)) + ".so";
}

// dlopen searches the system's paths for a name without a slash.
std::string WithSlash(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace

std::string ResolvePluginPath(std::string_view name) {
  if (!InsideGameFolder(name)) return {};
  const std::string direct = FindPath(name);
  if (KindOf(direct) == FileKind::Elf) return direct;
  const std::string beside = FindPath(SharedObjectName(name));
  if (KindOf(beside) == FileKind::Elf) return beside;
  return {};
}

LibraryHandle LoadPluginLibrary(std::string_view name) {
  const std::string path = ResolvePluginPath(name);
  if (path.empty()) {
    if (InsideGameFolder(name) && KindOf(FindPath(name)) == FileKind::WindowsDll) {
      std::fprintf(stderr, "velm: %.*s is a Windows DLL and no %s lies beside it; not loaded\n", int(name.size()),
                   name.data(), SharedObjectName(name).c_str());
    }
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the plugin's symbols from resolving those of libraries loaded later.
  LibraryHandle library = ::dlopen(WithSlash(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "velm: %s: %s\n", path.c_str(), why ? why : "cannot be loaded");
  }
  return library;
}

void* LibrarySymbol(LibraryHandle library, const char* symbol) {
  if (!library || !symbol) return nullptr;
  return ::dlsym(library, symbol);
}

// Pointers from LibrarySymbol must not be used once the library is unloaded.
void FreeLibrary(LibraryHandle library) {
  if (library) ::dlclose(library);
}

}  // namespace velm::platform
