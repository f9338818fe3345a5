// Plug-in tables: the calls the core makes.
#pragma once

namespace velm {

// Picture-plug-in, archive-plug-in and sound-decoder tables emptied.
void ClearPluginTables();
void FinalizeLayerPlugins();

}  // namespace velm
