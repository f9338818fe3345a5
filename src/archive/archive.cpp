#include "archive/archive.h"

namespace velm {

// TODO: archiveFolder := empty.
void ArchiveRunDefaults() {}
// TODO: read arc.qxa, arc1.qxa ... into the directory once per process.
void BuildArchiveDirectoryOnce() {}

}  // namespace velm
