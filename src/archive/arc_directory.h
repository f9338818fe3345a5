// The archive directory: every entry of the archive chain, read once per
// process, in 256 buckets chosen by a weighted byte sum of the name.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/strbuf.h"

namespace velm {

struct ArcEntry {
  std::string name;  // lower-cased
  uint8_t archiveIndex = 0;
  uint8_t kind = 0;
  int64_t offset = 0;  // data start + entry offset
  int64_t packedLength = 0;
  int64_t length = 0;
};

// A bucket keeps its entries in the order they were added; a name's first
// entry wins, which the index answers without a walk.
struct ArcBucket {
  std::vector<ArcEntry> entries;
  std::unordered_map<std::string, uint32_t, StringViewHash, std::equal_to<>> first;

  void Append(ArcEntry entry);
  const ArcEntry* Find(std::string_view lowered) const;
};

struct ArcDirectoryT {
  std::array<ArcBucket, 256> buckets;
  // The path the build read archive index n from.
  std::vector<std::string> archivePaths;
  size_t entryCount = 0;
  void Reset();
};
extern ArcDirectoryT ArcDirectory;

// At most 256 archives enter the directory: the index is one byte.
constexpr int kMaxDirectoryArchives = 256;
// The uncached search reads at most arc.qxa .. arc9.qxa of a folder.
constexpr int kUncachedChainLength = 10;

// ASCII A..Z to a..z on every byte, the second byte of a two-byte character
// included, as the stored names were made.
void LowerArcName(std::string& name);
// The weighted sum of the signed bytes (byte i weighs i), low eight bits.
uint8_t ArcBucketOf(std::string_view lowered);

void AddArcDirectoryEntry(std::string_view name, uint8_t archiveIndex, uint8_t kind, int64_t offset,
                          int64_t packedLength, int64_t length);
// The first entry of that name (any case), or null.
const ArcEntry* LookupArcDirectory(std::string_view name);

// Archive n of a folder's chain: folder\arc.qxa, folder\arcN.qxa; the bare
// names for the game folder (empty).
std::string ChainArchivePath(const std::string& folder, int n);

}  // namespace velm
