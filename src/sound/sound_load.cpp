/*
 * Turns a sound name into something audible by one of two routes. The channel route offers the
 * name to the sound module first, then finds or extracts the file, expands an unknown format
 * through a decoder plug-in, decodes it whole into memory and attaches it as a voice. The wave
 * player route resolves the name the same way but hands the path to the media-control device. Both
 * stop the old sound before anything else. A temporary file is deleted right after a channel load,
 * but kept for the wave player until its next stop.
 */
#include "sound/sound_load.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "archive/archive.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/image_load.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/media_control.h"
#include "platform/sound_decode.h"
#include "plugins/plugins.h"
#include "sound/channels.h"
#include "sound/riff.h"
#include "sound/sound.h"
#include "sound/sound_module.h"

namespace velm {

int32_t waveDemoMode = 0;
int32_t ignoreMissingVoice = 0;

namespace {

// The wave player's temporary copy (an archive member or a decoder's output).
struct WaveTempFileT {
  int32_t isTemp = 0;
  std::string path;
};
// Filled by PlayWaveMci once the file is resolved and emptied by StopWave, so the copy exists for
// as long as the device may read from it.
WaveTempFileT WaveTempFile;

// Callers have no return statement after this call, so it depends on ScriptError not coming back.
[[noreturn]] void CannotOpen(const std::string& name) {
  std::string text = SJ("ファイル%sを開けません。");
  text.replace(text.find("%s"), 2, name);
  ScriptError(SJ("ロードエラー"), text.c_str());
}

void Log(int32_t channel, const std::string& what) {
  platform::LogSoundEvent("channel " + std::to_string(channel) + " " + what);
}

// Both players ask this only after stopping the previous sound, so a skipped name still silences
// what was playing. Wave demo mode lifts the skip-mode test but not the other two.
bool Skipped(const std::string& name) { return name.empty() || !soundEnabled || (skipMode && !waveDemoMode); }

// The mark must be read before anything is closed: it tells whether the module or DirectSound owns
// the channel. Clearing it hands the channel back to DirectSound.
void StopForLoad(int32_t channel) {
  if (soundModuleLoaded && soundModuleChannel[channel]) {
    ModuleClose(channel);
    soundModuleChannel[channel] = 0;
  } else {
    StopDsChannel(channel);
  }
}

void DeleteTemporary(const MediaPath& media) {
  if (media.temporary) RemoveExtractedFile(media.path);
}

// Only the last three characters are compared, with no dot required: "song.OGG" and "songogg" both
// pass, "song.wav" does not.
bool EndsWithOgg(const std::string& path) {
  if (path.size() < 3) return false;
  const char* tail = path.c_str() + path.size() - 3;
  return std::tolower(static_cast<unsigned char>(tail[0])) == 'o' &&
         std::tolower(static_cast<unsigned char>(tail[1])) == 'g' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'g';
}

// The sound in the channel's format, `length` bytes long: what was decoded
// at its start, silence after.
struct ChannelSound {
  platform::PcmFormat format;
  std::vector<uint8_t> bytes;
};

// Uses the plug-in decoder when all its entries are loaded, else the platform's own. The plug-in
// must be closed on both the refusal and the success path after its open call.
bool DecodeOggForChannel(const std::string& path, ChannelSound& out) {
  if (OggDecoder.Loaded()) {
    int16_t channels = 0;
    int32_t rate = 0, length = 0;
    OggDecoder.open(path.c_str(), &channels, &rate, &length);
    // Negative answers become 0 before the unsigned cast; otherwise a rate of -1 would reach the
    // format check as 4294967295.
    out.format = {uint32_t(std::max<int16_t>(channels, 0)), 16, uint32_t(std::max(rate, 0))};
    // What a decoder answers is outside data like any file.
    if (!platform::IsVoiceFormat(out.format) || length <= 0 || length > platform::kMaxSoundBytes) {
      OggDecoder.close();
      return false;
    }
    // The buffer is zeroed first, so whatever the decoder does not fill stays silent.
    out.bytes.assign(size_t(length), 0);
    OggDecoder.decode(out.bytes.data(), length);
    OggDecoder.close();
  } else {
    platform::PcmSound pcm;
    if (!platform::DecodeOggFile(path, platform::kMaxSoundBytes, pcm)) return false;
    out.format = {uint32_t(pcm.channels), 16, uint32_t(pcm.samplesPerSecond)};
    if (!platform::IsVoiceFormat(out.format)) return false;
    out.bytes = std::move(pcm.bytes);
  }
  // A sound shorter than a second gets a second-long buffer.
  const size_t second = size_t(out.format.BlockAlign()) * out.format.samplesPerSecond;
  // For 16-bit stereo at 44100 Hz a second is 4 * 44100 = 176400 bytes, so a sound of 100000 bytes
  // gains 76400 zero bytes. Longer sounds are left as they are.
  if (out.bytes.size() < second) out.bytes.resize(second, 0);
  return true;
}

// Plain PCM in a format a voice accepts is taken over unchanged; everything else goes through the
// converter and comes out as 16-bit PCM, whose format is then checked in turn.
bool DecodeWaveForChannel(const std::string& path, ChannelSound& out) {
  WaveLayout layout;
  std::vector<uint8_t> data;
  if (LoadWaveFile(path, layout, data) != WaveError::kNone) return false;
  const WaveFormat& f = layout.format;
  out.format = {f.channels, f.bitsPerSample, f.samplesPerSecond};
  if (f.tag == kWaveTagPcm && platform::IsVoiceFormat(out.format)) {
    // A file cut short plays what it holds, then silence to its declared length.
    out.bytes = std::move(data);
    out.bytes.resize(size_t(layout.dataLength), 0);
    return true;
  }
  platform::PcmSound pcm;
  if (!platform::ConvertWaveToPcm(f, data.data(), data.size(), platform::kMaxSoundBytes, pcm)) return false;
  out.format = {uint32_t(pcm.channels), 16, uint32_t(pcm.samplesPerSecond)};
  if (!platform::IsVoiceFormat(out.format)) return false;
  // Carries the declared length over to the converted format, so a truncated compressed file also
  // ends in silence. If it comes to 10000 bytes and 8000 were converted, 2000 zero bytes follow. A
  // figure below what was converted, or above the limit, is dropped in favour of the converted
  // size, so no decoded sound is cut.
  int64_t length = platform::ConvertedPcmLength(f, layout.dataLength);
  if (length < int64_t(pcm.bytes.size()) || length > platform::kMaxSoundBytes) length = int64_t(pcm.bytes.size());
  out.bytes = std::move(pcm.bytes);
  out.bytes.resize(size_t(length), 0);
  return true;
}

}  // namespace

// The dot is searched in the whole path, so a dotted folder matters when the file has no
// extension: "a.b/c" gives "b/c".
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A file on disk wins over an archive member of the same name. The output is reset first, so a
// quiet failure leaves an empty path and nothing to delete.
bool ResolveMediaPath(const std::string& name, bool full, bool quiet, MediaPath& out) {
  out = MediaPath{};
  if (platform::FileExists(name)) {
    // A colon as second character, as in "c:/x.wav", marks a name that already carries its drive
    // and gets no folder in front.
    if (!full || (name.size() > 1 && name[1] == ':')) {
      out.path = name;
    } else {
      std::string folder = platform::CurrentDirectory();
      if (!folder.empty() && folder.back() != '/') folder += '/';
      out.path = folder + name;
    }
    return true;
  }
  // ExtractArchivedFile replaces the string it is given with the path of the extracted file, hence
  // the copy; the original name is still needed for the error text.
  std::string copy = name;
  if (ExtractArchivedFile(copy)) {
    out.path = copy;
    out.temporary = true;
    return true;
  }
  if (quiet) return false;
  CannotOpen(name);
}

// Entries are tried in declaration order and the first match wins, even if its DLL then fails to
// load. On kNoDecoder and kFailed `media` is untouched, so the caller still has to delete a
// temporary source.
DecoderResult RunSoundDecoder(MediaPath& media, const std::string& extension, const char* tempName) {
  std::string dll;
  bool found = false;
  for (int32_t i = 0; i < soundDecoderCount && i < kMaxSoundPlugins; ++i) {
    const std::string& entry = SoundPluginTable[size_t(i)];
    const size_t bar = entry.find('|');
    // An entry without '|' names no extension.
    if (bar == std::string::npos) continue;
    // Everything after the bar must match: in "abc.dll|mp3" the bar is at 7 and the comparison
    // starts at 8. The extension has to arrive lower-cased, as LowerExtension gives it.
    if (entry.compare(bar + 1, std::string::npos, extension) == 0) {
      dll = entry.substr(0, bar);
      found = true;
      break;
    }
  }
  if (!found) return DecoderResult::kNoDecoder;
  const VelmExpandFn expand = GetPluginEntry<VelmExpandFn>(dll, "expand");
  if (!expand) return DecoderResult::kFailed;
  const std::string destination = tempFolder + tempName;
  // A decoder that fails must not leave the last sound to be played as this one.
  ::unlink(destination.c_str());
  platform::LogSoundEvent("decoder " + dll + " " + media.path);
  expand(platform::FindPath(media.path).c_str(), destination.c_str());
  // The source may go only after expand has read it. From here `media` describes the output, which
  // the caller deletes in its place. kDecoded means that expand was called; a missing output shows
  // when the file is loaded.
  DeleteTemporary(media);
  media.path = destination;
  media.temporary = true;
  return DecoderResult::kDecoded;
}

// The channel is stopped before the file is checked or decoded, so a failed load leaves it silent
// rather than playing its former sound.
int32_t LoadChannelSound(int32_t channel, const std::string& path) {
  if (!IsSoundChannel(channel)) return 0;
  if (!SoundChannelTable.initialized && !InitDirectSoundDevice()) return 0;
  StopDsChannel(channel);
  const std::string file = platform::FindPath(path);
  if (file.empty() || ::access(file.c_str(), R_OK) != 0) return 0;
  ChannelSound sound;
  const bool ok = EndsWithOgg(path) ? DecodeOggForChannel(file, sound) : DecodeWaveForChannel(file, sound);
  if (!ok) {
    Log(channel, "load failed " + path);
    return 0;
  }
  const platform::VoiceHandle voice =
      platform::CreateVoice(sound.format, std::move(sound.bytes), "ch" + std::to_string(channel));
  if (voice == 0) return 0;
  return AttachChannelVoice(channel, voice) ? 1 : 0;
}

namespace {

enum class Mode { kPlay, kLoad };

}  // namespace

bool OpenOnSoundModule(int32_t channel, const std::string& name) {
  if (platform::FileExists(name)) return ModuleOpen(channel, platform::FindPath(name), 0, 0);
  ArcEntryInfo entry;
  // Only members of kind 0 can be read in place; others return false and take the extracting route
  // in PlayOrLoad.
  if (FindArchiveEntry(name, entry) < 0 || entry.kind != 0) return false;
  const int64_t offset = ArchiveLeadingBytes() + entry.offset;
  // The module takes 32-bit offsets and lengths. Beyond 2147483647 the cast would not keep the
  // value, so the program's own loader takes over.
  if (offset > std::numeric_limits<int32_t>::max() || entry.length > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  return ModuleOpen(channel, entry.archivePath, int32_t(offset), int32_t(entry.length));
}

namespace {

// Returns 1 for played, loaded or deliberately skipped, and 0 only when a decoder or the load
// failed. A name found nowhere is fatal unless `quiet` is set.
int32_t PlayOrLoad(Mode mode, int32_t channel, const std::string& name, int32_t loop) {
  if (!IsSoundChannel(channel)) {
    StopChannel(channel);  // only says why nothing happens
    return 1;
  }
  StopForLoad(channel);
  if (Skipped(name)) return 1;
  Log(channel, (mode == Mode::kLoad ? "load " : loop ? "play loop " : "play ") + name);
  if (soundModuleLoaded) {
    if (OpenOnSoundModule(channel, name)) {
      soundModuleChannel[channel] = 1;
      if (mode == Mode::kPlay) {
        ModuleVolume(channel, DeviceVolume(channel == kVoiceChannel ? voiceVolume : seVolume));
        ModulePlay(channel, loop != 0);
        SoundChannelTable.loop[channel] = loop;
      }
      return 1;
    }
    // The module refused the sound, so the mark must say DirectSound before the program's own
    // loading starts.
    soundModuleChannel[channel] = 0;
  }
  // ignoreMissingVoice quiets plays only; a preload of a missing file still raises the error
  // unless ignoreLoadErrors is set.
  const bool quiet = ignoreLoadErrors || (mode == Mode::kPlay && ignoreMissingVoice);
  MediaPath media;
  if (!ResolveMediaPath(name, false, quiet, media)) return 1;
  const std::string ext = LowerExtension(media.path);
  if (ext != "wav" && ext != "ogg") {
    switch (RunSoundDecoder(media, ext, kDecodedWaveName)) {
      case DecoderResult::kDecoded: break;
      case DecoderResult::kNoDecoder:
        DeleteTemporary(media);
        if (quiet) return 1;
        // Does not return, so control cannot fall into the kFailed case.
        CannotOpen(name);
      case DecoderResult::kFailed: DeleteTemporary(media); return 0;
    }
  }
  const int32_t loaded = LoadChannelSound(channel, media.path);
  // The sound is in memory (or failed): the copy is not needed either way.
  DeleteTemporary(media);
  if (!loaded) return 0;
  if (mode == Mode::kPlay) PlayDsChannel(channel, loop);
  return 1;
}

}  // namespace

int32_t PlaySoundFile(int32_t channel, const char* file, int32_t loop) {
  return PlayOrLoad(Mode::kPlay, channel, file ? file : "", loop);
}

int32_t LoadSoundFile(int32_t channel, const std::string& name) { return PlayOrLoad(Mode::kLoad, channel, name, 0); }

void PlaySystemWave(const std::string& name, int32_t loop) {
  if (SoundChannelTable.initialized) PlaySoundFile(kSystemSoundChannel, name.c_str(), loop);
  else PlayWaveMci(name.c_str(), loop);
}

// ---- the media-control wave player --------------------------------------------------

namespace {

void SendWave(WavePlayer& player, const char* command) {
  std::snprintf(player.commandText, sizeof player.commandText, "%s", command);
  platform::SendMediaString(player.commandText);
}

// Stop and close come first because the alias may still be open from an earlier sound. The play
// command itself runs once even for a loop; the repeat comes from ReplayStoppedWave. The loop
// field is 0 until the old device is closed.
int32_t OpenAndPlayWave(WavePlayer& player, int32_t loop) {
  player.loop = 0;
  SendWave(player, "stop velmwave");
  SendWave(player, "close velmwave");
  player.loop = loop;
  std::snprintf(player.commandText, sizeof player.commandText, "open \"%s\" type waveaudio alias velmwave",
                player.fileName);
  platform::SendMediaString(player.commandText);
  SendWave(player, "play velmwave");
  return 1;
}

// A failed query, as when nothing is open under the alias, means not playing. Any mode but
// "stopped" counts as playing, a paused wave included.
bool IsWavePlaying() {
  std::string mode;
  if (platform::SendMediaString("status velmwave mode", &mode) != platform::kMediaOk) return false;
  return mode != "stopped";
}

// The device is closed before the temporary copy is removed, since it may still have the file
// open.
void StopWave() {
  Engine& engine = *enginePtr;
  engine.wavePlayer.loop = 0;
  SendWave(engine.wavePlayer, "stop velmwave");
  SendWave(engine.wavePlayer, "close velmwave");
  if (WaveTempFile.isTemp) RemoveExtractedFile(WaveTempFile.path);
  WaveTempFile = WaveTempFileT{};
  engine.waveFile[0] = '\0';
}

// Names longer than 255 bytes are cut, and the result is terminated in either case.
void CopyName(char (&dst)[256], const std::string& src) { std::snprintf(dst, sizeof dst, "%s", src.c_str()); }

}  // namespace

int32_t PlayWaveOnce(WavePlayer& player) { return OpenAndPlayWave(player, 0); }
int32_t PlayWaveLoop(WavePlayer& player) { return OpenAndPlayWave(player, 1); }

void PlayWaveMci(const char* file, int32_t loop) {
  if (!enginePtr) return;
  Engine& engine = *enginePtr;
  const std::string name = file ? file : "";
  // Must precede decoding: each expansion writes the same temporary file, which the previous wave
  // may still be using.
  StopWave();
  if (Skipped(name)) return;
  platform::LogSoundEvent((loop ? "wave play loop " : "wave play ") + name);
  MediaPath media;
  if (!ResolveMediaPath(name, false, ignoreLoadErrors, media)) return;
  const std::string ext = LowerExtension(media.path);
  if (ext != "wav") {
    switch (RunSoundDecoder(media, ext, kDecodedWaveName)) {
      case DecoderResult::kDecoded: break;
      case DecoderResult::kNoDecoder:
        DeleteTemporary(media);
        if (ignoreLoadErrors) return;
        CannotOpen(name);
      case DecoderResult::kFailed: DeleteTemporary(media); return;
    }
  }
  WaveTempFile.isTemp = media.temporary;
  WaveTempFile.path = media.temporary ? media.path : std::string();
  CopyName(engine.wavePlayer.fileName, media.path);
  engine.waveLoop = loop;
  // waveFile keeps the name as the script gave it, while wavePlayer.fileName holds the resolved
  // path the device opens.
  CopyName(engine.waveFile, name);
  if (loop) PlayWaveLoop(engine.wavePlayer);
  else PlayWaveOnce(engine.wavePlayer);
}

void StopWavePlayer() {
  platform::LogSoundEvent("wave stop");
  if (enginePtr) StopWave();
}

// Closes the device only; unlike StopWave it leaves the temporary copy and waveFile alone.
void StopAndCloseWaveDevice() {
  if (!enginePtr) return;
  enginePtr->wavePlayer.loop = 0;
  SendWave(enginePtr->wavePlayer, "stop velmwave");
  SendWave(enginePtr->wavePlayer, "close velmwave");
}

void CloseWavePlayer() { StopAndCloseWaveDevice(); }

// The loop flag is not tested here, so the caller must ask only for a looping wave; a finished
// one-shot would start again.
void ReplayStoppedWave() {
  if (!enginePtr || IsWavePlaying()) return;
  SendWave(enginePtr->wavePlayer, "play velmwave from 0");
}

bool IsOneShotWavePlaying() {
  if (enginePtr && enginePtr->wavePlayer.loop) return false;
  return IsWavePlaying();
}

void ResetSoundLoadState() {
  waveDemoMode = 0;
  ignoreMissingVoice = 0;
  WaveTempFile = WaveTempFileT{};
  platform::ResetMediaControl();
}

}  // namespace velm
