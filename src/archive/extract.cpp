// Extraction: a member of the QXA archives, of a simple archive or of an
// archive plug-in's archive, copied out as a file for the consumers that can
// only open a path (media players, the cursor loader, the CSV and text
// readers, plug-ins).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "core/engine.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "plugins/plugins.h"

namespace velm {
namespace {

// The folders extraction made, each holding one copy: only these are
// removed with their copy.
std::unordered_set<std::string>& CopyFolders() {
  static std::unordered_set<std::string> folders;
  return folders;
}

// Where the last component begins: after the last `\` or `/` that is not
// the second byte of a two-byte character (0x5C ends "表" and "ソ").
size_t LastComponentStart(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (platform::IsSjisLead(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return start;
}

// The first `|` that is not the second byte of a two-byte character.
size_t FindBar(std::string_view entry) {
  for (size_t i = 0; i < entry.size(); ++i) {
    const auto c = static_cast<unsigned char>(entry[i]);
    if (platform::IsSjisLead(c) && i + 1 < entry.size()) {
      ++i;
    } else if (c == '|') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The copy is named by the request's last component; empty when that cannot
// name a file inside the copy's folder.
std::string CopyName(std::string_view name) {
  const std::string_view base = name.substr(LastComponentStart(name));
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string_view::npos) return {};
  return std::string(base);
}

std::string WithSeparators(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string Lowered(std::string name) {
  // The archives' own folding: every byte, trail bytes included.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name;
}

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Two requests that end alike (bgm\a.wav, se\a.wav) must never share a copy
// while one is in use, so every copy gets a fresh folder of its own (0700,
// made atomically by mkdtemp) inside the temporary folder. Empty when none
// can be made.
std::string MakeCopyFolder() {
  if (tempFolder.empty()) return {};
  std::string templ = WithTrailingSlash(tempFolder) + "x.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  std::string folder = std::string(buf.data()) + "/";
  CopyFolders().insert(folder);
  return folder;
}

// The folder with whatever a plug-in left in it.
void DiscardCopyFolder(const std::string& folder) {
  platform::RemoveTree(folder);
  CopyFolders().erase(folder);
}

// The copy is created, never opened over something already there: mode
// 0600, no link followed.
bool OpenCopy(const std::string& path) { return extractOutFile.CreateNew(path); }

// At most `count` bytes of `in` from its position: never past its limit
// (the member's end or the file's), so a short member gives a short copy.
void CopyBytes(ArcFile& in, int64_t count) {
  while (count > 0) {
    const uint8_t* data;
    size_t n = in.Peek(data);
    if (n == 0) return;
    if (int64_t(n) > count) n = size_t(count);
    extractOutFile.Write(data, n);
    in.Skip(n);
    count -= int64_t(n);
  }
}

[[noreturn]] void CannotOpen(const std::string& request) {
  std::string text = SJ("%sが開けませんでした。");
  text.replace(text.find("%s"), 2, request);
  ScriptError(SJ("エラー"), text.c_str());
}

// A QXA member into a new copy; every failure is fatal.
std::string ExtractQxaMember(const std::string& request, const std::string& base, const ArcEntryInfo& entry) {
  // spb pictures are for the image loader alone.
  if (entry.kind == 1) CannotOpen(request);
  const std::string folder = MakeCopyFolder();
  const std::string path = folder + base;
  if (folder.empty() || !OpenArcFile(archiveInFile, entry.archivePath, "rb") || !OpenCopy(path)) {
    archiveInFile.Close();
    extractOutFile.Close();
    if (!folder.empty()) DiscardCopyFolder(folder);
    CannotOpen(request);
  }
  // Reads stop at the member's packed end: a lying length never reaches
  // the next member or past the file.
  const int64_t start = ArchiveLeadingBytes() + entry.offset;
  archiveInFile.Seek(start);
  archiveInFile.SetLimit(start + std::max<int64_t>(entry.packedLength, 0));
  if (entry.kind == 2) {
    LzssDecodeToFile(entry.packedLength);
  } else if (entry.kind == 0) {
    CopyBytes(archiveInFile, entry.length);
  }
  // Any other kind leaves the copy empty. A copy the disk could not hold
  // whole is no copy.
  const bool written = extractOutFile.Close();
  archiveInFile.Close();
  if (!written) {
    DiscardCopyFolder(folder);
    CannotOpen(request);
  }
  return path;
}

// The simple archive's member `lowered`, with `file` positioned at its
// first byte and limited to its end. False when the archive is missing or
// ends inside its header or an entry before the member's entry is complete.
bool OpenSimpleMember(ArcFile& file, const std::string& archivePath, const std::string& lowered) {
  if (!OpenArcFile(file, archivePath, "rb")) return false;
  uint32_t count = 0, dataStart = 0;
  if (!ReadBE16(file, count) || !ReadBE32(file, dataStart)) return false;
  std::string name;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, length = 0;
    if (!ReadCString(file, name) || !ReadBE32(file, offset) || !ReadBE32(file, length)) return false;
    if (name != lowered) continue;
    const int64_t start = int64_t(dataStart) + int64_t(offset);
    file.Seek(start);
    file.SetLimit(start + int64_t(length));
    return true;
  }
  return false;
}

// The open member into `path`, created new.
bool WriteSimpleCopy(ArcFile& file, const std::string& path) {
  if (!OpenCopy(path)) return false;
  CopyBytes(file, file.limit() - file.Tell());
  if (extractOutFile.Close()) return true;
  ::unlink(path.c_str());
  return false;
}

// The plug-in's copy under the requested last component. A plug-in writes
// the member under its stored name, which may differ in case from the
// request: a case-insensitive match is renamed to the requested name.
bool FindPluginCopy(const std::string& folder, const std::string& base) {
  struct stat st;
  const std::string path = folder + base;
  if (::lstat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  std::string found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n.size() != base.size()) continue;
      bool same = true;
      for (size_t i = 0; i < n.size() && same; ++i) {
        char a = n[i], b = base[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        same = a == b;
      }
      if (same) {
        found = folder + std::string(n);
        break;
      }
    }
    ::closedir(d);
  }
  if (found.empty() || ::lstat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::rename(found.c_str(), path.c_str()) == 0;
}

// Plug-ins open the archive themselves, so they get its path on disk.
std::string ArchiveOnDisk(const std::string& archive) {
  std::string path = platform::FindPath(archive);
  if (path.empty()) {
    path = archive;
    std::replace(path.begin(), path.end(), '\\', '/');
  }
  return path;
}

// GetFileInfo, then GetFile into a new folder; the copy's path, or empty
// when the plug-in lacks an entry, reports an error or wrote no file.
std::string ExtractThroughPlugin(const std::string& archive, const std::string& dll, const std::string& request,
                                 const std::string& base) {
  const VelmGetFileInfoFn getFileInfo = archivePluginHooks.getFileInfo(dll);
  if (!getFileInfo) return {};
  const std::string onDisk = ArchiveOnDisk(archive);
  std::array<uint8_t, 428> info{};
  if (getFileInfo(onDisk.c_str(), 0, request.c_str(), 0x80, info.data()) != 0) return {};
  const uint32_t position =
      uint32_t(info[8]) | uint32_t(info[9]) << 8 | uint32_t(info[10]) << 16 | uint32_t(info[11]) << 24;
  if (position == 0) return {};
  const VelmGetFileFn getFile = archivePluginHooks.getFile(dll);
  if (!getFile) return {};
  const std::string folder = MakeCopyFolder();
  if (folder.empty()) return {};
  if (getFile(onDisk.c_str(), int32_t(position), folder.c_str(), 0, nullptr, 0) != 0 || !FindPluginCopy(folder, base)) {
    DiscardCopyFolder(folder);
    return {};
  }
  // The plug-in made the file with its own mode; copies are private.
  const std::string path = folder + base;
  ::chmod(path.c_str(), 0600);
  return path;
}

bool IsBuiltInReader(std::string_view dll) { return dll.substr(LastComponentStart(dll)) == "qxunarc.dll"; }

VelmGetFileInfoFn CachedGetFileInfo(const std::string& dll) {
  return GetPluginEntry<VelmGetFileInfoFn>(dll, "GetFileInfo");
}
VelmGetFileFn CachedGetFile(const std::string& dll) { return GetPluginEntry<VelmGetFileFn>(dll, "GetFile"); }

}  // namespace

ArchivePluginHooks DefaultArchivePluginHooks() { return {CachedGetFileInfo, CachedGetFile}; }
ArchivePluginHooks archivePluginHooks = DefaultArchivePluginHooks();

bool ExtractSimpleArchive(const std::string& archivePath, const std::string& member, const std::string& destFolder) {
  const std::string lowered = Lowered(WithSeparators(member));
  const std::string base = CopyName(lowered);
  if (base.empty() || destFolder.empty()) return false;
  ArcFile file;
  return OpenSimpleMember(file, archivePath, lowered) && WriteSimpleCopy(file, WithTrailingSlash(destFolder) + base);
}

bool ExtractArchivedFile(std::string& name) {
  const std::string request = WithSeparators(name);
  const std::string base = CopyName(request);
  if (base.empty()) return false;
  if (archivesEnabled) {
    ArcEntryInfo entry;
    if (FindArchiveEntry(request, entry) >= 0) {
      name = ExtractQxaMember(request, base, entry);
      return true;
    }
  }
  const std::string lowered = Lowered(request);
  const std::string loweredBase = CopyName(lowered);
  const int32_t count = std::clamp(archivePluginCount, 0, kMaxArchivePlugins);
  for (int32_t j = 0; j < count; ++j) {
    const std::string& entry = ArchivePluginTable[size_t(j)];
    const size_t bar = FindBar(entry);
    if (bar == std::string::npos) continue;
    const std::string archive = entry.substr(0, bar), dll = entry.substr(bar + 1);
    if (IsBuiltInReader(dll)) {
      ArcFile file;
      if (!OpenSimpleMember(file, archive, lowered)) continue;
      const std::string folder = MakeCopyFolder();
      if (folder.empty()) continue;
      if (!WriteSimpleCopy(file, folder + loweredBase)) {
        DiscardCopyFolder(folder);
        continue;
      }
      name = folder + loweredBase;
      return true;
    }
    std::string copy = ExtractThroughPlugin(archive, dll, request, base);
    if (!copy.empty()) {
      name = std::move(copy);
      return true;
    }
  }
  return false;
}

void RemoveExtractedFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash + 1);
  if (CopyFolders().count(folder)) {
    DiscardCopyFolder(folder);
    return;
  }
  // A copy put straight into the temporary folder; nothing outside it is
  // ever deleted here.
  const std::string temp = WithTrailingSlash(tempFolder);
  if (temp.empty() || path.compare(0, temp.size(), temp) != 0) return;
  const std::string_view rest = std::string_view(path).substr(temp.size());
  if (rest.empty() || rest.find('/') != std::string_view::npos || rest == "." || rest == "..") return;
  ::unlink(path.c_str());
}

}  // namespace velm
