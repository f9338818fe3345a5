/*
 * Finds members of the numbered archives by name and opens their stored bytes for reading.
 * BuildArcDirectory scans the archives in order, collects their entries in ArcDirectory and
 * indexes them in a hash table; FindArchiveEntry then answers from that table, or by scanning the
 * files themselves while it has not been built. The ArcEntryInfo it fills goes to
 * OpenArchiveMember, which limits the shared archiveInFile to that member for ReadArchiveInput and
 * ArchiveInputLeft. Offsets are kept without the archive's leading bytes, which are added only on
 * opening.
 */
#include "archive/arc_directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "archive/arc_file.h"
#include "archive/archive.h"

namespace velm {

bool archivesEnabled = false;
ArchivePrefixT ArchivePrefix;
std::string archiveFolder;
std::string extraArchiveFolder;
// Chooses the path FindArchiveEntry takes: the table once set, a scan of the files before.
bool arcDirectoryBuilt = false;
ArcDirectoryT ArcDirectory;

// The two flags add up: with both set, 3 bytes precede the header.
int64_t ArchiveLeadingBytes() { return (ArchivePrefix.oneByte ? 1 : 0) + (ArchivePrefix.twoBytes ? 2 : 0); }

void ArchiveRunDefaults() { archiveFolder.clear(); }

void BuildArchiveDirectoryOnce() {
  if (archivesEnabled) BuildArcDirectory();
}

namespace {

uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Eight bytes at a time; the tail is read as whole words that may overlap
// bytes already mixed in (the length is mixed in too), never byte by byte.
// The index compares the hash's high half before any name.
uint64_t HashName(const char* p, size_t n) {
  // With 11 bytes, the loop mixes bytes 0 to 7 and the tail word is bytes 3 to 10. With 5, the two
  // halves are bytes 0 to 3 and 1 to 4. With 1, the three picks are the same byte.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  const char* end = p + n;
  uint64_t w;
  if (n >= 8) {
    for (; end - p > 8; p += 8) {
      h = (h ^ Load64(p)) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    w = Load64(end - 8);
  } else if (n >= 4) {
    w = uint64_t(Load32(p)) | uint64_t(Load32(end - 4)) << 32;
  } else if (n > 0) {
    w = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(end[-1])) << 16;
  } else {
    w = 0;
  }
  h = (h ^ w) * 0x94D049BB133111EBull;
  h ^= h >> 29;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
  return h;
}

uint32_t TagOf(uint64_t hash) { return uint32_t(hash >> 32); }

// The slot holding `name`, or the empty slot where it would go.
size_t ProbeSlot(const ArcDirectoryT& d, std::string_view name, uint32_t tag) {
  // The table size must be a power of two for the mask to work, and at least one slot must be
  // empty or a search for an absent name would not end. IndexArcDirectory ensures both.
  const size_t mask = d.slots.size() - 1;
  for (size_t pos = tag & mask;; pos = (pos + 1) & mask) {
    const uint64_t slot = d.slots[pos];
    if (slot == 0) return pos;
    // The high half of a slot is the tag and the low half the entry's number plus one, so an
    // occupied slot is not 0 even when the tag is. The name is compared only when the tags agree.
    if (uint32_t(slot >> 32) == tag && d.NameOf(d.entries[uint32_t(slot) - 1]) == name) return pos;
  }
}

}  // namespace

// Leaves arcDirectoryBuilt as it is, so this alone does not make BuildArcDirectory scan again.
void ArcDirectoryT::Reset() {
  entries.clear();
  names.clear();
  slots.clear();
  archivePaths.clear();
  entryCount = 0;
}

void LowerArcName(std::string& name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
}

// Appends the entry and its lower-cased name but does not touch the slots; LookupArcDirectory
// cannot find it until IndexArcDirectory has run. The name must not point into ArcDirectory.names,
// which may move when it grows.
void AddArcDirectoryEntry(std::string_view name, uint8_t archiveIndex, uint8_t kind, int64_t offset,
                          int64_t packedLength, int64_t length) {
  ArcDirectoryT& d = ArcDirectory;
  ArcEntry& e = d.entries.emplace_back();
  // An offset into the shared name storage rather than a pointer, since that storage may be
  // reallocated by later entries.
  e.nameOffset = uint32_t(d.names.size());
  e.nameLength = uint32_t(name.size());
  d.names.resize(d.names.size() + name.size());
  char* out = d.names.data() + e.nameOffset;
  for (char c : name) *out++ = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  e.tag = TagOf(HashName(d.names.data() + e.nameOffset, name.size()));
  e.archiveIndex = archiveIndex;
  e.kind = kind;
  e.offset = offset;
  e.packedLength = packedLength;
  e.length = length;
  ++d.entryCount;
}

void IndexArcDirectory() {
  ArcDirectoryT& d = ArcDirectory;
  const size_t n = d.entries.size();
  // At least twice as many slots as entries keeps probe runs short: 3,000 entries need 6,000 and
  // get 8,192.
  size_t size = 1024;
  while (size < 2 * n) size *= 2;
  d.slots.assign(size, 0);
  const size_t mask = size - 1;
  // Entries go in ordered by their home slot (a stable counting sort on its
  // top bits), so the inserts walk the table instead of missing the cache
  // on every one; entries of one name share a home and keep their order, so
  // the first is in first and keeps the name.
  const int shift = std::countr_zero(size) - 10;
  // Counts are stored one place up, so after the running sum start[g] is the first position of
  // group g. With 8,192 slots the shift is 3, and each of the 1,024 groups covers 8 neighbouring
  // home slots.
  std::vector<uint32_t> start(1025, 0);
  for (const ArcEntry& e : d.entries) ++start[((e.tag & mask) >> shift) + 1];
  for (size_t g = 1; g <= 1024; ++g) start[g] += start[g - 1];
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[start[(d.entries[i].tag & mask) >> shift]++] = i;
  for (uint32_t i : order) {
    const ArcEntry& e = d.entries[i];
    const size_t pos = ProbeSlot(d, d.NameOf(e), e.tag);
    // A slot already taken here holds the same name, and the earlier entry stays. This is how a
    // lower-numbered archive wins over a later one.
    if (d.slots[pos] == 0) d.slots[pos] = uint64_t(e.tag) << 32 | (i + 1);
  }
}

// The result points into ArcDirectory.entries, so it does not outlast a Reset or an added entry
// that makes the vector grow.
const ArcEntry* LookupArcDirectory(std::string_view name) {
  const ArcDirectoryT& d = ArcDirectory;
  // Stored names are at most 255 bytes.
  if (name.size() > kArcNameMax || d.slots.empty()) return nullptr;
  // The length check above keeps the name within this buffer. Folding must match
  // AddArcDirectoryEntry exactly, or the hashes would differ; the request's slashes also become
  // backslashes.
  char lowered[kArcNameMax];
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c == '/' ? '\\' : c;
  }
  const std::string_view key(lowered, name.size());
  const uint64_t slot = d.slots[ProbeSlot(d, key, TagOf(HashName(lowered, key.size())))];
  return slot == 0 ? nullptr : &d.entries[uint32_t(slot) - 1];
}

// Number 0 has no digit: folder "game" gives game\arc.qxa for 0 and game\arc3.qxa for 3.
std::string ChainArchivePath(const std::string& folder, int n) {
  std::string file = n == 0 ? "arc.qxa" : "arc" + std::to_string(n) + ".qxa";
  return folder.empty() ? file : folder + "\\" + file;
}

namespace {

// One record is reused for all entries of a scan, so a callback must copy what it wants to keep.
// The offset counts from the archive's data start.
struct RawEntry {
  std::string name;
  uint8_t kind = 0;
  uint32_t offset = 0, packedLength = 0, length = 0;
};

enum class Scan { kAll, kStopped, kTruncated };

// Reads the header and the entries in order, handing each to `onEntry` with
// the data start; stops when it returns true. The file ending inside the
// header or an entry (a name without its NUL included) is kTruncated.
template <typename OnEntry, typename OnCount>
Scan ScanArchive(ArcFile& file, OnEntry&& onEntry, OnCount&& onCount) {
  for (int64_t i = ArchiveLeadingBytes(); i > 0; --i) {
    if (file.ReadByte() < 0) return Scan::kTruncated;
  }
  uint32_t count = 0, dataStart = 0;
  if (!ReadBE16(file, count) || !ReadBE32(file, dataStart)) return Scan::kTruncated;
  // Reported before any entry is read, so the caller can reserve room.
  onCount(count);
  RawEntry e;
  constexpr size_t kFields = 13;  // kind, offset, packed length, length
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadCString(file, e.name)) return Scan::kTruncated;
    const uint8_t* data;
    // When all 13 bytes are at hand they are decoded in one go. Otherwise the fields are read
    // singly, which also detects a file that ends among them.
    if (file.Peek(data) >= kFields) {
      e.kind = data[0];
      e.offset = LoadBE32(data + 1);
      e.packedLength = LoadBE32(data + 5);
      e.length = LoadBE32(data + 9);
      file.Skip(kFields);
    } else {
      int kind = file.ReadByte();
      if (kind < 0) return Scan::kTruncated;
      e.kind = uint8_t(kind);
      if (!ReadBE32(file, e.offset) || !ReadBE32(file, e.packedLength) || !ReadBE32(file, e.length)) {
        return Scan::kTruncated;
      }
    }
    if (onEntry(e, dataStart)) return Scan::kStopped;
  }
  return Scan::kAll;
}

template <typename OnEntry>
Scan ScanArchive(ArcFile& file, OnEntry&& onEntry) {
  return ScanArchive(file, onEntry, [](uint32_t) {});
}

void FillInfo(ArcEntryInfo& out, int32_t kind, int64_t offset, int64_t packedLength, int64_t length,
              const std::string& path) {
  out.kind = kind;
  out.offset = offset;
  out.packedLength = packedLength;
  out.length = length;
  out.archivePath = path;
}

// As a fresh ArcEntryInfo, keeping the path's storage for the next lookup.
void ClearInfo(ArcEntryInfo& out) {
  out.kind = 0;
  // Marks the record as not found; OpenArchiveMember refuses a negative offset.
  out.offset = -1;
  out.packedLength = 0;
  out.length = 0;
  out.archivePath.clear();
}

// The reason a search ended matters to FindArchiveEntry: before the directory is built, only
// kMissingArchive leads on to the extra folder.
enum class Chain { kFound, kMissingArchive, kEnd, kTruncated };

// The uncached search: the folder's arc.qxa .. arc9.qxa in order, stored
// names compared as they are with the lower-cased request.
Chain SearchChainUncached(const std::string& folder, const std::string& lowered, ArcEntryInfo& out) {
  for (int n = 0; n < kUncachedChainLength; ++n) {
    const std::string path = ChainArchivePath(folder, n);
    ArcFile file;
    // The first gap ends the chain: without arc2.qxa, an existing arc3.qxa is not looked at.
    if (!OpenArcFile(file, path, "rb")) return Chain::kMissingArchive;
    Scan scan = ScanArchive(file, [&](const RawEntry& e, uint32_t dataStart) {
      if (e.name != lowered) return false;
      // Widened before adding, so a data start of 3,000,000,000 and an offset of 2,000,000,000 do
      // not wrap at 32 bits.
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
  // Set before the scan, so a build that finds no archive or stops early is not tried again.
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
    // Each pass adds one path or leaves the loop, so the path's index equals n, the number stored
    // in its entries.
    ArcDirectory.archivePaths.push_back(path);
    Scan scan = ScanArchive(
        file,
        [n](const RawEntry& e, uint32_t dataStart) {
          AddArcDirectoryEntry(e.name, uint8_t(n), e.kind, int64_t(dataStart) + e.offset, e.packedLength,
                               e.length);
          return false;
        },
        [](uint32_t count) {
          std::vector<ArcEntry>& entries = ArcDirectory.entries;
          const size_t need = entries.size() + count;
          // Reserving only the exact need could move all entries again for each archive. With
          // 1,000 entries in a full vector and 10 more to come, this reserves 2,000.
          if (need > entries.capacity()) entries.reserve(std::max(need, 2 * entries.capacity()));
        });
    // Entries read before the break in the file stay, and the index below still covers them; later
    // archives are not opened.
    if (scan == Scan::kTruncated) break;
  }
  IndexArcDirectory();
}

// Returns the member's offset, or -1 with the record cleared. Case and slash direction in the
// request do not matter.
int64_t FindArchiveEntry(const std::string& name, ArcEntryInfo& out) {
  ClearInfo(out);
  if (arcDirectoryBuilt) {
    if (const ArcEntry* e = LookupArcDirectory(name)) {
      const std::vector<std::string>& paths = ArcDirectory.archivePaths;
      // Static so that both branches are lvalues and the path is not copied into a temporary
      // string.
      static const std::string kNoPath;
      FillInfo(out, e->kind, e->offset, e->packedLength, e->length,
               e->archiveIndex < paths.size() ? paths[e->archiveIndex] : kNoPath);
      return out.offset;
    }
    if (extraArchiveFolder.empty()) return -1;
    std::string request = RequestName(name);
    LowerArcName(request);
    // A name missing from the table is searched for in the extra folder's whole chain, opening its
    // files anew on every such call.
    if (SearchChainUncached(extraArchiveFolder, request, out) == Chain::kFound) return out.offset;
    ClearInfo(out);
    return -1;
  }
  std::string request = RequestName(name);
  LowerArcName(request);
  Chain chain = SearchChainUncached(archiveFolder, request, out);
  // A chain that was complete or broke off in a damaged archive ends the search here.
  if (chain == Chain::kMissingArchive && !extraArchiveFolder.empty()) {
    chain = SearchChainUncached(extraArchiveFolder, request, out);
  }
  if (chain == Chain::kFound) return out.offset;
  ClearInfo(out);
  return -1;
}

// There is one archive input at a time: the previous member is closed first, even if opening the
// new one then fails.
bool OpenArchiveMember(const ArcEntryInfo& entry) {
  CloseArchiveInput();
  if (entry.offset < 0 || !OpenArcFile(archiveInFile, entry.archivePath, "rb")) return false;
  const int64_t start = ArchiveLeadingBytes() + entry.offset;
  // A start equal to the file's length is accepted, which lets an empty member stand at the very
  // end.
  if (start > archiveInFile.length()) {
    archiveInFile.Close();
    return false;
  }
  archiveInFile.Seek(start);
  // With 3 leading bytes, offset 1000 and packed length 200, reading runs from 1003 up to 1203. A
  // negative packed length counts as 0.
  archiveInFile.SetLimit(start + std::max<int64_t>(entry.packedLength, 0));
  return true;
}

void CloseArchiveInput() { archiveInFile.Close(); }

// Delivers the bytes as stored, without unpacking them; the result is 0 when nothing is open or
// nothing was asked for.
int64_t ReadArchiveInput(uint8_t* buffer, int64_t count) {
  if (!buffer || count <= 0 || !archiveInFile.IsOpen()) return 0;
  return int64_t(archiveInFile.Read(buffer, size_t(count)));
}

int64_t ArchiveInputLeft() {
  if (!archiveInFile.IsOpen()) return 0;
  // Counts packed bytes up to the member's end, not the file's.
  return std::max<int64_t>(archiveInFile.limit() - archiveInFile.Tell(), 0);
}

}  // namespace velm
