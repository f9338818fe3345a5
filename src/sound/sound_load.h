// Sound files into channels: the name found on disk or in the archives,
// offered to the sound module, else decoded whole (RIFF wave, compressed
// wave data, Ogg, or any format a decoder plug-in expands to a wave file).
#pragma once
#include <cstdint>
#include <string>

#include "core/engine.h"

namespace velm {

// Set by `mode_wave_demo` and `nodv`.
extern int32_t waveDemoMode;
extern int32_t ignoreMissingVoice;

// The decoders' output in the temporary folder, overwritten by each expansion.
constexpr const char* kDecodedWaveName = "Velmtmp.wav";
constexpr const char* kDecodedMidiName = "Velmtmp.mid";

struct MediaPath {
  std::string path;
  bool temporary = false;  // an extracted copy or a decoder's output: the caller deletes it
};

// False: the name is nowhere and `quiet` asks for a quiet end (the caller
// ends reporting success). A name that is nowhere without `quiet` is the
// fatal load error. `full` gives paths from the game folder (music, MIDI,
// movies) rather than the name as written.
bool ResolveMediaPath(const std::string& name, bool full, bool quiet, MediaPath& out);

enum class DecoderResult { kDecoded, kNoDecoder, kFailed };
// The first decoder plug-in for `extension` expands `media` into the
// temporary file `tempName`, which replaces it (a temporary source is
// deleted). kFailed: its DLL or its entry is missing.
DecoderResult RunSoundDecoder(MediaPath& media, const std::string& extension, const char* tempName);

// The characters after the last '.', lower-cased; empty without one.
std::string LowerExtension(const std::string& path);

// The sound module opens the name on `channel`: the file on disk, or an
// archive's stored member read in place.
bool OpenOnSoundModule(int32_t channel, const std::string& name);

// 1 when the channel holds the sound (the device opens on demand), else 0.
int32_t LoadChannelSound(int32_t channel, const std::string& path);
// As PlaySoundFile, without starting the sound.
int32_t LoadSoundFile(int32_t channel, const std::string& name);

// The media-control wave player opened on WavePlayer.fileName and started
// once or looping.
int32_t PlayWaveOnce(WavePlayer& player);
int32_t PlayWaveLoop(WavePlayer& player);

// Tests: the flags above and the module's channel marks as at start-up.
void ResetSoundLoadState();

}  // namespace velm
