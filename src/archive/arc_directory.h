// The archive directory: every entry of the archive chain, read once per
// process, found by name.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

struct ArcEntry {
  uint32_t nameOffset = 0;  // into ArcDirectoryT::names, lower-cased
  uint32_t nameLength = 0;
  uint32_t tag = 0;  // the name's hash, high half
  uint8_t archiveIndex = 0;
  uint8_t kind = 0;
  int64_t offset = 0;  // data start + entry offset
  int64_t packedLength = 0;
  int64_t length = 0;
};

// Every entry in the order it was read, and an open-addressed index that
// holds each name's first entry: a later entry of the same name is kept but
// never found. One arena holds the names, so a build allocates little.
struct ArcDirectoryT {
  std::vector<ArcEntry> entries;
  std::string names;
  // Slot: the name's hash in the high half, entry index + 1 in the low half;
  // 0 is an empty slot. The size is a power of two, at most half full.
  std::vector<uint64_t> slots;
  // The path the build read archive index n from.
  std::vector<std::string> archivePaths;
  size_t entryCount = 0;
  void Reset();
  std::string_view NameOf(const ArcEntry& e) const { return {names.data() + e.nameOffset, e.nameLength}; }
};
extern ArcDirectoryT ArcDirectory;

// At most 256 archives enter the directory: the index is one byte.
constexpr int kMaxDirectoryArchives = 256;
// The uncached search reads at most arc.qxa .. arc9.qxa of a folder.
constexpr int kUncachedChainLength = 10;

// ASCII A..Z to a..z on every byte, the second byte of a two-byte character
// included, as the stored names were made.
void LowerArcName(std::string& name);

void AddArcDirectoryEntry(std::string_view name, uint8_t archiveIndex, uint8_t kind, int64_t offset,
                          int64_t packedLength, int64_t length);
// Entries added are found once the index is made again.
void IndexArcDirectory();
// The first entry of that name (any case, `/` or `\`), or null.
const ArcEntry* LookupArcDirectory(std::string_view name);

// Archive n of a folder's chain: folder\arc.qxa, folder\arcN.qxa; the bare
// names for the game folder (empty).
std::string ChainArchivePath(const std::string& folder, int n);

}  // namespace velm
