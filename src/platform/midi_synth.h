// A MIDI file rendered by a General MIDI synthesizer into a stream of the
// audio device. The synthesizer runs on the mixer's clock (a feeder renders
// ahead of the mix), so a headless run hears the same bytes at the same
// virtual time every time. The sound font is $VELM_SOUNDFONT, else the
// system's General MIDI font; without one the music is silent but keeps
// its timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace velm::platform {

// A standard MIDI file's chunk structure holds: a header chunk and chunks
// that all end inside the bytes. What the synthesizer is given is checked
// here first; it is outside data.
bool IsMidiFile(const uint8_t* data, size_t size);

class MidiSynth {
 public:
  // `path` as FindPath gives it. A file that is no MIDI file opens nothing.
  MidiSynth(const std::string& path, std::string_view label);
  // The same from bytes in memory (copied).
  MidiSynth(const uint8_t* data, size_t size, std::string_view label);
  ~MidiSynth();
  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  bool Opened() const { return !file_.empty(); }
  // From the start, whether it played before or not.
  bool Play();
  void Stop();
  // Started and not yet heard to its end.
  bool Playing() const;
  // Renders up to `frames` frames straight (no stream): tests and fuzzing.
  // The frames rendered; fewer once the music ended.
  int64_t RenderForTest(int16_t* stereo, int64_t frames);

 private:
  struct Synth;
  void Feed();  // under mutex_
  bool Begin();  // under mutex_
  void Init(std::string_view label);

  mutable std::mutex mutex_;
  std::vector<uint8_t> file_;
  std::unique_ptr<Synth> synth_;
  std::string label_;
  StreamHandle stream_ = 0;
  FeederId feeder_ = 0;
  bool started_ = false;
  bool ended_ = false;  // the player gave its last frame
};

}  // namespace velm::platform
