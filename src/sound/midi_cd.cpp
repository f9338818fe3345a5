// MIDI on the media-control sequencer, the CD device and the CD line's
// volume. Each player plays one thing at a time; their loops are the
// window timer's.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "core/engine.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/image_load.h"
#include "platform/audio.h"
#include "platform/cd_audio.h"
#include "platform/media_control.h"
#include "platform/platform.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_load.h"

namespace velm {

std::string cdDrive;
// -1 means there is no volume to restore; ApplyCdRestoreVolume then does nothing.
int32_t cdRestoreVolume = -1;
CdAudioStateT CdAudioState;
CdMixerStateT CdMixerState;

namespace {

// The open MIDI file is a temporary copy (extracted or decoded) to delete at stop.
struct MidiTempFileT {
  std::string path;
  // Set only for a copy this player must delete; for a file played from its own place the path
  // stays empty.
  int32_t isTemp = 0;
};
MidiTempFileT MidiTempFile;

// Can hold a device whose open failed, so CdAudioState.open and not this pointer tells whether a
// disc can be played.
std::unique_ptr<platform::CdDevice> cdDevice;

constexpr const char* kMidiAlias = "velmmidi";
constexpr int32_t kCdOpenRetries = 50;
constexpr uint32_t kCdLineMax = 65535;

// Names longer than 255 bytes are cut; the field is NUL-terminated either way.
void SetName(char (&dst)[256], const std::string& src) { std::snprintf(dst, sizeof dst, "%s", src.c_str()); }

[[noreturn]] void CannotOpen(const std::string& name) {
  std::string text = SJ("ファイル%sを開けません。");
  text.replace(text.find("%s"), 2, name);
  ScriptError(SJ("ロードエラー"), text.c_str());
}

bool Midi(const std::string& command, std::string* answer = nullptr) {
  return platform::SendMediaString(command, answer) == platform::kMediaOk;
}

void ForgetMidiTemp() {
  if (MidiTempFile.isTemp) RemoveExtractedFile(MidiTempFile.path);
  MidiTempFile = MidiTempFileT{};
}

}  // namespace

// ---- MIDI ----------------------------------------------------------------------------

int32_t StopMidi() {
  if (!enginePtr) return 1;
  Engine& e = *enginePtr;
  // The device id serves as the flag for an open file: 0 means there is nothing to send stop or
  // close to.
  if (e.midiOpenParams.deviceId == 0) {
    MidiTempFile.isTemp = 0;
    e.midiFile[0] = '\0';
    return 1;
  }
  // On failure the id and the temporary file are kept, so a later call can try again.
  if (!Midi(std::string("stop ") + kMidiAlias + " wait") || !Midi(std::string("close ") + kMidiAlias + " wait")) {
    return 0;
  }
  platform::LogSoundEvent("midi stop");
  // The copy is deleted only after the close, while nothing has it open any more.
  ForgetMidiTemp();
  e.midiOpenParams.deviceId = 0;
  e.midiFile[0] = '\0';
  return 1;
}

int32_t RestartMidi() {
  // Play continues from the current position, which after a finished piece is its end, hence the
  // seek.
  if (!Midi(std::string("seek ") + kMidiAlias + " to start wait")) return 0;
  return Midi(std::string("play ") + kMidiAlias) ? 1 : 0;
}

// An empty name just stops the current piece. The loop flag is cleared at the start and set only
// once the new file is open, so a failure on the way leaves no loop request behind.
int32_t PlayMidi(const std::string& name, int32_t loop) {
  if (!enginePtr) return 1;
  Engine& e = *enginePtr;
  StopMidi();
  e.midiLoop = 0;
  if (name.empty()) return 1;
  SetName(e.midiFile, name);
  MediaPath media;
  if (!ResolveMediaPath(name, true, ignoreLoadErrors != 0, media)) return 1;
  // The last dot of the whole path, compared as written: "MID" is no MIDI file.
  const size_t dot = media.path.rfind('.');
  // The dot is searched in the whole path: "a.b/song" gives "b/song", which is not "mid" and goes
  // to the decoder.
  const std::string ext = dot == std::string::npos ? std::string() : media.path.substr(dot + 1);
  if (ext != "mid") {
    switch (RunSoundDecoder(media, ext, kDecodedMidiName)) {
      case DecoderResult::kDecoded: break;
      case DecoderResult::kNoDecoder:
        // CannotOpen does not return, so the temporary copy has to go first, and the case needs no
        // break after it.
        if (media.temporary) RemoveExtractedFile(media.path);
        if (ignoreLoadErrors) return 1;
        CannotOpen(name);
      case DecoderResult::kFailed:
        if (media.temporary) RemoveExtractedFile(media.path);
        return 0;
    }
  }
  MidiTempFile.isTemp = media.temporary;
  MidiTempFile.path = media.temporary ? media.path : std::string();
  platform::LogSoundEvent((loop ? "midi play loop " : "midi play ") + name);
  if (!Midi("open \"" + media.path + "\" alias " + kMidiAlias + " wait")) return 0;
  // Commands address the file by its alias; the 1 merely records for StopMidi that there is
  // something to close.
  e.midiOpenParams.deviceId = 1;
  e.midiOpenParams.deviceType = "sequencer";
  e.midiOpenParams.alias = kMidiAlias;
  if (!Midi(std::string("set ") + kMidiAlias + " time format milliseconds wait")) return 0;
  e.midiLoop = loop;
  return RestartMidi();
}

bool IsMidiPlaying() {
  std::string mode;
  // Any mode but "stopped" counts as playing, a pause included; a failed query counts as not
  // playing.
  return Midi(std::string("status ") + kMidiAlias + " mode wait", &mode) && mode != "stopped";
}

void RestartStoppedMidi() {
  std::string mode;
  // A failed query means no restart. Whether the piece should loop is not tested here, so the
  // caller has to decide that.
  if (!Midi(std::string("status ") + kMidiAlias + " mode wait", &mode)) return;
  if (mode == "stopped") {
    platform::LogSoundEvent("midi restart");
    RestartMidi();
  }
}

// ---- the CD device ---------------------------------------------------------------------

namespace {

// The device as CloseCdDevice leaves it, whatever state the open left.
void ReleaseCdDevice() {
  // Unlike CloseCdDevice this works without the open flag, which a half-finished open has not set,
  // and it keeps noDrive, which OpenCdDevice tests right afterwards.
  if (cdDevice) {
    if (CdAudioState.playing) cdDevice->Stop();
    cdDevice->Close();
  }
  cdDevice.reset();
  CdAudioState.playing = 0;
  CdAudioState.open = 0;
  CdAudioState.deviceId = 0;
}

bool TryOpen() {
  cdDevice = platform::MakeCdDevice();
  // On failure the device object stays in cdDevice for the caller to drop.
  if (cdDevice->Open(cdDrive)) return true;
  // A machine without a drive refuses at once: retrying would only cost time.
  if (!cdDevice->Exists()) CdAudioState.noDrive = 1;
  return false;
}

}  // namespace

void OpenCdDevice() {
  CdAudioState.openFailed = 0;
  if (!cdAudioEnabled) return;
  if (CdAudioState.open) CloseCdDevice();
  if (!TryOpen()) {
    ReleaseCdDevice();
    // One second try with a fresh device, skipped when the first found no drive.
    if (CdAudioState.noDrive || !TryOpen()) {
      cdDevice.reset();
      CdAudioState.openFailed = 1;
      platform::LogSoundEvent("cd open failed");
      return;
    }
  }
  CdAudioState.deviceId = 1;
  int32_t count = 0;
  if (!cdDevice->TrackCount(count)) return;
  CdAudioState.trackCount = count;
  if (!cdDevice->SetTimeFormatTmsf()) ScriptError(SJ("エラー"), SJ("タイムフォーマット設定エラー。"));
  // Set last, so a device that gave no track count is not taken as ready to play.
  CdAudioState.open = 1;
}

void PlayCdDevice(int32_t track) {
  if (!cdAudioEnabled) return;
  if (!CdAudioState.open) {
    // A failed open is not tried again until the device is closed.
    if (CdAudioState.noDrive) return;
    OpenCdDevice();
    // Each call tries the device up to twice, so a drive that stays busy gets up to 2 + 50 * 2 =
    // 102 attempts and at least 500 ms of waiting. A missing drive ends the loop at once.
    for (int32_t n = 0; CdAudioState.openFailed && !CdAudioState.noDrive && n < kCdOpenRetries; ++n) {
      platform::Sleep(10);
      OpenCdDevice();
    }
    if (!CdAudioState.open) return;
  }
  if (CdAudioState.playing) StopCdDevice();
  const int32_t count = CdAudioState.trackCount;
  // With a single track nothing is played, though whatever was running has been stopped above.
  if (count == 1) return;
  // Track 12 on a disc of 9 plays track 9.
  const int32_t t = std::min(track, count);
  std::string error;
  platform::LogSoundEvent("cd play " + std::to_string(t));
  // The end is the start of the next track: track 3 of 9 passes 4, while track 9 has no successor
  // and passes 0.
  if (!cdDevice->Play(t, t < count ? t + 1 : 0, enginePtr ? enginePtr->window : 0, error)) {
    if (error.size() > 2000) error.resize(2000);
    ScriptError(SJ("CD-DA再生エラー"), error.c_str());
  }
  CdAudioState.playing = 1;
}

void StopCdDevice() {
  if (!cdAudioEnabled || !CdAudioState.open || !CdAudioState.playing || !cdDevice) return;
  CdAudioState.playing = 0;
  platform::LogSoundEvent("cd stop");
  cdDevice->Stop();
}

void CloseCdDevice() {
  // Whatever the last open found, the next play looks for the device again.
  CdAudioState.noDrive = 0;
  if (!cdAudioEnabled || !CdAudioState.open) return;
  // Must precede clearing the open flag, without which StopCdDevice does nothing.
  if (CdAudioState.playing) StopCdDevice();
  if (cdDevice) cdDevice->Close();
  cdDevice.reset();
  CdAudioState.open = 0;
  CdAudioState.deviceId = 0;
}

bool CdIsPlaying() {
  if (!cdAudioEnabled || !CdAudioState.open || !cdDevice) return false;
  std::string mode;
  // The device is asked because a disc can run out while the playing flag is still set. If it
  // cannot answer it counts as playing, so PlayCdTrack does not restart the same track.
  if (!cdDevice->Mode(mode)) return true;
  return mode == "playing" || mode == "seeking";
}

void PlayCdTrack(int32_t track, int32_t loop) {
  if (!enginePtr) return;
  Engine& e = *enginePtr;
  if (track == 0) {
    StopCd();
    return;
  }
  if (track == e.cdTrack && CdIsPlaying()) return;
  // StopCd sets cdTrack to -1, so the new track number is stored after it.
  StopCd();
  e.cdTrack = track;
  e.cdLoop = loop;
  platform::LogSoundEvent("cd track " + std::to_string(track) + (loop ? " loop" : ""));
  PlayCdDevice(track);
}

void StopCd() {
  // -1 marks that no track is current, so a repeated stop does not fade twice.
  if (!enginePtr || enginePtr->cdTrack == -1) return;
  if (FadeTimes.cdFadeOut > 0 && !cdFadeDisabled) {
    FadeOutCdVolume(FadeTimes.cdFadeOut);
  } else {
    StopCdDevice();
    enginePtr->cdTrack = -1;
  }
}

void StopAndCloseCdDevice() {
  StopCdDevice();
  CloseCdDevice();
}

void FadeOutCdVolume(int32_t ms) {
  if (enginePtr) enginePtr->cdTrack = -1;
  // Only a playing device has anything to fade; the fade blocks the program.
  if (!cdAudioEnabled || !CdAudioState.playing) {
    StopCdDevice();
    return;
  }
  platform::LogSoundEvent("cd fade " + std::to_string(ms));
  const uint32_t start = GetCdVolume();
  // For 3000 ms each of the 99 steps lasts 30 ms; below 100 ms the step is 0 and the 1 ms minimum
  // below sets the pace.
  const int64_t step = ms / 100;
  for (int32_t k = 99; k >= 1; --k) {
    const uint32_t began = platform::TimeGetTime();
    // From 50000, the step with k = 50 sets 25000. The 64-bit product cannot overflow.
    SetCdVolume(int64_t(start) * k / 100);
    // Time spent setting the volume counts towards the step, so a slow mixer does not stretch the
    // fade unless it takes longer than the step.
    const int64_t rest = step - int64_t(platform::TimeGetTime() - began);
    platform::Sleep(uint32_t(std::max<int64_t>(rest, 1)));
  }
  // The disc is stopped before the old volume returns; the other way round its sound would jump
  // back to full level.
  StopCdDevice();
  platform::Sleep(1000);
  SetCdVolume(start);
}

// ---- the CD line's volume ----------------------------------------------------------------

void FindCdVolumeControls() {
  CdMixerState = CdMixerStateT{};
  std::unique_ptr<platform::CdDevice> device = platform::MakeCdDevice();
  uint32_t value = 0;
  if (!device->HasVolumeControl() || !device->GetVolume(value)) return;
  // A nonzero count enables SetCdVolume and GetCdVolume; without a readable control both leave the
  // line alone.
  CdMixerState.count = 1;
  CdMixerState.savedValue = value;
}

void SetCdVolume(int64_t value) {
  // A negative value is raised to 0, but one that is too large is dropped: -5 mutes the line,
  // 70000 changes nothing.
  if (value < 0) value = 0;
  // Beyond the line's range a mixer refuses the value; nothing changes.
  if (value > kCdLineMax) return;
  if (CdMixerState.count == 0) return;
  std::unique_ptr<platform::CdDevice> device = platform::MakeCdDevice();
  if (cdDevice && cdDevice->HasVolumeControl()) cdDevice->SetVolume(uint32_t(value));
  else device->SetVolume(uint32_t(value));
}

uint32_t GetCdVolume() {
  if (CdMixerState.count == 0) return 0;
  uint32_t value = 0;
  // The open device is asked first and a temporary one second. A result of 0 can mean silence as
  // well as no reading.
  if (cdDevice && cdDevice->GetVolume(value)) return value;
  return platform::MakeCdDevice()->GetVolume(value) ? value : 0;
}

void ApplyCdRestoreVolume() {
  if (cdRestoreVolume != -1) SetCdVolume(cdRestoreVolume);
}

void ResetMidiAndCd() {
  platform::ResetMediaControl();
  // StopMidi takes any other id as an open file and would send it commands.
  if (enginePtr) enginePtr->midiOpenParams.deviceId = 0;
  MidiTempFile = MidiTempFileT{};
  cdDevice.reset();
  CdAudioState = CdAudioStateT{};
  CdMixerState = CdMixerStateT{};
  cdRestoreVolume = -1;
  cdDrive.clear();
  platform::ResetCdLineVolume();
}

}  // namespace velm
