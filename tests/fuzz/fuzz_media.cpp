// Arbitrary bytes opened as a movie (its pictures decoded and scaled into a
// window's picture, a bounded number of frames) and as a MIDI file
// (rendered for a bounded time). A refused file is a correct outcome; a
// crash, a hang or a sanitizer report is not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/midi_synth.h"
#include "platform/video_player.h"

using namespace velm;

namespace {

constexpr int kFrames = 16;
constexpr int64_t kMidiFrames = 44100;  // a second of music

const std::string& TempFile() {
  static const std::string path = [] {
    char name[] = "/tmp/velm-fuzz-media-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The sound font's load would be most of each run; the synthesizer's
  // timing and parsing do not need it.
  setenv("VELM_SOUNDFONT", "/nonexistent.sf2", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(TempFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    platform::VideoPlayer movie(TempFile(), "fuzz");
    platform::WindowPicture picture;
    picture.width = 64;
    picture.height = 48;
    picture.pixels.assign(64 * 48, 0);
    // Inside, then partly outside the picture.
    movie.SetRect(0, 0, 64, 48);
    for (int k = 0; k < kFrames && movie.DrawNextFrame(picture); ++k) movie.SetRect(-k, k - 8, 80, 40);
  }
  {
    platform::MidiSynth midi(data, size, "fuzz");
    if (midi.Opened()) {
      std::vector<int16_t> out(size_t(kMidiFrames) * 2);
      midi.RenderForTest(out.data(), kMidiFrames);
    }
  }
  return 0;
}
