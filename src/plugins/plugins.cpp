#include "plugins/plugins.h"

namespace velm {

// TODO: empty the 50-name tables of picture, archive and sound-decoder plug-ins and their counts.
void ClearPluginTables() {}
// TODO: call Finalize of every loaded layer plug-in.
void FinalizeLayerPlugins() {}

}  // namespace velm
