// The sound world in process: the audio device opens into a mixer the
// test steps by hand, and the sound log (in `observed` as "[sound] ...")
// shows what reached the device.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../plugins/plugin_records.h"
#include "archive/archive.h"
#include "pack/qxa_writer.h"
#include "platform/audio.h"
#include "platform/media_control.h"
#include "plugin_world.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound_load.h"
#include "sound/sound_module.h"
#include "sound/sound_thread.h"
#include "sound_tone.h"

namespace velm::test {

using platform::PlayResult;


// Runs the sound code against a mixer that renders only when a test asks it to, so the test
// decides how much sound has been played. The fixture opens the device on cleared global state; a
// test then loads or plays something, lets time pass by mixing, and looks at the last samples or
// the logged lines. The reset comes before the device is opened and again at the end, because the
// state belongs to the process and would outlive the fixture.
inline const std::string& FixtureDir() {
  const std::string& dir = ToolOutput(VELM_SOUND_FIXTURE_TOOL);
  EXPECT_FALSE(dir.empty()) << "the fixture tool failed";
  return dir;
}
inline std::string Fixture(const char* name) { return ReadFile(FixtureDir() + "/" + name); }

// A 16-bit PCM wave file of `frames` frames of one level.
inline std::string Wave(int channels, int rate, int frames, int16_t level = 1000) {
  std::string data;
  for (int i = 0; i < frames * channels; ++i) {
    data.push_back(char(level & 0xff));
    data.push_back(char(level >> 8 & 0xff));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(uint16_t(channels)) +
         u32(uint32_t(rate)) + u32(uint32_t(rate * channels * 2)) + u16(uint16_t(channels * 2)) + u16(16) + "data" +
         u32(uint32_t(data.size())) + data;
}

class SoundTest : public PluginTest {
 protected:
  SoundTest() {
    scope_.backend.audioDevice = true;
    ResetSound();
    tempFolder = temp_.path() + "/";
    InitDirectSound();
    // Emptied last, so lines logged while the device opens are not counted as the test's own.
    scope_.backend.observed.clear();
  }
  ~SoundTest() override {
    ResetSound();
    tempFolder.clear();
  }
  static void ResetSound() {
    ResetMusic();
    ResetSoundThread();
    ResetSoundModule();
    ResetSoundLoadState();
    platform::ResetAudio();
    ResetSoundChannels();
    soundEnabled = 1;
    skipMode = 0;
    ignoreLoadErrors = 0;
    ClearSoundPluginTable();
  }

  // Mixes `ms` of output, as the device would while that time passes.
  static void Mix(int ms) {
    // Frames are rounded down before doubling for stereo, so the count stays even: 100 ms gives
    // 4410 frames, 8820 samples.
    std::vector<int16_t> out(size_t(ms) * 441 / 10 * 2);
    // Streams are fed before each block, not once for the whole span. 4410 frames are four blocks
    // of 1024 and one of 314.
    for (size_t at = 0; at < out.size() / 2; at += 1024) {
      platform::FeedStreams();
      platform::DeviceMixer().Render(out.data() + at * 2, std::min<size_t>(1024, out.size() / 2 - at));
    }
    last_ = std::move(out);
  }
  static int16_t LastLeft() { return last_.empty() ? 0 : last_[last_.size() - 2]; }

  int Count(const std::string& line) const {
    return int(std::count(scope_.backend.observed.begin(), scope_.backend.observed.end(), "[sound] " + line));
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const std::string& l : scope_.backend.observed) {
      if (l.rfind("[sound] ", 0) == 0) out.push_back(l.substr(8));
    }
    return out;
  }
  // Loads a wave of 100 ms into the channel straight from a file.
  void LoadTone(int32_t channel, int frames = 4410) {
    game_.Write("t.wav", Wave(2, 44100, frames));
    ASSERT_EQ(LoadChannelSound(channel, "t.wav"), 1);
  }
  const SoundChannelTableT& T() const { return SoundChannelTable; }

  void WriteArchiveFile(const std::string& name, const std::vector<pack::QxaMember>& members, int leading = 0) {
    game_.Write(name, pack::WriteQxa(members, leading));
    archivesEnabled = true;
    // Bit 0 of `leading` is the one-byte prefix and bit 1 the two-byte one; 3 sets both.
    ArchivePrefix.oneByte = leading & 1;
    ArchivePrefix.twoBytes = leading >> 1 & 1;
  }

  TempDir temp_;
  static inline std::vector<int16_t> last_;
};

}  // namespace velm::test
