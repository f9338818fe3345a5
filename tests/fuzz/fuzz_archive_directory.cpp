// The directory builder and both searches over arbitrary archive bytes. A
// plain reader of the layout, kept here, says what each search must find:
// the directory the first entry whose lower-cased name matches, the
// uncached search the first whose name matches as stored, and either one
// nothing past a truncated header or entry. Found members are then read in
// all three ways under the sanitizers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/arc_directory.h"
#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "test_support.h"

using namespace velm;

namespace {

struct Entry {
  std::string name;
  int kind;
  int64_t offset, packed, length;
  int archive;
};

struct Parsed {
  std::vector<Entry> entries;
  bool truncated = false;
};

uint32_t BE(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

Parsed Parse(const std::string& b, size_t lead, int archive) {
  Parsed p;
  size_t at = lead;
  if (b.size() < at + 6) {
    p.truncated = true;
    return p;
  }
  const uint32_t count = BE(b, at, 2), dataStart = BE(b, at + 2, 4);
  at += 6;
  for (uint32_t i = 0; i < count; ++i) {
    size_t nul = b.find('\0', at);
    if (nul == std::string::npos || nul - at > 255 || b.size() < nul + 14) {
      p.truncated = true;
      return p;
    }
    Entry e{b.substr(at, nul - at), uint8_t(b[nul + 1]), int64_t(dataStart) + BE(b, nul + 2, 4),
            BE(b, nul + 6, 4),      BE(b, nul + 10, 4),  archive};
    p.entries.push_back(e);
    at = nul + 14;
  }
  return p;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Check(const ArcEntryInfo& got, int64_t result, const Entry* want) {
  if (!want) {
    if (result != -1) __builtin_trap();
    return;
  }
  if (result != want->offset || got.offset != want->offset || got.kind != want->kind ||
      got.packedLength != want->packed || got.length != want->length ||
      got.archivePath != (want->archive == 0 ? "arc.qxa" : "arc1.qxa")) {
    __builtin_trap();
  }
}

void ReadMember(const ArcEntryInfo& e) {
  static std::vector<uint8_t> buffer;
  const int64_t cap = e.length < 70000 ? e.length : 70000;
  buffer.assign(size_t(cap) + 20, 0);
  if (OpenArchiveMember(e)) {
    ReadArchiveInput(buffer.data(), cap);
    CloseArchiveInput();
  }
  if (OpenArchiveMember(e)) {
    LzssDecodeToMemory(buffer.data(), e.packedLength, cap);
    CloseArchiveInput();
  }
  uint8_t header[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (OpenArchiveMember(e)) {
    ReadArchiveInput(header, 4);
    CloseArchiveInput();
  }
  // Keep the decoder off pictures too large to fuzz quickly.
  const uint64_t pixels = uint64_t(header[0] << 8 | header[1]) * uint64_t(header[2] << 8 | header[3]);
  if (pixels <= (1u << 16) && OpenArchiveMember(e)) {
    DecodedPicture p;
    DecodeSpbStream(p, e.packedLength);
    CloseArchiveInput();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDir dir;
  if (size < 3) return 0;
  if (::chdir(dir.path().c_str()) != 0) __builtin_trap();
  const size_t lead = data[0] & 3;
  const size_t split = size_t(data[1] << 8 | data[2]) % (size - 2);
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string first = bytes.substr(0, split), second = bytes.substr(split);
  WriteFile("arc.qxa", first);
  WriteFile("arc1.qxa", second);

  Parsed a = Parse(first, lead, 0), b;
  std::vector<Entry> all = a.entries;
  if (!a.truncated) {
    b = Parse(second, lead, 1);
    all.insert(all.end(), b.entries.begin(), b.entries.end());
  }
  const bool truncated = a.truncated || b.truncated;

  CloseArchiveInput();
  ArcDirectory.Reset();
  arcDirectoryBuilt = false;
  archiveFolder.clear();
  extraArchiveFolder.clear();
  ArchivePrefix.oneByte = lead & 1;
  ArchivePrefix.twoBytes = lead & 2;

  std::vector<std::string> requests;
  for (size_t i = 0; i < all.size() && i < 64; ++i) {
    requests.push_back(all[i].name);
    requests.push_back(Lower(all[i].name) + "x");
  }
  requests.push_back("NOT THERE");

  // The first entry a request names: stored names as they are, or lower-cased.
  auto firstMatch = [&](const std::string& r, bool lowerStored) -> const Entry* {
    std::string want = r;
    for (char& c : want) {
      if (c == '/') c = '\\';
    }
    want = Lower(want);
    for (const Entry& e : all) {
      if ((lowerStored ? Lower(e.name) : e.name) == want) return &e;
    }
    return nullptr;
  };

  // Uncached: names compared as stored, and nothing past a truncation.
  for (const std::string& r : requests) {
    const Entry* match = firstMatch(r, false);
    ArcEntryInfo got;
    const int64_t result = FindArchiveEntry(r, got);
    if (!match && truncated) {
      if (result != -1) __builtin_trap();
    } else {
      Check(got, result, match);
    }
    if (result >= 0) ReadMember(got);
  }

  BuildArcDirectory();
  const size_t added = ArcDirectory.entries.size();
  if (added != all.size() || ArcDirectory.entryCount != all.size()) __builtin_trap();
  for (const std::string& r : requests) {
    ArcEntryInfo got;
    Check(got, FindArchiveEntry(r, got), firstMatch(r, true));
  }
  return 0;
}
