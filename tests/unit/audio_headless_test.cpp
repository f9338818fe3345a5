// The audio device on the headless backend: the mix follows the virtual
// clock, the session's WAV file and sound log, and the device's refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/headless/headless_backend.h"
#include "test_backend.h"

namespace velm::platform {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the value from little-endian bytes, whatever the host's order. The uint8_t cast comes
// first because char may be signed: a byte of 0xAC would otherwise widen to a negative number and
// fill the upper bits.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
// Sides are 0 for left and 1 for right. Past the 44-byte header a stereo frame takes 4 bytes, so
// frame 441, side 1 is read at 44 + 1764 + 2 = 1810.
int16_t Sample(const std::string& wav, uint64_t frame, int side) {
  return int16_t(U16(wav, size_t(44 + frame * 4 + side * 2)));
}

PcmFormat Format(uint32_t channels, uint32_t bits, uint32_t rate) {
  PcmFormat f;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerSecond = rate;
  return f;
}

// The bytes are mono 16-bit little-endian, so they fit only a Format(1, 16, ...) voice or stream.
std::vector<uint8_t> Constant(uint32_t frames, int16_t value) {
  std::vector<uint8_t> pcm(size_t(frames) * 2);
  for (uint32_t k = 0; k < frames; ++k) {
    pcm[2 * k] = uint8_t(uint16_t(value));
    pcm[2 * k + 1] = uint8_t(uint16_t(value) >> 8);
  }
  return pcm;
}

class AudioHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "velm_audio_XXXXXX";
    // mkdtemp replaces the X's inside dir_ itself, so WavPath and LogPath name the real folder
    // only after this call.
    ASSERT_TRUE(mkdtemp(dir_.data()));
    ResetMessageQueue();
    ResetWindows();
    ResetAudio();
  }
  void TearDown() override {
    ResetAudio();
    ResetMessageQueue();
    ResetWindows();
    // The backend is unregistered before it is destroyed, because SetBackend was given a raw
    // pointer that backend_ owns.
    SetBackend(nullptr);
    backend_.reset();
    std::filesystem::remove_all(dir_);
  }

  void Start(bool wav, bool log) {
    HeadlessOptions options;
    if (wav) options.soundWavPath = WavPath();
    if (log) options.soundLogPath = LogPath();
    std::string error;
    backend_ = CreateHeadlessBackend(options, error);
    ASSERT_TRUE(backend_) << error;
    // The backend has to be in place before the device opens: without one that has sound,
    // OpenAudioDevice fails.
    SetBackend(backend_.get());
    ASSERT_TRUE(OpenAudioDevice());
  }

  // The files are written as a session ends.
  void End() {
    // The device closes while the backend is still running, which makes "device close" the last
    // line of the log. Tests read the files only after this.
    CloseAudioDevice();
    backend_->Shutdown();
  }

  static uint32_t Elapsed() { return TimeGetTime() - kHeadlessClockStart; }
  std::string WavPath() const { return dir_ + "/mix.wav"; }
  std::string LogPath() const { return dir_ + "/sound.log"; }

  std::string dir_;
  std::unique_ptr<Backend> backend_;
};

TEST_F(AudioHeadlessTest, TheMixFollowsTheVirtualClockWithoutDrift) {
  Start(true, false);
  // A looping voice keeps the mixer busy the whole time.
  const VoiceHandle v = CreateVoice(Format(1, 16, 22050), Constant(100, 1), "loop");
  ASSERT_NE(v, 0u);
  ASSERT_EQ(PlayVoice(v, true), PlayResult::Ok);
  for (int i = 0; i < 1000; ++i) Sleep(1);  // 44.1 frames each
  Message m;
  for (int i = 0; i < 333; ++i) EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true));  // 1 ms each
  for (int i = 0; i < 100; ++i) Sleep(7);
  Sleep(0);  // a yield is 1 ms too
  // 1000 sleeps of 1 ms, 333 empty polls, 100 sleeps of 7 ms and the yield: 1000 + 333 + 700 + 1 =
  // 2034.
  ASSERT_EQ(Elapsed(), 2034u);
  End();
  const std::string wav = ReadAll(WavPath());
  ASSERT_GE(wav.size(), 44u);
  // Multiplying before dividing keeps the tenths: 2034 * 441 = 896994, then / 10 gives 89699
  // frames of 4 bytes. Rounding each millisecond down to 44 frames would give 89496, losing 203.
  EXPECT_EQ(U32(wav, 40), 2034u * 441 / 10 * 4) << "floor(2034 * 44.1) frames, not 2034 * 44";
  EXPECT_EQ(wav.size(), 44 + size_t(U32(wav, 40)));
  EXPECT_EQ(Sample(wav, 0, 0), 1);
  // Frame 89698 is the last of the 89699, so the loop was still sounding at the very end, on the
  // right side too.
  EXPECT_EQ(Sample(wav, 89698, 1), 1);
}

TEST_F(AudioHeadlessTest, AOneShotEndsAtItsVirtualTime) {
  Start(false, false);
  const AudioEvent end = CreateAudioEvent();
  // 100 ms at 22050 Hz, started 3 ms into the session: its last frame is
  // output frame 132 + 4409 = 4541, mixed when the clock reaches 103 ms
  // (floor(103 * 44.1) = 4542 frames).
  const VoiceHandle v = CreateVoice(Format(2, 8, 22050), std::vector<uint8_t>(2205 * 2, 200), "ch1");
  ASSERT_TRUE(SetVoiceEndEvent(v, end));
  Sleep(3);
  ASSERT_EQ(PlayVoice(v, false), PlayResult::Ok);
  // The clock is now at 102 ms, or floor(102 * 44.1) = 4498 frames, short of the 4542 the voice
  // needs.
  Sleep(99);
  EXPECT_FALSE(TestAudioEvent(end));
  EXPECT_TRUE(IsVoicePlaying(v));
  Message m;
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, true)) << "an empty poll moves the clock, and the mix";
  // The test also clears the signal, so the looping part below starts with the event unsignalled.
  EXPECT_TRUE(TestAudioEvent(end));
  EXPECT_FALSE(IsVoicePlaying(v));

  // A looping voice never ends; a stop signals at once.
  ASSERT_EQ(PlayVoice(v, true), PlayResult::Ok);
  Sleep(1000);
  EXPECT_FALSE(TestAudioEvent(end));
  EXPECT_TRUE(StopVoice(v));
  EXPECT_TRUE(TestAudioEvent(end));
}

TEST_F(AudioHeadlessTest, TheWavHoldsTheWholeSessionFromItsStart) {
  Start(true, false);
  Sleep(10);
  // Stereo 16-bit at the mix rate: frame k is (k, -k).
  std::vector<uint8_t> pcm;
  for (int16_t k = 0; k < 441; ++k) {
    for (int16_t s : {k, int16_t(-k)}) {
      pcm.push_back(uint8_t(uint16_t(s)));
      pcm.push_back(uint8_t(uint16_t(s) >> 8));
    }
  }
  const VoiceHandle v = CreateVoice(Format(2, 16, 44100), pcm, "ch2");
  ASSERT_EQ(PlayVoice(v, false), PlayResult::Ok);
  // 30 ms is 1323 frames: the voice's 441 and then 882 of silence.
  Sleep(30);
  End();
  const std::string wav = ReadAll(WavPath());
  // 40 ms in all is 40 * 441 / 10 = 1764 frames, or 7056 bytes after the header.
  ASSERT_EQ(wav.size(), 44u + 40 * 441 / 10 * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes, the tag and the size field: 7100 - 8 = 7092.
  EXPECT_EQ(U32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 16), 16u);
  EXPECT_EQ(U16(wav, 20), 1u) << "PCM";
  EXPECT_EQ(U16(wav, 22), 2u);
  EXPECT_EQ(U32(wav, 24), 44100u);
  EXPECT_EQ(U32(wav, 28), 176400u);
  EXPECT_EQ(U16(wav, 32), 4u);
  EXPECT_EQ(U16(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  for (uint64_t f = 0; f < 441; ++f) ASSERT_EQ(Sample(wav, f, 0), 0) << "silence before the play";
  // At the mix rate and full volume the samples must come through unchanged. The 441 frame offset
  // is the 10 ms slept before the play.
  for (int16_t k = 0; k < 441; ++k) {
    ASSERT_EQ(Sample(wav, 441 + k, 0), k);
    ASSERT_EQ(Sample(wav, 441 + k, 1), -k);
  }
  for (uint64_t f = 882; f < 1764; ++f) ASSERT_EQ(Sample(wav, f, 0), 0) << "after its end";
  // A temporary file named after the process must not outlive the session.
  EXPECT_FALSE(std::filesystem::exists(WavPath() + ".tmp" + std::to_string(::getpid())));
}

TEST_F(AudioHeadlessTest, TheLogHasOneLineAnEventAtItsVirtualTime) {
  Start(false, true);
  const VoiceHandle v = CreateVoice(Format(1, 16, 44100), Constant(441, 5), "ch3");
  SetVoiceEndEvent(v, CreateAudioEvent());
  SetVoiceVolume(v, -2475);
  SetVoiceVolume(v, -10001);
  Sleep(5);
  PlayVoice(v, false);
  // The voice holds 10 ms of sound, so its end is logged at 5 + 10 = 15, not at 25 when this sleep
  // is over.
  Sleep(20);
  LogSoundEvent("module Open 99 bgm.ogg");
  PlayVoice(v, true);
  Sleep(1);
  StopVoice(v);
  StopVoice(v);  // not playing: nothing to say
  DestroyVoice(v);
  const StreamHandle s = CreateStream(Format(2, 16, 44100), 441, "music");
  const int16_t frame[2] = {1, 1};
  WriteStream(s, frame, sizeof frame);
  StartStream(s);
  // The single frame written runs out within the first millisecond. The underrun is logged once,
  // at 27, though the stream is still starving at 28.
  Sleep(2);
  WriteStream(s, frame, sizeof frame);
  // Ending the stream only marks the end of its data: the frame just written still has to be
  // mixed, so "end" comes a millisecond after "end of data".
  EndStream(s);
  Sleep(1);
  DestroyStream(s);
  End();
  EXPECT_EQ(ReadAll(LogPath()),
            "0 device open\n"
            "0 voice ch3 load 44100 Hz 1 ch 16 bit 882 bytes\n"
            "0 voice ch3 volume -2475\n"
            "0 voice ch3 volume -10001 refused\n"
            "5 voice ch3 play once\n"
            "15 voice ch3 end\n"
            "25 module Open 99 bgm.ogg\n"
            "25 voice ch3 play loop\n"
            "26 voice ch3 stop\n"
            "26 voice ch3 release\n"
            "26 stream music create 2 ch 441 frames\n"
            "26 stream music play\n"
            "27 stream music underrun\n"
            "28 stream music end of data\n"
            "29 stream music end\n"
            "29 stream music release\n"
            "29 device close\n");
}

TEST_F(AudioHeadlessTest, RefusedVolumesAndFailedPlaysAsTheSoundCodeRetriesThem) {
  Start(false, false);
  const VoiceHandle v = CreateVoice(Format(1, 16, 44100), Constant(44100, 10000), "ch0");
  // Four refusals, then the fifth attempt takes.
  RefuseNextVolumes(4);
  // Each refusal counts one attempt and sleeps 10 ms. The fifth call succeeds and short-circuits
  // the condition before the count moves, leaving 4 attempts and 40 ms.
  int attempts = 0;
  while (!SetVoiceVolume(v, -600) && ++attempts < 5) Sleep(10);
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(Elapsed(), 40u);

  for (PlayResult r : {PlayResult::BufferLost, PlayResult::InvalidCall, PlayResult::InvalidParam,
                       PlayResult::PriorityLevelNeeded, PlayResult::Other}) {
    FailNextPlay(r);
    EXPECT_EQ(PlayVoice(v, false), r);
    EXPECT_FALSE(IsVoicePlaying(v)) << "a failed play plays nothing";
  }
  EXPECT_EQ(PlayVoice(v, false), PlayResult::Ok) << "the hook fails one play";
  EXPECT_TRUE(IsVoicePlaying(v));
  EXPECT_EQ(PlayVoice(v + 1, false), PlayResult::Other) << "an unknown voice";
  // The byte position is rounded down to a frame; past the end is refused.
  EXPECT_TRUE(SetVoicePosition(v, 3));
  // 44100 mono frames of 2 bytes end at byte 88200, so the last valid frame starts at 88198.
  EXPECT_FALSE(SetVoicePosition(v, 88200));

  // Closing the device takes every voice with it.
  CloseAudioDevice();
  EXPECT_FALSE(IsVoicePlaying(v));
  EXPECT_EQ(CreateVoice(Format(1, 16, 44100), Constant(10, 1), ""), 0u) << "no device";
  // The streams below need an open device again.
  EXPECT_TRUE(OpenAudioDevice());

  // The room a puller asks for is in the stream's own frames.
  const StreamHandle mono = CreateStream(Format(1, 16, 44100), 100, "midi");
  EXPECT_EQ(StreamFreeBytes(mono), 200u);
  EXPECT_EQ(WriteStream(mono, Constant(5, 1).data(), 11), 10u) << "whole frames only";
  // Only the 10 bytes taken count against the room: 200 - 10 = 190.
  EXPECT_EQ(StreamFreeBytes(mono), 190u);
  EXPECT_EQ(StreamFreeBytes(mono + 1), 0u);
}

TEST_F(AudioHeadlessTest, BadOutputFilesAreRefusedBeforeTheSessionStarts) {
  struct Case {
    std::string wav, log, reason;
  };
  std::filesystem::create_directory(dir_ + "/folder");
  for (const Case& c : {Case{dir_ + "/folder", "", "is a folder"},
                        Case{"", dir_ + "/folder", "is a folder"},
                        Case{dir_ + "/none/x.wav", "", "No such file or directory"},
                        Case{"", dir_ + "/none/x.log", "No such file or directory"},
                        Case{dir_ + "/same", dir_ + "/same", "the same file"}}) {
    HeadlessOptions options;
    options.soundWavPath = c.wav;
    options.soundLogPath = c.log;
    std::string error;
    // The refusal comes from creating the backend, as a null result with the reason in error, so
    // no clock or device has started.
    EXPECT_EQ(CreateHeadlessBackend(options, error), nullptr) << c.wav << " " << c.log;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Nothing was left behind.
  size_t entries = 0;
  // The comparison adds 1 for each entry other than the folder made above, so a leftover output or
  // probe file would show up here.
  for (auto& e : std::filesystem::directory_iterator(dir_)) entries += e.path().filename() != "folder";
  EXPECT_EQ(entries, 0u);
}

TEST(AudioDeviceTest, ABackendWithoutSoundHasNoDevice) {
  // This test runs outside the fixture, so it resets the audio state itself, before and after.
  ResetAudio();
  test::BackendScope scope;
  EXPECT_FALSE(OpenAudioDevice());
  EXPECT_FALSE(AudioDeviceOpen());
  // A zero handle is how both create calls report a refusal.
  EXPECT_EQ(CreateVoice(Format(1, 16, 44100), Constant(10, 1), ""), 0u);
  EXPECT_EQ(CreateStream(Format(2, 16, 44100), 100, ""), 0u);
  ResetAudio();
}

}  // namespace
}  // namespace velm::platform
