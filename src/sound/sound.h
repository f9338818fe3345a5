// Sound, music, CD audio and movies: the calls the core makes into them.
#pragma once
#include <cstdint>

namespace velm {

extern int32_t cdFadeOutTime;   // ms
extern int32_t bgmFadeOutTime;  // ms
extern int32_t soundEnabled;
extern int32_t cdAudioEnabled;

void InitDirectSound();
void ShutdownDirectSound();
// The optional sound module, else the Ogg decoder.
void LoadSoundModule();
void FinalizeSoundModule();
void FindCdVolumeControls();
// With `all`, also looping waves and looping channels.
void StopAllSound(bool all);
void StopAllChannels();
void StopAndCloseWaveDevice();
void CloseWavePlayer();
void CloseCdDevice();
void StartSoundThread();
void CloseMovies();
// The values each run starts with.
void SoundRunDefaults();
// The values each reset restores (the fade-out times are the caller's).
void SoundResetDefaults();

}  // namespace velm
