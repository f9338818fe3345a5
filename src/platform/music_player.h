// An audio-only media player: a sound file (Ogg, MP3, WAV, FLAC ...)
// decoded a piece at a time into a stream of the audio device. A file that
// does not open gives a silent player that never completes.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/sound_decode.h"

namespace velm::platform {

class MusicPlayer {
 public:
  // `path` as FindPath gives it; `label` names the stream in the sound log.
  // `movie`: the sound of a movie file.
  MusicPlayer(const std::string& path, std::string_view label, bool movie = false);
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  bool Silent() const { return stream_ == 0; }
  // Starts (or resumes) from where it is.
  void Run();
  void Stop();
  // Hundredths of a decibel; false when refused (out of range, silent player).
  bool SetVolume(int32_t volume);
  // The tune was heard to its end.
  bool Complete() const;

 private:
  void Feed();  // under mutex_

  mutable std::mutex mutex_;
  AudioStream decoder_;
  StreamHandle stream_ = 0;
  FeederId feeder_ = 0;
  bool ended_ = false;  // the decoder gave its last frame
  std::vector<int16_t> piece_;  // under mutex_
};

}  // namespace velm::platform
