// Sound, music, CD audio and movies: the calls the core makes into them.
#pragma once
#include <cstdint>

namespace velm {

extern int32_t cdFadeOutTime;   // ms
extern int32_t bgmFadeOutTime;  // ms
extern int32_t soundEnabled;
extern int32_t cdAudioEnabled;

// A voice shortcut plays on the wave player; a left click stops it.
extern int32_t voiceShortcutPlaying;
// The music slot holds a voice.
extern int32_t bgmSlotIsVoice;

// The media-control wave player; loop 1 repeats.
void PlayWaveMci(const char* file, int32_t loop);
// A sound file on a DirectSound channel.
void PlaySoundFile(int32_t channel, const char* file, int32_t loop);
// The voice shortcut "mv": the file once through the music path at the
// voice volume, as `bgmonce` plays it (the caller sets bgmSlotIsVoice).
void PlayVoiceOnMusicSlot(const char* file);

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
