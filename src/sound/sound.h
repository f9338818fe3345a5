// Sound, music, CD audio and movies: the calls the core makes into them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video_player.h"
#include "sound/music.h"

namespace velm {

extern int32_t soundEnabled;
extern int32_t cdAudioEnabled;

// A voice shortcut plays on the wave player; a left click stops it.
extern int32_t voiceShortcutPlaying;
// The music slot holds a voice.
extern int32_t bgmSlotIsVoice;

// The movie of `movie` (a graph movie) or of `avi`; `windowBusy` is also set
// while an exec_dll plug-in draws into the main window.
// `playing` is read by the sound thread: written through std::atomic_ref.
struct MoviePlayerT {
  int32_t playing = 0;
  int32_t async = 0;
  int32_t loop = 0;
  int32_t windowBusy = 0;
  int32_t isTemp = 0;
  std::string tempPath;
  // The graph movie: its player, its file and its rectangle in client pixels.
  std::unique_ptr<platform::VideoPlayer> graph;
  std::string fileW;
  int32_t x = 0, y = 0, width = 0, height = 0;
};
extern MoviePlayerT MoviePlayer;

// ---- movies (sound/movie.cpp) ----
// `avi`: modal until the end or, when allowed, a click.
int32_t PlayAviMci(const std::string& name, int32_t click);
// `mpegplay`, `mpegplay2`: 1 when played or quietly skipped.
int32_t PlayMovieDShow(const std::string& name, int32_t click);
// `movie`, reading its own arguments.
int32_t MovieCommand();
void StopMovieGraph();
void MovieWait(int32_t click, int32_t loop);
// The asynchronous movie's frame due now (the 30 ms timer), and its
// rectangle drawn again after the window painted the back buffer.
void PresentAsyncMovie();
void RedrawAsyncMovie(platform::WindowPicture& picture);
// The movie's extracted copy deleted, once.
void DeleteMovieTempCopy();
// Tests: no movie.
void ResetMovies();

// ---- MIDI and CD audio (sound/midi_cd.cpp) ----
// The CD drive chosen in the drive dialog; empty for the default device.
extern std::string cdDrive;
// A CD volume to apply at exit (`setcdrestorevol`); -1 none.
extern int32_t cdRestoreVolume;
struct CdAudioStateT {
  int32_t open = 0;
  int32_t playing = 0;
  int32_t openFailed = 0;
  int32_t deviceId = 0;
  int32_t trackCount = 0;
  int32_t noDrive = 0;  // the last open found no device at all: nothing retries
};
extern CdAudioStateT CdAudioState;
struct CdMixerStateT {
  int32_t count = 0;
  uint32_t savedValue = 0;
};
extern CdMixerStateT CdMixerState;
int32_t RestartMidi();
bool IsMidiPlaying();
void OpenCdDevice();
void PlayCdDevice(int32_t track);
void SetCdVolume(int64_t value);
uint32_t GetCdVolume();
// At exit: the restore volume, when one was set.
void ApplyCdRestoreVolume();
// Tests: no MIDI, no CD device, no volume controls.
void ResetMidiAndCd();

// Sound-decoder plug-ins of `soundpressplgin`: "dll|extension", lower-cased,
// in declaration order; emptied at every run.
constexpr int32_t kMaxSoundPlugins = 50;
extern std::array<std::string, kMaxSoundPlugins> SoundPluginTable;
extern int32_t soundDecoderCount;
void ClearSoundPluginTable();

// The media-control wave player; loop 1 repeats.
void PlayWaveMci(const char* file, int32_t loop);
// The wave player plays a sound once (not looping).
bool IsOneShotWavePlaying();
// A sound file on a channel: 1 when it plays or was skipped, 0 when it
// failed to load.
int32_t PlaySoundFile(int32_t channel, const char* file, int32_t loop);
// Stops what the channel plays, on the sound module or on DirectSound.
void StopChannel(int32_t channel);
// The sounds of click waits, menus, the backlog and choices: channel 10
// once the channel table exists, else the media-control wave player.
void PlaySystemWave(const std::string& name, int32_t loop = 0);
// Auto mode waits for the voice: the music slot when it holds a voice, else
// the one-shot wave and channel 0.
bool IsVoicePlaying();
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
// The CD's volume brought down over `ms`, then the CD stopped.
void FadeOutCdVolume(int32_t ms);
void StopCdDevice();
int32_t StopMidi();
// `play`: a MIDI file once or looping; 0 when the device refused.
int32_t PlayMidi(const std::string& name, int32_t loop);
void StopCd();
// `delbgmvol`: the volume dialog leaves the music slider off.
extern int32_t noMusicSlider;
// A playing movie's audio at a media-player volume; false without one.
bool SetMovieAudioVolume(int32_t volume);
// The music slot's voice (`mv`) still plays; one that ended is stopped.
bool IsMusicSlotVoicePlaying();
void StopAllChannels();
void StopAndCloseWaveDevice();
void CloseWavePlayer();
void CloseCdDevice();
void StartSoundThread();
// The window's close: a playing movie's window and graph released, its
// flags cleared and its extracted copy deleted.
void CloseMovies();
// The window's destruction: a synchronous movie stopped, hidden, detached
// from the main window and released.
void StopSyncMovieOnDestroy();
// Around a switch between full screen and window mode.
void PauseMovieForDisplaySwitch();
void ResumeMovieAfterDisplaySwitch();

// The window procedure's 30 ms jobs and the players they call.
// Effect and voice channels 0..48 that finished (and do not loop) are
// stopped and released; channel 0 under soundLock.
void ReleaseFinishedChannels();
bool CdIsPlaying();
// Plays a CD track (Engine.cdTrack becomes it) on the chosen drive.
void PlayCdTrack(int32_t track, int32_t loop);
void StopAndCloseCdDevice();
// Engine.midiLoop: a stopped MIDI sequencer restarts from the beginning.
void RestartStoppedMidi();
// Engine.bgmLoop: music not on the sound module that completed is replayed
// from the start with its fade-out held at 0.
void ReplayCompletedBgm();
// The wave player's loop: played again from 0 once it stopped.
void ReplayStoppedWave();
// A looping asynchronous movie rewinds at completion or abort.
void ServiceLoopingMovie();
// A left click ends the voice shortcut.
void StopWavePlayer();
// The values each run starts with.
void SoundRunDefaults();
// The values each reset restores (the fade-out times are the caller's).
void SoundResetDefaults();

}  // namespace velm
