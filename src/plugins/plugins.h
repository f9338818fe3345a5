// The plug-in host: the DLL cache, the plug-in tables, and the calls the
// core makes into effect, layer, exec and picture plug-ins.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velm/plugin.h"

namespace velm {

// ---- DLL cache ------------------------------------------------------------
// 256 slots filled from 0 and never freed before exit. A name is recorded
// even when its load failed, so that later requests give null at once.
constexpr int32_t kDllCacheSlots = 256;
struct DllCacheSlot {
  void* module = nullptr;
  std::string name;
  bool used = false;
};
struct DllCacheT {
  std::array<DllCacheSlot, kDllCacheSlots> slots;
  int32_t count = 0;
  // Unloads every module (exit).
  void Release();
};
extern DllCacheT DllCache;
// The entry `entry` of the DLL called `dll` (names compared byte for byte),
// loading the DLL on first use; null when it cannot be loaded, lacks the
// entry, or the cache is full.
void* GetPluginProc(const std::string& dll, const char* entry);
template <typename Fn>
Fn GetPluginEntry(const std::string& dll, const char* entry) {
  return reinterpret_cast<Fn>(GetPluginProc(dll, entry));
}

// ---- the run's plug-in tables ------------------------------------------------
// "archive|dll", lower-cased, in declaration order; emptied at every run.
constexpr int32_t kMaxArchivePlugins = 50;
extern std::array<std::string, kMaxArchivePlugins> ArchivePluginTable;
extern int32_t archivePluginCount;
// Picture-plug-in, archive-plug-in and sound-decoder tables emptied.
void ClearPluginTables();

// ---- layers -------------------------------------------------------------------
constexpr int32_t kLayerCount = 32;
struct LayerSlot {
  int32_t interval = 0;    // ms between timer calls; 0 never
  uint32_t lastTick = 0;
  VelmLayerInitializeFn initialize = nullptr;
  VelmLayerFinalizeFn finalize = nullptr;
  VelmLayerTimerFn timer = nullptr;
  VelmLayerDrawFn draw = nullptr;
  VelmLayerMessageFn message = nullptr;
  std::string params;
};
struct LayerTableT {
  std::array<LayerSlot, kLayerCount> slots;
  // Set by the first FinalizeLayerPlugins: the roads out of the program
  // may pass through it more than once.
  bool finalized = false;
  void Reset() { *this = LayerTableT{}; }
};
extern LayerTableT LayerTable;

// `setlayer` n, interval, "dll/params": the slot's entries from the DLL.
void LoadLayerPlugin();
// `game`: Initialize of every layer that has it, layer 0 first.
void InitializeLayerPlugins();
// Finalize of every layer that has it, layer 0 first; at most once a process.
void FinalizeLayerPlugins();
// Calls Draw of layer plug-in `layer` with the bits of NextImage and an
// inclusive clip rectangle; nothing when the layer has no draw entry.
void CallLayerDraw(int32_t layer, uint8_t* bits, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The animation pass, for a placeholder sprite of `layer`: Timer when the
// layer's interval has passed since its last call (so a layer shown by
// several placeholders still gets one call per interval). True when it
// reports a changed picture.
bool TickLayer(int32_t layer, uint32_t now);
// `layermessage` n, text: the layer's Message; true when the picture changed.
bool SendLayerMessage(int32_t layer, const std::string& text);

// ---- effect and exec plug-ins -----------------------------------------------
// Transition type 99: the effect plug-in named before the first '/' of
// `dllAndParams` draws the transition over the inclusive rectangle.
void RunEffectDll(int32_t time, const std::string& dllAndParams, int32_t left, int32_t top, int32_t right,
                  int32_t bottom);
// Set while an effect plug-in draws on the window: the pumps it calls show
// what it drew.
extern bool effectPluginDrawing;
// While an effect plug-in draws: what it drew on its window context so far
// into the window's picture, and shown.
void ShowEffectPluginDrawing();
// The whole BackBuffer shown in the window (VelmRefreshWindow), also while
// an effect plug-in draws on it.
void RefreshWindowFromBackBuffer();
// `exec_dll` "dll/params".
void ExecDll(const std::string& dllAndParams);
// Splits "dll/params" at the first '/': the params are empty without one.
void SplitDllAndParams(const std::string& text, std::string& dll, std::string& params);

// ---- picture plug-ins -----------------------------------------------------------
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

// ---- device contexts handed to plug-ins ---------------------------------------
// Refreshed from the surfaces each time one is handed out.
VelmDC BackBufferDC();
VelmDC NextImageDC();

}  // namespace velm
