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
MoviePlayerT MoviePlayer;
std::array<std::string, kMaxSoundPlugins> SoundPluginTable;
int32_t soundDecoderCount = 0;

void ClearSoundPluginTable() {
  for (std::string& entry : SoundPluginTable) entry.clear();
  soundDecoderCount = 0;
}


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
// TODO: find the CD line's volume control.
void FindCdVolumeControls() {}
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
// TODO: close the CD device.
void CloseCdDevice() {}
// TODO: release a playing movie's video window, graph, control and event
// interfaces; playing and windowBusy := 0; delete its temporary copy.
void CloseMovies() {}
// TODO: a synchronous movie: stop its graph, hide its video window, detach
// it from the main window, release its interfaces.
void StopSyncMovieOnDestroy() {}
// TODO: a playing movie: pause its graph, hide its video window.
void PauseMovieForDisplaySwitch() {}
// TODO: a playing movie: show its video window, run its graph.
void ResumeMovieAfterDisplaySwitch() {}

void ReleaseFinishedChannels() { ReleaseEndedChannels(); }
// TODO: ask the CD device for its mode. Nothing plays until CD audio exists.
bool CdIsPlaying() { return false; }
// TODO: play the track on cdDrive (or the default device), looping with
// `loop`. Until then a headless run reports what would be heard.
void PlayCdTrack(int32_t track, int32_t loop) {
  if (track == 0) return;
  if (enginePtr) {
    enginePtr->cdTrack = track;
    enginePtr->cdLoop = loop;
  }
  platform::Observe("sound", std::string(loop ? "cdloop " : "cd ") + std::to_string(track));
}
// TODO: stop the CD (with its fade-out unless cdFadeDisabled) and close the device.
void StopAndCloseCdDevice() {}
// TODO: query the MIDI device's mode (waiting); stopped: play from the beginning.
void RestartStoppedMidi() {}
// TODO: a looping asynchronous movie: one event (1 ms time-out); completion,
// user abort or error abort rewinds to 0 without flushing.
void ServiceLoopingMovie() {}

void SoundRunDefaults() {
  soundEnabled = 1;
  cdAudioEnabled = 1;
  FadeTimes.cdFadeOut = 1000;
  FadeTimes.bgmFadeIn = 0;
  SoundTempFlags.bgm = 0;
  // TODO: the choice, system-menu, lookback and click sounds.
}

void SoundResetDefaults() {
  bgmStartPosOn = 0;
  bgmRestore = 0;
}

// TODO: fade the CD line's volume down over `ms`, then stop the CD.
void FadeOutCdVolume(int32_t ms) {}
// TODO: stop the CD device.
void StopCdDevice() {}
// TODO: stop and close the MIDI sequencer, deleting its temporary copy.
void StopMidi() {}
// TODO: play the MIDI file on the sequencer. Until then a headless run
// reports what would be heard.
void PlayMidi(const std::string& name, int32_t loop) {
  if (!name.empty()) platform::Observe("sound", (loop ? "midiloop " : "midi ") + name);
}
// TODO: stop the CD (with its fade-out unless cdFadeDisabled).
void StopCd() {}
// TODO: the movie graph's audio volume. No movie plays until movies exist.
bool SetMovieAudioVolume(int32_t volume) { return false; }

}  // namespace velm
