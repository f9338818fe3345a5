#include "archive/archive.h"

namespace velm {

// TODO: extraction from the QXA archives (stored and LZSS members through
// LzssDecodeToFile into extractOutFile), the simple archive format and
// archive plug-ins, into the temporary folder.
bool ExtractArchivedFile(std::string&) { return false; }

}  // namespace velm
