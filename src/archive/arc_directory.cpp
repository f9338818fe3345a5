#include "archive/arc_directory.h"

#include <algorithm>

#include "archive/arc_file.h"
#include "archive/archive.h"

namespace velm {

bool archivesEnabled = false;
ArchivePrefixT ArchivePrefix;
std::string archiveFolder;
std::string extraArchiveFolder;
bool arcDirectoryBuilt = false;
ArcDirectoryT ArcDirectory;

int64_t ArchiveLeadingBytes() { return (ArchivePrefix.oneByte ? 1 : 0) + (ArchivePrefix.twoBytes ? 2 : 0); }

void ArchiveRunDefaults() { archiveFolder.clear(); }

void BuildArchiveDirectoryOnce() {
  if (archivesEnabled) BuildArcDirectory();
}

void ArcBucket::Append(ArcEntry entry) {
  first.try_emplace(entry.name, uint32_t(entries.size()));
  entries.push_back(std::move(entry));
}

const ArcEntry* ArcBucket::Find(std::string_view lowered) const {
  auto it = first.find(lowered);
  return it == first.end() ? nullptr : &entries[it->second];
}

void ArcDirectoryT::Reset() {
  for (ArcBucket& b : buckets) {
    b.entries.clear();
    b.first.clear();
  }
  archivePaths.clear();
  entryCount = 0;
}

void LowerArcName(std::string& name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
}

uint8_t ArcBucketOf(std::string_view lowered) {
  uint32_t h = 0;
  for (size_t i = 0; i < lowered.size(); ++i) h += uint32_t(i) * uint32_t(int32_t(int8_t(lowered[i])));
  return uint8_t(h);
}

void AddArcDirectoryEntry(std::string_view name, uint8_t archiveIndex, uint8_t kind, int64_t offset,
                          int64_t packedLength, int64_t length) {
  ArcEntry e;
  e.name.assign(name);
  LowerArcName(e.name);
  e.archiveIndex = archiveIndex;
  e.kind = kind;
  e.offset = offset;
  e.packedLength = packedLength;
  e.length = length;
  ArcBucket& bucket = ArcDirectory.buckets[ArcBucketOf(e.name)];
  bucket.Append(std::move(e));
  ++ArcDirectory.entryCount;
}

const ArcEntry* LookupArcDirectory(std::string_view name) {
  // Stored names are at most 255 bytes.
  if (name.size() > kArcNameMax) return nullptr;
  char lowered[kArcNameMax];
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  std::string_view key(lowered, name.size());
  return ArcDirectory.buckets[ArcBucketOf(key)].Find(key);
}

std::string ChainArchivePath(const std::string& folder, int n) {
  std::string file = n == 0 ? "arc.qxa" : "arc" + std::to_string(n) + ".qxa";
  return folder.empty() ? file : folder + "\\" + file;
}

namespace {

struct RawEntry {
  std::string name;
  uint8_t kind = 0;
  uint32_t offset = 0, packedLength = 0, length = 0;
};

enum class Scan { kAll, kStopped, kTruncated };

// Reads the header and the entries in order, handing each to `onEntry` with
// the data start; stops when it returns true. The file ending inside the
// header or an entry (a name without its NUL included) is kTruncated.
template <typename OnEntry>
Scan ScanArchive(ArcFile& file, OnEntry&& onEntry) {
  for (int64_t i = ArchiveLeadingBytes(); i > 0; --i) {
    if (file.ReadByte() < 0) return Scan::kTruncated;
  }
  uint32_t count = 0, dataStart = 0;
  if (!ReadBE16(file, count) || !ReadBE32(file, dataStart)) return Scan::kTruncated;
  RawEntry e;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadCString(file, e.name)) return Scan::kTruncated;
    int kind = file.ReadByte();
    if (kind < 0) return Scan::kTruncated;
    e.kind = uint8_t(kind);
    if (!ReadBE32(file, e.offset) || !ReadBE32(file, e.packedLength) || !ReadBE32(file, e.length)) {
      return Scan::kTruncated;
    }
    if (onEntry(e, dataStart)) return Scan::kStopped;
  }
  return Scan::kAll;
}

void FillInfo(ArcEntryInfo& out, int32_t kind, int64_t offset, int64_t packedLength, int64_t length,
              const std::string& path) {
  out.kind = kind;
  out.offset = offset;
  out.packedLength = packedLength;
  out.length = length;
  out.archivePath = path;
}

enum class Chain { kFound, kMissingArchive, kEnd, kTruncated };

// The uncached search: the folder's arc.qxa .. arc9.qxa in order, stored
// names compared as they are with the lower-cased request.
Chain SearchChainUncached(const std::string& folder, const std::string& lowered, ArcEntryInfo& out) {
  for (int n = 0; n < kUncachedChainLength; ++n) {
    const std::string path = ChainArchivePath(folder, n);
    ArcFile file;
    if (!OpenArcFile(file, path, "rb")) return Chain::kMissingArchive;
    Scan scan = ScanArchive(file, [&](const RawEntry& e, uint32_t dataStart) {
      if (e.name != lowered) return false;
      FillInfo(out, e.kind, int64_t(dataStart) + e.offset, e.packedLength, e.length, path);
      return true;
    });
    if (scan == Scan::kStopped) return Chain::kFound;
    if (scan == Scan::kTruncated) return Chain::kTruncated;
  }
  return Chain::kEnd;
}

std::string RequestName(const std::string& name) {
  std::string copy = name;
  std::replace(copy.begin(), copy.end(), '/', '\\');
  return copy;
}

}  // namespace

void BuildArcDirectory() {
  if (arcDirectoryBuilt) return;
  arcDirectoryBuilt = true;
  for (int n = 0; n < kMaxDirectoryArchives; ++n) {
    std::string path;
    if (!archiveFolder.empty()) {
      path = ChainArchivePath(archiveFolder, n);
    } else if (n < 10) {
      path = ChainArchivePath("", n);
    } else if (n == 10 && !extraArchiveFolder.empty()) {
      // The extra folder joins only a complete chain of the game folder.
      path = ChainArchivePath(extraArchiveFolder, 0);
    } else {
      break;
    }
    ArcFile file;
    if (!OpenArcFile(file, path, "rb")) break;
    ArcDirectory.archivePaths.push_back(path);
    Scan scan = ScanArchive(file, [n](const RawEntry& e, uint32_t dataStart) {
      AddArcDirectoryEntry(e.name, uint8_t(n), e.kind, int64_t(dataStart) + e.offset, e.packedLength, e.length);
      return false;
    });
    if (scan == Scan::kTruncated) break;
  }
}

int64_t FindArchiveEntry(const std::string& name, ArcEntryInfo& out) {
  out = ArcEntryInfo{};
  std::string request = RequestName(name);
  if (arcDirectoryBuilt) {
    if (const ArcEntry* e = LookupArcDirectory(request)) {
      const std::vector<std::string>& paths = ArcDirectory.archivePaths;
      FillInfo(out, e->kind, e->offset, e->packedLength, e->length,
               e->archiveIndex < paths.size() ? paths[e->archiveIndex] : std::string());
      return out.offset;
    }
    if (extraArchiveFolder.empty()) return -1;
    LowerArcName(request);
    if (SearchChainUncached(extraArchiveFolder, request, out) == Chain::kFound) return out.offset;
    out = ArcEntryInfo{};
    return -1;
  }
  LowerArcName(request);
  Chain chain = SearchChainUncached(archiveFolder, request, out);
  if (chain == Chain::kMissingArchive && !extraArchiveFolder.empty()) {
    chain = SearchChainUncached(extraArchiveFolder, request, out);
  }
  if (chain == Chain::kFound) return out.offset;
  out = ArcEntryInfo{};
  return -1;
}

bool OpenArchiveMember(const ArcEntryInfo& entry) {
  CloseArchiveInput();
  if (entry.offset < 0 || !OpenArcFile(archiveInFile, entry.archivePath, "rb")) return false;
  const int64_t start = ArchiveLeadingBytes() + entry.offset;
  if (start > archiveInFile.length()) {
    archiveInFile.Close();
    return false;
  }
  archiveInFile.Seek(start);
  archiveInFile.SetLimit(start + std::max<int64_t>(entry.packedLength, 0));
  return true;
}

void CloseArchiveInput() { archiveInFile.Close(); }

int64_t ReadArchiveInput(uint8_t* buffer, int64_t count) {
  if (!buffer || count <= 0 || !archiveInFile.IsOpen()) return 0;
  return int64_t(archiveInFile.Read(buffer, size_t(count)));
}

int64_t ArchiveInputLeft() {
  if (!archiveInFile.IsOpen()) return 0;
  return std::max<int64_t>(archiveInFile.limit() - archiveInFile.Tell(), 0);
}

}  // namespace velm
