/*
 * Connects the program to the optional sound module plug-in and, when that plug-in is not present,
 * to an Ogg decoder plug-in. LoadSoundModule fetches the entries, and the wrappers then log and
 * pass on each call, doing nothing before loading or after FinalizeSoundModule. In the other
 * direction, the module receives a table of device functions through which it creates and feeds
 * streams on the platform's audio. Callers choose per channel between module and DirectSound by
 * soundModuleChannel, which is cleared here on loading but set elsewhere.
 */
#include "sound/sound_module.h"

#include <cstdio>
#include <string>

#include "platform/audio.h"
#include "platform/files.h"
#include "plugins/plugins.h"
#include "sound/channels.h"
#include "sound/sound.h"

namespace velm {

OggDecoderEntries OggDecoder;
uint8_t bgmOnSoundModule = 0;

namespace {

SoundModuleEntries Module;
// Kept apart from soundModuleLoaded, which stays 1 after finalizing: callers still take their
// module branches, and Callable turns those calls into no-ops.
bool finalized = false;

bool Callable() { return soundModuleLoaded && !finalized; }

void Log(const std::string& line) { platform::LogSoundEvent("module " + line); }

// ---- the device the module plays through ----------------------------------------

uint32_t DevCreateStream(int32_t channels, uint32_t capacityFrames, const char* label) {
  // Only mono and stereo are accepted; 0 tells the module that it got no stream. Samples are fixed
  // at 16 bits and the mixer's rate.
  if (channels != 1 && channels != 2) return 0;
  platform::PcmFormat format;
  format.channels = uint32_t(channels);
  format.bitsPerSample = 16;
  format.samplesPerSecond = platform::kMixRate;
  return platform::CreateStream(format, capacityFrames, std::string("module ") + (label ? label : ""));
}
void DevDestroyStream(uint32_t stream) { platform::DestroyStream(stream); }
int32_t DevWriteStream(uint32_t stream, const void* data, int32_t bytes) {
  // A negative count must be refused before the cast to size_t, where -1 would become an enormous
  // length.
  if (!data || bytes <= 0) return 0;
  return int32_t(platform::WriteStream(stream, data, size_t(bytes)));
}
int32_t DevFreeBytes(uint32_t stream) {
  const size_t free = platform::StreamFreeBytes(stream);
  // The module's interface counts in int32_t, so a larger figure is capped rather than wrapping to
  // a negative one.
  return free > size_t(INT32_MAX) ? INT32_MAX : int32_t(free);
}
int32_t DevStart(uint32_t stream) { return platform::StartStream(stream); }
int32_t DevPause(uint32_t stream) { return platform::PauseStream(stream); }
int32_t DevEnd(uint32_t stream) { return platform::EndStream(stream); }
int32_t DevFlush(uint32_t stream) { return platform::FlushStream(stream); }
int32_t DevVolume(uint32_t stream, int32_t volume) { return platform::SetStreamVolume(stream, volume); }
int32_t DevPlaying(uint32_t stream) { return platform::GetStreamStatus(stream).playing; }

// Filled by position, so the order must follow the fields of VelmAudioDevice exactly. The first
// value is the size of the table itself.
const VelmAudioDevice kDevice = {
    sizeof(VelmAudioDevice), platform::kMixRate, DevCreateStream, DevDestroyStream, DevWriteStream,
    DevFreeBytes,            DevStart,           DevPause,        DevEnd,          DevFlush,
    DevVolume,               DevPlaying,
};

}  // namespace

// Null when no audio device is open; Initialize is then called with null.
const VelmAudioDevice* ModuleAudioDevice() { return platform::AudioDeviceOpen() ? &kDevice : nullptr; }

namespace {
// The program's folder holds the DLL's name, or the shared object beside it.
bool PluginPresent(const std::string& dll) {
  // The last four characters are cut unseen, so the name must end in an extension such as ".dll":
  // "abc.dll" is also looked for as "abc.so".
  return platform::FileExists(dll) || platform::FileExists(dll.substr(0, dll.size() - 4) + ".so");
}
}  // namespace

void LoadSoundModule() {
  if (PluginPresent(kSoundModuleDll)) {
    const std::string dll = kSoundModuleDll;
    // Entries gather in a local first, so an incomplete set never reaches Module. That case also
    // returns without trying the Ogg decoder plug-in.
    SoundModuleEntries m;
    m.initialize = GetPluginEntry<VelmSoundInitializeFn>(dll, "Initialize");
    m.finalize = GetPluginEntry<VelmSoundFinalizeFn>(dll, "Finalize");
    m.open = GetPluginEntry<VelmSoundOpenFn>(dll, "Open");
    m.close = GetPluginEntry<VelmSoundCloseFn>(dll, "Close");
    m.play = GetPluginEntry<VelmSoundPlayFn>(dll, "Play");
    m.play2 = GetPluginEntry<VelmSoundPlay2Fn>(dll, "Play2");
    m.isPlaying = GetPluginEntry<VelmSoundIsPlayingFn>(dll, "IsPlaying");
    m.volume = GetPluginEntry<VelmSoundVolumeFn>(dll, "Volume");
    // A module with an entry missing would be called through null: it
    // counts as absent and the program's own players serve.
    if (!m.initialize || !m.finalize || !m.open || !m.close || !m.play || !m.play2 || !m.isPlaying || !m.volume) {
      std::fprintf(stderr, "velm: %s lacks a sound module entry; it is not used\n", kSoundModuleDll);
      Log("absent");
      return;
    }
    Module = m;
    // Marks and flags are set before Initialize runs, so no channel counts as the module's until a
    // later open succeeds.
    soundModuleChannel.fill(0);
    soundModuleLoaded = 1;
    finalized = false;
    Log("Initialize");
    Module.initialize(ModuleAudioDevice());
    bgmOnSoundModule = 0;
    return;
  }
  if (PluginPresent(kOggDecoderDll)) {
    const std::string dll = kOggDecoderDll;
    OggDecoder.open = GetPluginEntry<VelmOggOpenFn>(dll, "OggOpen");
    OggDecoder.decode = GetPluginEntry<VelmOggDecodeFn>(dll, "OggDecode");
    OggDecoder.close = GetPluginEntry<VelmOggCloseFn>(dll, "OggClose");
    // All or nothing: a partial set is emptied, and DecodeOggForChannel then uses the platform
    // decoder.
    if (!OggDecoder.Loaded()) OggDecoder = OggDecoderEntries{};
  }
}

// A second call does nothing, because the first one makes Callable false.
void FinalizeSoundModule() {
  if (!Callable()) return;
  Log("Finalize");
  Module.finalize();
  finalized = true;
}

// Logged after the call, unlike the other wrappers, because the line includes the outcome. False
// also covers a module that is absent or finalized, so callers fall back to their own loading.
bool ModuleOpen(int32_t channel, const std::string& path, int32_t offset, int32_t length) {
  if (!Callable()) return false;
  const bool ok = Module.open(channel, path.c_str(), offset, length) != 0;
  Log("Open " + std::to_string(channel) + " " + path + " " + std::to_string(offset) + " " + std::to_string(length) +
      (ok ? "" : " failed"));
  return ok;
}

void ModuleVolume(int32_t channel, int32_t volume) {
  if (!Callable()) return;
  Log("Volume " + std::to_string(channel) + " " + std::to_string(volume));
  Module.volume(channel, volume);
}

void ModulePlay(int32_t channel, int32_t loop) {
  if (!Callable()) return;
  Log("Play " + std::to_string(channel) + " " + std::to_string(loop));
  Module.play(channel, loop);
}

void ModulePlay2(int32_t channel, double startSeconds) {
  if (!Callable()) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", startSeconds);
  Log("Play2 " + std::to_string(channel) + " " + seconds);
  Module.play2(channel, startSeconds);
}

bool ModuleIsPlaying(int32_t channel) {
  if (!Callable()) return false;
  // Asked every pass of a wait: not logged.
  return Module.isPlaying(channel) != 0;
}

void ModuleClose(int32_t channel) {
  if (!Callable()) return;
  Log("Close " + std::to_string(channel));
  Module.close(channel);
}

// Forgets the entries without calling the module's finalize; FinalizeSoundModule has to run first
// if the module should be shut down.
void ResetSoundModule() {
  Module = SoundModuleEntries{};
  OggDecoder = OggDecoderEntries{};
  soundModuleLoaded = 0;
  soundModuleChannel.fill(0);
  finalized = false;
  bgmOnSoundModule = 0;
}

}  // namespace velm
