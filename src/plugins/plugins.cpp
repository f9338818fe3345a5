#include "plugins/plugins.h"

namespace velm {

// TODO: empty the 50-name tables of picture, archive and sound-decoder plug-ins and their counts.
void ClearPluginTables() {}
// TODO: call Finalize of every loaded layer plug-in.
void FinalizeLayerPlugins() {}
// TODO: call Initialize of each loaded layer plug-in with its parameter string.
void InitializeLayerPlugins() {}
// TODO: GetPluginProc(dll, "GetPicture"), call it (file or memory mode), copy
// and free both handles.
bool CallPictureLoader(const std::string& dll, const std::string& path, const uint8_t* data, size_t length,
                       PluginPicture& out) {
  return false;
}
// TODO: the slot's Draw entry with the bits and a pointer to the clip rectangle.
void CallLayerDraw(int32_t layer, uint8_t* bits, int32_t left, int32_t top, int32_t right, int32_t bottom) {}

// TODO: clamp the rectangle, the speed and skip divisions of the time, the DLL's Effect entry
// ("エフェクトに指定したDLLが不正です" when missing) drawing on the window, then NextImage into
// BackBuffer and the window, DirtyRect emptied, the effect pause.
void RunEffectDll(int32_t time, const std::string& dllAndParams, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) {}

}  // namespace velm
