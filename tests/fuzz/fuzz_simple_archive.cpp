// Extraction over arbitrary outside data: simple archives read by the
// built-in reader, QXA members with lying offsets and lengths, and archive
// plug-ins whose answers (results, info records, the files GetFile leaves
// behind) come from the input through the plug-in hooks. A plain reader of
// each layout, kept here, says what each copy must hold; after every
// removal the temporary folder must be empty again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/arc_directory.h"
#include "archive/arc_file.h"
#include "archive/archive.h"
#include "core/engine.h"
#include "plugins/plugins.h"
#include "test_support.h"

using namespace velm;
namespace fs = std::filesystem;

namespace {

// Reads n bytes, most significant first, so bytes 01 02 give 258. There is no bounds check:
// callers must first make sure that at + n lies within b.
uint32_t BE(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Folds ASCII capitals and turns '/' into '\', byte by byte. Matches compare a stored name with
// this form, so an entry stored with a capital or a '/' never matches here.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == '/') c = '\\';
  }
  return s;
}

// The last component as the engine names a copy: separators that are the
// second byte of a two-byte character do not count.
std::string LastComponent(const std::string& s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = uint8_t(s[i]);
    // In the pair 83 5C the second byte equals '\' but belongs to the character, so both bytes are
    // stepped over. A lead byte at the very end has no partner and counts as a single byte.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < s.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return s.substr(start);
}

// A request ending in a separator has an empty last component, and "." and ".." name folders, so
// no copy can be made for these and extraction must fail.
bool Nameable(const std::string& request) {
  const std::string base = LastComponent(request);
  return !base.empty() && base != "." && base != "..";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened reads as empty, the same as an empty file. CheckCopy therefore
// tests with lstat that the file is there before it compares contents.
std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The bytes [start, start + length) of `b` that exist.
std::string Span(const std::string& b, uint64_t start, uint64_t length) {
  // Testing start first keeps the subtraction below from wrapping and substr from throwing. With
  // 10 bytes, start 7 and length 100 give the last 3 bytes.
  if (start >= b.size()) return {};
  return b.substr(size_t(start), size_t(std::min<uint64_t>(length, b.size() - start)));
}

bool TempFolderEmpty() { return fs::is_empty(tempFolder); }

// A successful extraction: a regular file alone in its own folder directly
// inside the temporary folder, holding `want` (unless `want` is null).
void CheckCopy(const std::string& path, const std::string& base, const std::string* want) {
  const fs::path p(path);
  if (p.filename().string() != base) __builtin_trap();
  // The path must be tempFolder, one folder, then the name. Two parent steps drop the trailing
  // slash that tempFolder carries, so it is added back for the comparison.
  if (p.parent_path().parent_path().string() + "/" != tempFolder) __builtin_trap();
  struct stat st;
  // lstat does not follow links, so a symbolic link left in place of the copy fails the
  // regular-file test.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) __builtin_trap();
  if (want && ReadFile(path) != *want) __builtin_trap();
  // Removal has to take the copy's own folder along with the file, or the emptiness check that
  // follows traps.
  RemoveExtractedFile(path);
  if (!TempFolderEmpty()) __builtin_trap();
}

// ---- simple archives ------------------------------------------------------

struct SimpleEntry {
  std::string name;
  // The start is absolute in the file. It is a sum of two 32-bit fields, held in 64 bits so that
  // it cannot wrap round to a valid position.
  uint64_t start, length;
  size_t end;  // where the entry ends in the file
};

// Layout: a 2-byte count, a 4-byte data start, then for each entry a name, its NUL, a 4-byte
// offset and a 4-byte length.
std::vector<SimpleEntry> ParseSimple(const std::string& b) {
  std::vector<SimpleEntry> out;
  if (b.size() < 6) return out;
  const uint32_t count = BE(b, 0, 2), dataStart = BE(b, 2, 4);
  size_t at = 6;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t nul = b.find('\0', at);
    // An entry needs its NUL and 8 more bytes, hence nul + 9. The first bad entry ends the walk,
    // but those before it stay valid and must still extract.
    if (nul == std::string::npos || nul - at > 255 || b.size() < nul + 9) break;
    out.push_back({b.substr(at, nul - at), uint64_t(dataStart) + BE(b, nul + 1, 4), BE(b, nul + 5, 4), nul + 9});
    at = nul + 9;
  }
  return out;
}

void FuzzSimple(const std::string& bytes) {
  WriteFile("data.arc", bytes);
  const std::vector<SimpleEntry> entries = ParseSimple(bytes);
  std::vector<std::string> requests{"none"};
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    requests.push_back(entries[i].name);
    // The longer name is usually a miss, but it may equal another entry. The expectation is worked
    // out by the same search for every request, so either outcome is checked.
    requests.push_back(entries[i].name + "X");
  }
  ArchivePluginTable[0] = "data.arc|qxunarc.dll";
  archivePluginCount = 1;
  for (const std::string& r : requests) {
    const std::string want = Lower(r);
    const SimpleEntry* match = nullptr;
    // With duplicate names the first entry wins, and the loader must agree.
    for (const SimpleEntry& e : entries) {
      if (e.name == want) {
        match = &e;
        break;
      }
    }
    const bool expect = match && Nameable(want);
    const std::string content = match ? Span(bytes, match->start, match->length) : std::string();

    // Into a folder of the caller's.
    const std::string dest = tempFolder + "dest/";
    fs::create_directory(dest);
    if (ExtractSimpleArchive("data.arc", r, dest) != expect) __builtin_trap();
    if (expect && ReadFile(dest + LastComponent(want)) != content) __builtin_trap();
    // The folder sits inside tempFolder, so it must be gone before the next extraction, whose
    // checks demand an empty temporary folder.
    fs::remove_all(dest);

    // Through the `arc` entry.
    std::string name = r;
    // The argument goes in as the request and comes back as the path of the copy. On failure it
    // must be left unchanged, which the else branch below checks.
    if (ExtractArchivedFile(name) != expect) __builtin_trap();
    if (expect) {
      CheckCopy(name, LastComponent(want), &content);
    } else if (name != r || !TempFolderEmpty()) {
      __builtin_trap();
    }
  }
  archivePluginCount = 0;
}

// ---- QXA members ------------------------------------------------------------

struct QxaEntry {
  std::string name;
  int kind;
  uint64_t start;  // absolute, leading bytes included
  uint64_t packed, length;
};

void FuzzQxa(const std::string& bytes, size_t lead) {
  WriteFile("arc.qxa", bytes);
  std::vector<QxaEntry> entries;
  bool truncated = bytes.size() < lead + 6;
  if (!truncated) {
    const uint32_t count = BE(bytes, lead, 2), dataStart = BE(bytes, lead + 2, 4);
    size_t at = lead + 6;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t nul = bytes.find('\0', at);
      // After the name come its NUL, a kind byte and three 4-byte fields: offset, packed size and
      // length, 14 bytes in all.
      if (nul == std::string::npos || nul - at > 255 || bytes.size() < nul + 14) {
        truncated = true;
        break;
      }
      entries.push_back({bytes.substr(at, nul - at), uint8_t(bytes[nul + 1]),
                         lead + uint64_t(dataStart) + BE(bytes, nul + 2, 4), BE(bytes, nul + 6, 4),
                         BE(bytes, nul + 10, 4)});
      at = nul + 14;
    }
  }
  // Drops any directory left from the previous input; otherwise members could be looked up in an
  // archive that has since been overwritten.
  ArcDirectory.Reset();
  arcDirectoryBuilt = false;
  archivesEnabled = true;
  // The two flags add up to the same number of leading bytes that the parser above skipped: lead 3
  // sets both, for 1 + 2 bytes.
  ArchivePrefix.oneByte = lead & 1;
  ArchivePrefix.twoBytes = lead & 2;
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    const std::string& r = entries[i].name;
    // The uncached search compares stored names as they are.
    const QxaEntry* match = nullptr;
    for (const QxaEntry& e : entries) {
      if (e.name == Lower(r)) {
        match = &e;
        break;
      }
    }
    // spb members are a fatal error, which ends the process.
    if (!match || match->kind == 1) continue;
    std::string name = r;
    const bool expect = Nameable(r);
    if (ExtractArchivedFile(name) != expect) __builtin_trap();
    if (!expect) continue;
    std::string content;
    // A plain member holds the smaller of its two sizes, cut again where the file ends. For kinds
    // other than 0 and 2, content stays empty and the copy must be empty too.
    if (match->kind == 0) content = Span(bytes, match->start, std::min(match->packed, match->length));
    const bool known = match->kind != 2;
    if (match->kind == 2) {
      // LZSS never makes more than 17 bytes of 13 bits of what exists.
      const uint64_t available = Span(bytes, match->start, match->packed).size();
      // Dividing before multiplying counts whole 13-bit codes, and the last 17 allows for the
      // remainder. For 26 bytes: 208 / 13 = 16 codes, so at most 272 + 17 = 289.
      if (uint64_t(fs::file_size(name)) > available * 8 / 13 * 17 + 17) __builtin_trap();
    }
    // The copy keeps the letter case of the request, unlike in FuzzSimple, where it carries the
    // lowered name.
    CheckCopy(name, LastComponent(Backslashed(r)), known ? &content : nullptr);
  }
  archivesEnabled = false;
  ArchivePrefix = ArchivePrefixT{};
}

// ---- archive plug-in answers ---------------------------------------------------

// What the fake plug-in answers, taken from the input.
struct Answers {
  bool hasInfo = true, hasGet = true;
  int32_t infoResult = 0, getResult = 0;
  std::string info;  // written over the record's first bytes
  int action = 0;
  std::string content;
  std::string folderSeen;
};
// Global because the hooks hand out plain function pointers, which cannot carry state. FuzzPlugin
// fills it before extracting, and the fake functions read it.
Answers answers;

enum Action { kNothing, kExact, kOtherCase, kOtherName, kLink, kFolder, kTwoFiles, kActions };

std::string requestBase;

int32_t FakeGetFileInfo(const char*, int32_t, const char*, uint32_t, uint8_t* info) {
  std::copy(answers.info.begin(), answers.info.begin() + std::min<size_t>(answers.info.size(), 428), info);
  return answers.infoResult;
}

int32_t FakeGetFile(const char*, int32_t, const char* folder, uint32_t, void*, int32_t) {
  answers.folderSeen = folder;
  const std::string dir = folder;
  std::string flipped = requestBase;
  for (char& c : flipped) {
    if (c >= 'a' && c <= 'z')
      c -= 'a' - 'A';
    else if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
  }
  switch (answers.action) {
    case kExact:
      WriteFile(dir + requestBase, answers.content);
      break;
    case kOtherCase:
      WriteFile(dir + flipped, answers.content);
      break;
    case kOtherName:
      WriteFile(dir + requestBase + ".other", answers.content);
      break;
    case kLink:
      // The link points at a real file in the game folder. Extraction must refuse it, and cleaning
      // up must remove the link without touching its target, which FuzzPlugin checks at the end.
      fs::create_symlink(fs::current_path() / "keep.txt", dir + requestBase);
      break;
    case kFolder:
      fs::create_directory(dir + requestBase);
      // The file inside makes the folder non-empty, so cleaning up after this refused answer has
      // to remove a whole tree.
      WriteFile(dir + requestBase + "/inner", answers.content);
      break;
    case kTwoFiles:
      WriteFile(dir + requestBase, answers.content);
      // A second file does not spoil the extraction, but it must disappear with the folder when
      // the copy is removed.
      WriteFile(dir + "extra.bin", "extra");
      break;
    default:
      break;
  }
  return answers.getResult;
}

void FuzzPlugin(const uint8_t* data, size_t size) {
  if (size < 12) return;
  answers = Answers{};
  answers.hasInfo = data[0] & 1;
  answers.hasGet = data[0] & 2;
  // A set bit does not guarantee an error: byte 128 still gives 0. The expectation below therefore
  // tests the result itself, not the bit.
  answers.infoResult = (data[0] & 4) ? int32_t(data[1]) - 128 : 0;
  answers.getResult = (data[0] & 8) ? int32_t(data[2]) - 128 : 0;
  answers.action = data[3] % kActions;
  const size_t infoLength = data[4] % 16;
  const size_t nameLength = 1 + data[5] % 24;
  size_t at = 6;
  answers.info.assign(reinterpret_cast<const char*>(data + at), std::min(infoLength, size - at));
  at += answers.info.size();
  std::string request(reinterpret_cast<const char*>(data + at), std::min(nameLength, size - at));
  at += request.size();
  answers.content.assign(reinterpret_cast<const char*>(data + at), size - at);
  // Names a C string can carry; the plug-in writes with '/' as a separator.
  request.erase(std::remove(request.begin(), request.end(), '\0'), request.end());
  std::replace(request.begin(), request.end(), '/', '\\');
  // Must come after the NULs are removed and the slashes replaced, since the fake plug-in writes
  // under this name and CheckCopy compares against it.
  requestBase = LastComponent(request);

  archivePluginHooks.getFileInfo = [](const std::string&) {
    return answers.hasInfo ? &FakeGetFileInfo : VelmGetFileInfoFn(nullptr);
  };
  archivePluginHooks.getFile = [](const std::string&) {
    return answers.hasGet ? &FakeGetFile : VelmGetFileFn(nullptr);
  };
  ArchivePluginTable[0] = "list.arc|plug.dll";
  archivePluginCount = 1;

  // Rebuilds the record as the engine should see it, zero beyond the supplied bytes. The position
  // is little-endian in bytes 8 to 11, so fewer than 9 info bytes leave it 0 and extraction must
  // fail.
  uint8_t record[428] = {};
  std::copy(answers.info.begin(), answers.info.end(), record);
  const uint32_t position =
      uint32_t(record[8]) | uint32_t(record[9]) << 8 | uint32_t(record[10]) << 16 | uint32_t(record[11]) << 24;
  // Case-insensitive names fold ASCII letters only; a flipped name that
  // equals the request is the exact one.
  const bool written = answers.action == kExact || answers.action == kOtherCase || answers.action == kTwoFiles;
  const bool expect = Nameable(request) && answers.hasInfo && answers.infoResult == 0 && position != 0 &&
                      answers.hasGet && answers.getResult == 0 && written;
  std::string name = request;
  if (ExtractArchivedFile(name) != expect) __builtin_trap();
  if (expect) {
    if (fs::path(name).parent_path().string() + "/" != answers.folderSeen) __builtin_trap();
    // Even when the plug-in wrote the name in flipped case, the returned path must be spelled as
    // requested.
    CheckCopy(name, requestBase, &answers.content);
  } else if (name != request || !TempFolderEmpty()) {
    __builtin_trap();
  }
  if (ReadFile("keep.txt") != "game file") __builtin_trap();
  // Puts the real hooks back, so that later inputs do not reach the fake functions.
  archivePluginHooks = DefaultArchivePluginHooks();
  archivePluginCount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both folders outlive a single input, so each run must leave the temporary one empty for the
  // next.
  static test::TempDir game, temp;
  if (size < 1) return 0;
  if (::chdir(game.path().c_str()) != 0) __builtin_trap();
  tempFolder = temp.path() + "/";
  WriteFile("keep.txt", "game file");
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      FuzzSimple(bytes);
      break;
    case 1:
      // Bits 2 and 3 of the selector byte give 0 to 3 leading bytes: 13 % 3 is 1, which picks this
      // case, and 13 >> 2 gives 3.
      FuzzQxa(bytes, (data[0] >> 2) & 3);
      break;
    default:
      FuzzPlugin(data + 1, size - 1);
      break;
  }
  return 0;
}
