// Archives: the calls the core and the media loaders make.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velm {

void ArchiveRunDefaults();
// Builds the archive directory on the first call when archives are on.
void BuildArchiveDirectoryOnce();

// Set by qxa, qx2 and qx3; never cleared while the process runs.
extern bool archivesEnabled;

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
// data (the leading bytes plus the offset). False when it cannot be opened.
bool OpenArchiveMember(const ArcEntryInfo& entry);
void CloseArchiveInput();
// Reads up to `count` stored bytes of the open member; the number read.
int64_t ReadArchiveInput(uint8_t* buffer, int64_t count);
// Decodes the open LZSS member into `buffer`, writing at most `capacity` bytes.
void LzssDecodeToMemory(uint8_t* buffer, int64_t packedLength, int64_t capacity);

// A decoded picture: bottom-up rows of 24-bit B,G,R, each row padded to a
// multiple of four bytes.
struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};
// spb from the open archive member, bounded by its packed length; false for a
// failed load.
bool DecodeSpbStream(DecodedPicture& out, int64_t packedLength);
bool DecodeSpbFile(DecodedPicture& out, const std::string& path);

// Copies a member of the archives (or of an archive plug-in's archive) into
// the temporary folder and replaces `name` by the copy's path; false when no
// archive holds it. The caller deletes the copy.
bool ExtractArchivedFile(std::string& name);

}  // namespace velm
