/*
 * Routes sound work between the optional sound module, the DirectSound channels, the wave player
 * and the music slot, and holds the switches they share. A channel's mark in soundModuleChannel
 * says which backend to ask or stop, so it is cleared once the module has closed the channel. The
 * remaining functions forward to the channel code or restore starting values.
 */
#include "sound/sound.h"

#include <string>

#include "core/engine.h"
#include "platform/platform.h"
#include "sound/channels.h"
#include "sound/sound_load.h"
#include "sound/sound_module.h"
#include "sound/sound_thread.h"

namespace velm {

int32_t soundEnabled = 1;
int32_t cdAudioEnabled = 1;
int32_t voiceShortcutPlaying = 0;
int32_t bgmSlotIsVoice = 0;
int32_t noMusicSlider = 0;
std::array<std::string, kMaxSoundPlugins> SoundPluginTable;
int32_t soundDecoderCount = 0;

void ClearSoundPluginTable() {
  for (std::string& entry : SoundPluginTable) entry.clear();
  soundDecoderCount = 0;
}


// A voice in the music slot settles the answer alone. Otherwise a one-shot wave counts before the
// voice channel is asked, and soundLock is held only for the DirectSound query.
bool IsVoicePlaying() {
  if (bgmSlotIsVoice) return IsMusicSlotVoicePlaying();
  if (IsOneShotWavePlaying()) return true;
  if (soundModuleLoaded && soundModuleChannel[kVoiceChannel]) return ModuleIsPlaying(kVoiceChannel);
  std::lock_guard lock(soundLock);
  return IsChannelPlaying(kVoiceChannel) != 0;
}

void PlayVoiceOnMusicSlot(const char* file) {
  SetBgmVolume(voiceVolume);
  PlayBgm(file ? file : "", 0, 0, 0);
  bgmRestore = 0;
}

void InitDirectSound() { InitDirectSoundDevice(); }
void ShutdownDirectSound() { ShutdownDirectSoundDevice(); }
void StartSoundThread() { StartStreamThread(); }
void StopAllChannels() {
  for (int32_t n = 0; n < kSoundChannels; ++n) {
    if (soundModuleLoaded && soundModuleChannel[n]) {
      ModuleClose(n);
      soundModuleChannel[n] = 0;
    } else {
      StopDsChannel(n);
    }
  }
}

void ReleaseFinishedChannels() { ReleaseEndedChannels(); }

void SoundRunDefaults() {
  soundEnabled = 1;
  cdAudioEnabled = 1;
  FadeTimes.cdFadeOut = 1000;
  FadeTimes.bgmFadeIn = 0;
  SoundTempFlags.bgm = 0;
  // The choice, menu, lookback and click sounds are emptied with the text
  // module's run defaults.
}

void SoundResetDefaults() {
  bgmStartPosOn = 0;
  bgmRestore = 0;
}


}  // namespace velm
