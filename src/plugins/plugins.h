// Plug-in tables: the calls the core makes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm {

// Picture-plug-in, archive-plug-in and sound-decoder tables emptied.
void ClearPluginTables();
void FinalizeLayerPlugins();
// `game`: Initialize of every loaded layer plug-in with its parameter string.
void InitializeLayerPlugins();

// What a picture plug-in's GetPicture gave: a 40-byte information header
// followed by its palette, and the pixel rows in DIB layout.
struct PluginPicture {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
};
// Calls GetPicture of picture plug-in `dll`: file mode with `path` when
// `data` is null, else memory mode over `length` bytes. False when the DLL
// has no such entry or the plug-in reported an error.
bool CallPictureLoader(const std::string& dll, const std::string& path, const uint8_t* data, size_t length,
                       PluginPicture& out);
// Calls Draw of layer plug-in `layer` with the bits of NextImage and an
// inclusive clip rectangle; nothing when the layer has no draw entry.
void CallLayerDraw(int32_t layer, uint8_t* bits, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Transition type 99: the effect plug-in named before the first '/' of
// `dllAndParams` draws the transition over the inclusive rectangle.
void RunEffectDll(int32_t time, const std::string& dllAndParams, int32_t left, int32_t top, int32_t right,
                  int32_t bottom);

}  // namespace velm
