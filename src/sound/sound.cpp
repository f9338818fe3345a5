#include "sound/sound.h"

#include <string>

#include "core/engine.h"
#include "platform/platform.h"
#include "sound/channels.h"
#include "sound/sound_load.h"
#include "sound/sound_module.h"

namespace velm {

int32_t cdFadeOutTime = 1000;
int32_t bgmFadeOutTime = 0;
int32_t soundEnabled = 1;
int32_t cdAudioEnabled = 1;
int32_t voiceShortcutPlaying = 0;
int32_t bgmSlotIsVoice = 0;
MoviePlayerT MoviePlayer;
std::array<std::string, kMaxSoundPlugins> SoundPluginTable;
int32_t soundDecoderCount = 0;

void ClearSoundPluginTable() {
  for (std::string& entry : SoundPluginTable) entry.clear();
  soundDecoderCount = 0;
}


bool IsVoicePlaying() {
  if (bgmSlotIsVoice) {
    // TODO: the music graph's completion wait of 1 ms: a time-out is still
    // playing; completion stops the music (StopBgm) and is the end, as is a
    // graph that no longer exists. No graph exists until music plays.
    return false;
  }
  if (IsOneShotWavePlaying()) return true;
  if (soundModuleLoaded && soundModuleChannel[kVoiceChannel]) return ModuleIsPlaying(kVoiceChannel);
  std::lock_guard lock(soundLock);
  return IsChannelPlaying(kVoiceChannel) != 0;
}

// TODO: the music volume := the voice volume, then PlayBgm(file, 0, 0, 0)
// with bgmRestore := 0. Until then a headless run reports what would be heard.
void PlayVoiceOnMusicSlot(const char* file) { platform::Observe("sound", std::string("music voice ") + file); }

void InitDirectSound() { InitDirectSoundDevice(); }
void ShutdownDirectSound() { ShutdownDirectSoundDevice(); }
// TODO: find the CD line's volume control.
void FindCdVolumeControls() {}
// TODO: stop music, loop music, CD, MIDI and the movie player; with `all` the looping sounds too.
void StopAllSound(bool all) {}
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
// TODO: start the sound thread on the first call.
void StartSoundThread() {}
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
// TODO: unless the sound module plays the BGM, ask the BGM graph for
// completion (no wait); anything but a time-out replays Engine.bgmFile
// from the start with loop on, bgmFadeOutTime held at 0 for the call.
void ReplayCompletedBgm() {}
// TODO: a looping asynchronous movie: one event (1 ms time-out); completion,
// user abort or error abort rewinds to 0 without flushing.
void ServiceLoopingMovie() {}

void SoundRunDefaults() {
  soundEnabled = 1;
  cdAudioEnabled = 1;
  cdFadeOutTime = 1000;
  // TODO: music temporary-file flag, music fade-in time, the choice, system-menu, lookback and click sounds.
}

// TODO: bgmStartPosOn and bgmRestore := 0.
void SoundResetDefaults() {}

}  // namespace velm
