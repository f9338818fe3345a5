#include "sound/sound.h"

#include <string>

#include "core/engine.h"
#include "platform/platform.h"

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

namespace {
void ObservePlay(const char* what, const char* file) {
  std::string line = what;
  line += ' ';
  line += file;
  platform::Observe("sound", line);
}
}  // namespace

// TODO: play through the media-control wave device. Until then a headless
// run reports what would be heard.
void PlayWaveMci(const char* file, int32_t loop) { ObservePlay(loop ? "waveloop" : "wave", file); }
// TODO: decode the file into the channel's buffer and start it.
void PlaySoundFile(int32_t channel, const char* file, int32_t loop) {
  ObservePlay(("channel " + std::to_string(channel) + (loop ? " loop" : "")).c_str(), file);
}
// TODO: close the module's channel or stop and release the DirectSound
// buffer. Until then a headless run reports that it would fall silent.
void StopChannel(int32_t channel) {
  platform::Observe("sound", "channel " + std::to_string(channel) + " stop");
}
// TODO: PlayWaveMci(name, loop) while the channel table is not initialised.
void PlaySystemWave(const std::string& name, int32_t loop) { PlaySoundFile(10, name.c_str(), loop); }

bool IsVoicePlaying() {
  if (bgmSlotIsVoice) {
    // TODO: the music graph's completion wait of 1 ms: a time-out is still
    // playing; completion stops the music (StopBgm) and is the end, as is a
    // graph that no longer exists. No graph exists until music plays.
    return false;
  }
  // TODO: the one-shot MCI wave plays, or channel 0 plays (the sound
  // module's IsPlaying when it plays that channel, else the channel table
  // under soundLock). Nothing plays until the players exist.
  return false;
}

// TODO: the music volume := the voice volume, then PlayBgm(file, 0, 0, 0)
// with bgmRestore := 0.
void PlayVoiceOnMusicSlot(const char* file) { ObservePlay("music voice", file); }

// TODO: open the audio device with the 52 channels of the sound table.
void InitDirectSound() {}
// TODO: release the channels and tell the sound thread to stop.
void ShutdownDirectSound() {}
// TODO: load qxogg.dll (Initialize with the device) or else oggdec.dll through the DLL cache.
void LoadSoundModule() {}
// TODO: call the sound module's Finalize when it is loaded.
void FinalizeSoundModule() {}
// TODO: find the CD line's volume control.
void FindCdVolumeControls() {}
// TODO: stop music, loop music, CD, MIDI and the movie player; with `all` the looping sounds too.
void StopAllSound(bool all) {}
// TODO: stop each of the 52 channels.
void StopAllChannels() {}
// TODO: clear the wave player's loop flag, "stop velmwave" and "close velmwave".
void StopAndCloseWaveDevice() {}
// TODO: close the media-control wave player.
void CloseWavePlayer() {}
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

// TODO: channels 0..48 marked playing, not looping, whose buffer stopped:
// stop and release; channel 0's test and release under soundLock.
void ReleaseFinishedChannels() {}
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
  ObservePlay(loop ? "cdloop" : "cd", std::to_string(track).c_str());
}
// TODO: stop the CD (with its fade-out unless cdFadeDisabled) and close the device.
void StopAndCloseCdDevice() {}
// TODO: query the MIDI device's mode (waiting); stopped: play from the beginning.
void RestartStoppedMidi() {}
// TODO: unless the sound module plays the BGM, ask the BGM graph for
// completion (no wait); anything but a time-out replays Engine.bgmFile
// from the start with loop on, bgmFadeOutTime held at 0 for the call.
void ReplayCompletedBgm() {}
// TODO: the media-control wave no longer plays: play it again from 0.
void ReplayStoppedWave() {}
// TODO: a looping asynchronous movie: one event (1 ms time-out); completion,
// user abort or error abort rewinds to 0 without flushing.
void ServiceLoopingMovie() {}
// TODO: stop the media-control wave player. Until then a headless run
// reports that it would fall silent.
void StopWavePlayer() { platform::Observe("sound", "wave stop"); }

void SoundRunDefaults() {
  soundEnabled = 1;
  cdAudioEnabled = 1;
  cdFadeOutTime = 1000;
  // TODO: music temporary-file flag, music fade-in time, the choice, system-menu, lookback and click sounds.
}

// TODO: bgmStartPosOn and bgmRestore := 0.
void SoundResetDefaults() {}

}  // namespace velm
