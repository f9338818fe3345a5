#include "platform/media_control.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/sound_decode.h"

namespace velm::platform {
namespace {

struct WaveDevice {
  VoiceHandle voice = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t blockAlign = 0;
};

std::mutex devicesMutex;
std::map<std::string, WaveDevice> devices;  // by lower-cased alias

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Words split at blanks; a double-quoted word may hold blanks.
std::vector<std::string> Words(std::string_view command) {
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

uint32_t OpenWave(const std::string& path, const std::string& alias) {
  if (devices.count(alias)) return kMediaAliasInUse;
  const std::string found = FindPath(path);
  PcmSound pcm;
  if (found.empty() || !OpenAudioDevice() || !DecodeWaveFileWhole(found, kMaxSoundBytes, pcm)) return kMediaCannotOpen;
  PcmFormat format;
  format.channels = uint32_t(pcm.channels);
  format.bitsPerSample = 16;
  format.samplesPerSecond = uint32_t(pcm.samplesPerSecond);
  const VoiceHandle voice = CreateVoice(format, std::move(pcm.bytes), alias);
  if (voice == 0) return kMediaCannotOpen;
  devices[alias] = WaveDevice{voice, format.samplesPerSecond, format.BlockAlign()};
  return kMediaOk;
}

void Close(std::map<std::string, WaveDevice>::iterator it) {
  DestroyVoice(it->second.voice);
  devices.erase(it);
}

}  // namespace

uint32_t SendMediaString(std::string_view command, std::string* answer) {
  std::lock_guard lock(devicesMutex);
  if (answer) answer->clear();
  const std::vector<std::string> w = Words(command);
  if (w.size() < 2) return kMediaBadCommand;
  const std::string verb = Lower(w[0]);
  if (verb == "open") {
    // open PATH type waveaudio alias NAME
    if (w.size() != 6 || Lower(w[2]) != "type" || Lower(w[3]) != "waveaudio" || Lower(w[4]) != "alias") {
      return kMediaBadCommand;
    }
    return OpenWave(w[1], Lower(w[5]));
  }
  auto it = devices.find(Lower(w[1]));
  if (it == devices.end()) return kMediaNoDevice;
  const WaveDevice& d = it->second;
  if (verb == "play") {
    if (w.size() == 4 && Lower(w[2]) == "from") {
      const uint64_t ms = std::strtoull(w[3].c_str(), nullptr, 10);
      const uint64_t byte = ms * d.samplesPerSecond / 1000 * d.blockAlign;
      if (byte > UINT32_MAX || !SetVoicePosition(d.voice, uint32_t(byte))) SetVoicePosition(d.voice, 0);
    } else if (w.size() != 2) {
      return kMediaBadCommand;
    }
    return PlayVoice(d.voice, false) == PlayResult::Ok ? kMediaOk : kMediaBadCommand;
  }
  if (verb == "stop" && w.size() == 2) {
    StopVoice(d.voice);
    return kMediaOk;
  }
  if (verb == "close" && w.size() == 2) {
    Close(it);
    return kMediaOk;
  }
  if (verb == "status" && w.size() == 3 && Lower(w[2]) == "mode") {
    if (answer) *answer = IsVoicePlaying(d.voice) ? "playing" : "stopped";
    return kMediaOk;
  }
  return kMediaBadCommand;
}

void ResetMediaControl() {
  std::lock_guard lock(devicesMutex);
  while (!devices.empty()) Close(devices.begin());
}

}  // namespace velm::platform
