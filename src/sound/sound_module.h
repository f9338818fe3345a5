// The optional sound module "qxogg.dll" and, without it, the Ogg decoder
// "oggdec.dll". Every call into the module goes through these wrappers,
// which write it to the sound log.
#pragma once
#include <cstdint>
#include <string>

#include "velm/plugin.h"

namespace velm {

constexpr const char* kSoundModuleDll = "qxogg.dll";
constexpr const char* kOggDecoderDll = "oggdec.dll";
constexpr int32_t kModuleBgmChannel = 99;

struct SoundModuleEntries {
  VelmSoundInitializeFn initialize = nullptr;
  VelmSoundFinalizeFn finalize = nullptr;
  VelmSoundOpenFn open = nullptr;
  VelmSoundCloseFn close = nullptr;
  VelmSoundPlayFn play = nullptr;
  VelmSoundPlay2Fn play2 = nullptr;
  VelmSoundIsPlayingFn isPlaying = nullptr;
  VelmSoundVolumeFn volume = nullptr;
};

struct OggDecoderEntries {
  VelmOggOpenFn open = nullptr;
  VelmOggDecodeFn decode = nullptr;
  VelmOggCloseFn close = nullptr;
  bool Loaded() const { return open && decode && close; }
};
extern OggDecoderEntries OggDecoder;
// The music plays on the module (channel 99).
extern uint8_t bgmOnSoundModule;

// The device interface the module plays through (null when no device).
const VelmAudioDevice* ModuleAudioDevice();

bool ModuleOpen(int32_t channel, const std::string& path, int32_t offset, int32_t length);
void ModuleVolume(int32_t channel, int32_t volume);
void ModulePlay(int32_t channel, int32_t loop);
void ModulePlay2(int32_t channel, double startSeconds);
bool ModuleIsPlaying(int32_t channel);
void ModuleClose(int32_t channel);

// Tests: forget the module and the decoder (nothing is called).
void ResetSoundModule();

}  // namespace velm
