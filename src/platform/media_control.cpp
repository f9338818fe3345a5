/*
 * Runs media command strings against a table of open devices. SendMediaString takes the lock,
 * splits the command into words, and either opens a device under its alias or looks the alias up
 * and acts on the verb. A device wraps one of three players: a voice holding a decoded wave, a
 * MIDI synthesizer or a video player. Commands only start and steer a movie; its frames reach the
 * screen through ServiceMediaVideo, which has to be called again and again and passes over a movie
 * until a "window" command has given it a window.
 */
#include "platform/media_control.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/midi_synth.h"
#include "platform/sound_decode.h"
#include "platform/video_player.h"

namespace velm::platform {
namespace {

enum class Kind { kWave, kSequencer, kVideo };

// `kind` tells which player is set: `voice` with its two sizes for a wave, `midi` for the
// sequencer, `video` and `window` for a movie. The other pointers stay null, so check the kind
// before following one.
struct Device {
  Kind kind = Kind::kWave;
  VoiceHandle voice = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t blockAlign = 0;
  std::unique_ptr<MidiSynth> midi;
  std::unique_ptr<VideoPlayer> video;
  WindowHandle window = 0;
};

// Guards `devices`. Being recursive, it lets a thread that already holds it enter this layer again
// without a deadlock.
std::recursive_mutex devicesMutex;
std::map<std::string, Device> devices;  // by lower-cased alias

// The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7F may be.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Words split at blanks; a double-quoted word may hold blanks.
std::vector<std::string> Words(std::string_view command) {
  // For example, open "a b.wav" alias X gives four words: open, a b.wav, alias, X. A quote counts
  // only at the start of a word, and one that is never closed takes the rest of the command.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && command[i] == ' ') ++i;
    if (i >= command.size()) break;
    std::string word;
    if (command[i] == '"') {
      const size_t end = command.find('"', i + 1);
      word.assign(command.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? command.size() : end + 1;
    } else {
      const size_t end = command.find(' ', i);
      word.assign(command.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? command.size() : end;
    }
    words.push_back(std::move(word));
  }
  return words;
}

uint32_t OpenWave(const std::string& found, const std::string& alias, Device& d) {
  PcmSound pcm;
  if (!OpenAudioDevice() || !DecodeWaveFileWhole(found, kMaxSoundBytes, pcm)) return kMediaCannotOpen;
  PcmFormat format;
  format.channels = uint32_t(pcm.channels);
  format.bitsPerSample = 16;
  format.samplesPerSecond = uint32_t(pcm.samplesPerSecond);
  // The samples are moved into the call, so `pcm` must not be read for them afterwards; the rate
  // and block size are kept from `format` for Play to turn milliseconds into bytes.
  d.voice = CreateVoice(format, std::move(pcm.bytes), alias);
  if (d.voice == 0) return kMediaCannotOpen;
  d.samplesPerSecond = format.samplesPerSecond;
  d.blockAlign = format.BlockAlign();
  return kMediaOk;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : Lower(path.substr(dot + 1));
}

// open PATH [type TYPE] alias NAME
uint32_t Open(const std::vector<std::string>& w) {
  std::string type, alias;
  // Options come in pairs after the verb and the path. The loop stops before an odd last word,
  // which the size test below then refuses.
  for (size_t i = 2; i + 1 < w.size(); i += 2) {
    const std::string key = Lower(w[i]);
    if (key == "type") type = Lower(w[i + 1]);
    else if (key == "alias") alias = Lower(w[i + 1]);
    else return kMediaBadCommand;
  }
  if (alias.empty() || (w.size() - 2) % 2 != 0) return kMediaBadCommand;
  if (devices.count(alias)) return kMediaAliasInUse;
  if (type.empty()) {
    const std::string ext = Extension(w[1]);
    // Without a type the extension decides, and whatever is neither MIDI nor AVI is tried as a
    // wave.
    type = ext == "mid" || ext == "midi" || ext == "rmi" ? "sequencer" : ext == "avi" ? "avivideo" : "waveaudio";
  }
  const std::string found = FindPath(w[1]);
  if (found.empty()) return kMediaCannotOpen;
  Device d;
  if (type == "waveaudio") {
    d.kind = Kind::kWave;
    if (const uint32_t r = OpenWave(found, alias, d); r != kMediaOk) return r;
  } else if (type == "sequencer") {
    d.kind = Kind::kSequencer;
    // The result is not checked here, unlike for a wave: whether the open succeeds rests on the
    // synthesizer's own answer.
    OpenAudioDevice();
    d.midi = std::make_unique<MidiSynth>(found, alias);
    if (!d.midi->Opened()) return kMediaCannotOpen;
  } else if (type == "avivideo" || type == "mpegvideo") {
    d.kind = Kind::kVideo;
    OpenAudioDevice();
    d.video = std::make_unique<VideoPlayer>(found, alias);
    if (!d.video->HasVideo()) return kMediaCannotOpen;
  } else {
    return kMediaBadCommand;
  }
  // Stored only after every check has passed, so a failed open leaves the alias free.
  devices[alias] = std::move(d);
  return kMediaOk;
}

bool Playing(Device& d) {
  switch (d.kind) {
    case Kind::kWave: return IsVoicePlaying(d.voice);
    case Kind::kSequencer: return d.midi->Playing();
    case Kind::kVideo: return !d.video->Complete();
  }
  return false;
}

uint32_t Play(Device& d, const std::vector<std::string>& w) {
  const bool from = w.size() == 4 && Lower(w[2]) == "from";
  if (!from && w.size() != 2) return kMediaBadCommand;
  const uint64_t ms = from ? std::strtoull(w[3].c_str(), nullptr, 10) : 0;
  switch (d.kind) {
    case Kind::kWave: {
      if (from) {
        // Whole frames first, then bytes, so the position never falls inside a frame: 1 ms at
        // 22050 Hz is 22 frames, and with 4-byte frames that is byte 88. A position too large or
        // refused by the voice becomes the start.
        const uint64_t byte = ms * d.samplesPerSecond / 1000 * d.blockAlign;
        if (byte > UINT32_MAX || !SetVoicePosition(d.voice, uint32_t(byte))) SetVoicePosition(d.voice, 0);
      }
      return PlayVoice(d.voice, false) == PlayResult::Ok ? kMediaOk : kMediaBadCommand;
    }
    case Kind::kSequencer:
      // The sequencer plays from where it was sought: the start.
      return d.midi->Play() ? kMediaOk : kMediaNotReady;
    case Kind::kVideo:
      // Only "from 0" rewinds a movie; with another start, or none, it runs on from where it
      // stands.
      if (from && ms == 0) d.video->Rewind();
      d.video->Run();
      return kMediaOk;
  }
  return kMediaBadCommand;
}

uint32_t Set(Device& d, const std::vector<std::string>& w) {
  std::string rest;
  // The words are joined again in lower case with single blanks, so case and spacing in the
  // command make no difference to the comparisons. The settings accepted here change nothing.
  for (size_t i = 2; i < w.size(); ++i) rest += (i > 2 ? " " : "") + Lower(w[i]);
  if (d.kind == Kind::kSequencer && rest == "time format milliseconds") return kMediaOk;
  if (d.kind == Kind::kVideo && (rest == "audio on video on" || rest == "video on")) return kMediaOk;
  return kMediaBadCommand;
}

void Close(std::map<std::string, Device>::iterator it) {
  // A voice is only a handle and has to be destroyed by hand; the synthesizer and the video player
  // go with the map entry that owns them.
  if (it->second.voice) DestroyVoice(it->second.voice);
  devices.erase(it);
}

}  // namespace

std::string MediaErrorString(uint32_t code) {
  switch (code) {
    case kMediaOk: return "The command completed.";
    case kMediaBadCommand: return "The driver does not know this command.";
    case kMediaNoDevice: return "The device is not open or not known.";
    case kMediaCannotOpen: return "The file cannot be played on this device.";
    case kMediaAliasInUse: return "The alias is already in use.";
    case kMediaNotReady: return "The device is not ready.";
    default: return "Unknown media error.";
  }
}

uint32_t SendMediaString(std::string_view command, std::string* answer) {
  std::lock_guard lock(devicesMutex);
  if (answer) answer->clear();
  std::vector<std::string> w = Words(command);
  // A closing "wait" is dropped, not obeyed: the call returns without waiting for the end of the
  // sound.
  if (!w.empty() && Lower(w.back()) == "wait") w.pop_back();
  if (w.size() < 2) return kMediaBadCommand;
  const std::string verb = Lower(w[0]);
  // Must come before the lookup, since the alias of a new device is not in the table yet.
  if (verb == "open") return Open(w);
  auto it = devices.find(Lower(w[1]));
  if (it == devices.end()) return kMediaNoDevice;
  Device& d = it->second;
  if (verb == "play") return Play(d, w);
  if (verb == "stop" && w.size() == 2) {
    if (d.kind == Kind::kWave) StopVoice(d.voice);
    else if (d.kind == Kind::kSequencer) d.midi->Stop();
    else d.video->Pause();
    return kMediaOk;
  }
  if (verb == "close" && w.size() == 2) {
    Close(it);
    return kMediaOk;
  }
  if (verb == "status" && w.size() == 3 && Lower(w[2]) == "mode") {
    if (answer) *answer = Playing(d) ? "playing" : "stopped";
    return kMediaOk;
  }
  if (verb == "set") return Set(d, w);
  if (verb == "seek" && w.size() == 4 && Lower(w[2]) == "to" && Lower(w[3]) == "start") {
    if (d.kind == Kind::kSequencer) d.midi->Stop();
    else if (d.kind == Kind::kVideo) d.video->Rewind();
    // Only a wave can fail to seek; the other two kinds report success whatever happened.
    return d.kind == Kind::kWave ? (SetVoicePosition(d.voice, 0) ? kMediaOk : kMediaBadCommand) : kMediaOk;
  }
  if (verb == "put" && d.kind == Kind::kVideo && w.size() == 8 && Lower(w[2]) == "destination" &&
      Lower(w[3]) == "at") {
    d.video->SetRect(std::atoi(w[4].c_str()), std::atoi(w[5].c_str()), std::atoi(w[6].c_str()),
                     std::atoi(w[7].c_str()));
    return kMediaOk;
  }
  if (verb == "window" && d.kind == Kind::kVideo && w.size() == 4 && Lower(w[2]) == "handle") {
    // Text that is no number becomes handle 0. The handle is stored even when the check below
    // fails, and ServiceMediaVideo checks it again.
    d.window = WindowHandle(std::strtoull(w[3].c_str(), nullptr, 10));
    return IsWindow(d.window) ? kMediaOk : kMediaBadCommand;
  }
  return kMediaBadCommand;
}

void ServiceMediaVideo() {
  std::lock_guard lock(devicesMutex);
  for (auto& [alias, d] : devices) {
    // Checked on each pass because the window may have been destroyed since the command named it.
    if (d.kind != Kind::kVideo || !d.window || !IsWindow(d.window)) continue;
    if (d.video->Present(GetWindowPicture(d.window))) PresentWindow(d.window);
  }
}

void ResetMediaControl() {
  std::lock_guard lock(devicesMutex);
  while (!devices.empty()) Close(devices.begin());
}

}  // namespace velm::platform
