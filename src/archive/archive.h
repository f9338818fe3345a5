// Archives: the calls the core and the media loaders make.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velm/plugin.h"

namespace velm {

// Run start: archiveFolder is emptied (qxadir holds for one run).
void ArchiveRunDefaults();
// Builds the archive directory on the first call when archives are on.
void BuildArchiveDirectoryOnce();

// Set by qxa, qx2 and qx3; never cleared while the process runs.
extern bool archivesEnabled;

// The leading bytes before an archive's entry count: one with qx2, two with
// qx3, three with both. Never cleared.
struct ArchivePrefixT {
  int32_t oneByte = 0;   // qx2
  int32_t twoBytes = 0;  // qx3
};
extern ArchivePrefixT ArchivePrefix;
int64_t ArchiveLeadingBytes();

// The folder of the archive chain (qxadir), without a trailing `\`; empty
// is the game folder. Emptied at every run start.
extern std::string archiveFolder;
// One more folder whose chain is searched after the directory (addqxadir),
// without a trailing `\`; empty is none. Kept across runs.
extern std::string extraArchiveFolder;
// Set when the directory build starts; the directory is built once per process.
extern bool arcDirectoryBuilt;
void BuildArcDirectory();

// Where a member lives: its kind (0 stored, 1 spb, 2 LZSS), its absolute
// offset, its packed and unpacked lengths and the archive's path.
struct ArcEntryInfo {
  int32_t kind = 0;
  int64_t offset = -1;
  int64_t packedLength = 0;
  int64_t length = 0;
  std::string archivePath;
};

// The member's absolute offset, or -1 when no archive holds the name
// (`/` and `\` both separate folders; case does not matter).
int64_t FindArchiveEntry(const std::string& name, ArcEntryInfo& out);

// Opens the member's archive as the archive input stream, positioned at its
// data (the leading bytes plus the offset). False when it cannot be opened
// or the member starts past the end of the file. Reads stop at the end of
// the member's packed bytes or of the file, whichever comes first.
bool OpenArchiveMember(const ArcEntryInfo& entry);
void CloseArchiveInput();
// Reads up to `count` stored bytes of the open member; the number read.
int64_t ReadArchiveInput(uint8_t* buffer, int64_t count);
// The bytes of the open member that can still be read.
int64_t ArchiveInputLeft();
// Decodes the open LZSS member into `buffer`, writing at most `capacity` bytes.
void LzssDecodeToMemory(uint8_t* buffer, int64_t packedLength, int64_t capacity);

// A decoded picture: bottom-up rows of 24-bit B,G,R, each row padded to a
// multiple of four bytes.
struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};
// The one image limit of every decoder, in bytes of pixel rows.
constexpr int64_t kMaxImageBytes = int64_t(256) << 20;
// spb from the open archive member, bounded by its packed length; false for a
// failed load (a width or height of 0, or a picture over the image limit).
bool DecodeSpbStream(DecodedPicture& out, int64_t packedLength);
bool DecodeSpbFile(DecodedPicture& out, const std::string& path);
// The same decoder over an spb image in memory.
bool DecodeSpbBuffer(DecodedPicture& out, const uint8_t* data, size_t size);

// Copies a member of the archives (or of an archive plug-in's archive) into
// a folder of its own inside the temporary folder and replaces `name` by the
// copy's path; false when no archive holds it, or when its last component
// (empty, `.`, `..`) cannot name a file. The caller removes the copy with
// RemoveExtractedFile.
bool ExtractArchivedFile(std::string& name);
// Deletes a copy ExtractArchivedFile made, with its folder. A path outside
// the temporary folder is left alone.
void RemoveExtractedFile(const std::string& path);
// The simple archive format: u16 count, u32 data start D, then entries of
// name, NUL, u32 offset, u32 length (big-endian); a member lies at D +
// offset. Copies `member` (any case, `/` or `\`) into `destFolder` under its
// lower-cased last component; false when the archive does not hold it.
bool ExtractSimpleArchive(const std::string& archivePath, const std::string& member, const std::string& destFolder);

// Where extraction finds an archive plug-in's two entries: the DLL cache.
// Tests and fuzzers put their own in.
struct ArchivePluginHooks {
  VelmGetFileInfoFn (*getFileInfo)(const std::string& dll);
  VelmGetFileFn (*getFile)(const std::string& dll);
};
extern ArchivePluginHooks archivePluginHooks;
ArchivePluginHooks DefaultArchivePluginHooks();

}  // namespace velm
