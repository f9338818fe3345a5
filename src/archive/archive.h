// Archives: the calls the core makes.
#pragma once

namespace velm {

void ArchiveRunDefaults();
// Builds the archive directory on the first call when archives are on.
void BuildArchiveDirectoryOnce();

}  // namespace velm
