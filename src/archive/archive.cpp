#include "archive/archive.h"

namespace velm {

bool archivesEnabled = false;

// TODO: archiveFolder := empty.
void ArchiveRunDefaults() {}
// TODO: read arc.qxa, arc1.qxa ... into the directory once per process.
void BuildArchiveDirectoryOnce() {}

// TODO: look the name up in the archive directory (uncached search before it is built).
int64_t FindArchiveEntry(const std::string&, ArcEntryInfo& out) {
  out = ArcEntryInfo{};
  return -1;
}
// TODO: open the archive input stream at the member's data.
bool OpenArchiveMember(const ArcEntryInfo&) { return false; }
void CloseArchiveInput() {}
int64_t ReadArchiveInput(uint8_t*, int64_t) { return 0; }
// TODO: the LZSS decoder into memory.
void LzssDecodeToMemory(uint8_t*, int64_t, int64_t) {}
// TODO: the spb decoders.
bool DecodeSpbStream(DecodedPicture&, int64_t) { return false; }
bool DecodeSpbFile(DecodedPicture&, const std::string&) { return false; }

// TODO: extraction from the QXA archives, the simple archive format and archive plug-ins.
bool ExtractArchivedFile(std::string&) { return false; }

}  // namespace velm
