// The mixer's arithmetic (gains, resampling, conversions, saturation), its
// end events, its streams, and the clocks that step it.
#include "platform/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velm::platform {
namespace {

PcmFormat Format(uint32_t channels, uint32_t bits, uint32_t rate) {
  PcmFormat f;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerSecond = rate;
  return f;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = uint8_t(uint16_t(samples[i]));
    bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  return bytes;
}

// A mono 16-bit ramp: frame k holds k * slope.
std::vector<uint8_t> Ramp(uint32_t frames, int32_t slope) {
  std::vector<int16_t> s(frames);
  for (uint32_t k = 0; k < frames; ++k) s[k] = int16_t(int32_t(k) * slope);
  return Pcm16(s);
}

std::vector<int16_t> Render(AudioMixer& mixer, size_t frames) {
  std::vector<int16_t> out(2 * frames);
  mixer.Render(out.data(), frames);
  return out;
}

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAudioEvents(); }
  void TearDown() override { ResetAudioEvents(); }

  uint32_t Voice(const PcmFormat& format, std::vector<uint8_t> pcm) {
    const uint32_t v = mixer_.CreateVoice(format, std::move(pcm), "t");
    EXPECT_NE(v, 0u);
    return v;
  }

  // A one-shot mono 44100 Hz voice of `frames` frames of `value`, with an end event.
  uint32_t Tone(uint32_t frames, int16_t value, AudioEvent& event) {
    const uint32_t v = Voice(Format(1, 16, 44100), Pcm16(std::vector<int16_t>(frames, value)));
    event = CreateAudioEvent();
    EXPECT_TRUE(mixer_.SetVoiceEndEvent(v, event));
    return v;
  }

  AudioMixer mixer_;
};

TEST_F(AudioMixerTest, VolumeGainsAndRefusedVolumes) {
  struct Case {
    int32_t volume;
    int32_t gain;
  };
  // round(65536 * 10^(v/2000)); -10000 is silence, not 10^-5.
  for (const Case& c : {Case{0, 65536}, Case{-1, 65461}, Case{-25, 63677}, Case{-600, 32846},
                        Case{-2475, 3793}, Case{-10000, 0}}) {
    EXPECT_TRUE(IsDeviceVolume(c.volume));
    EXPECT_EQ(VolumeGain(c.volume), c.gain) << c.volume;
  }
  for (int32_t v : {-10001, 1, INT32_MIN, INT32_MAX}) EXPECT_FALSE(IsDeviceVolume(v)) << v;

  // The gain reaches the output, and a refused volume keeps the old one.
  const uint32_t v = Voice(Format(1, 16, 44100), Pcm16(std::vector<int16_t>(64, 20000)));
  ASSERT_TRUE(mixer_.PlayVoice(v, true));
  ASSERT_TRUE(mixer_.SetVoiceVolume(v, -600));
  EXPECT_EQ(Render(mixer_, 1)[0], (20000 * 32846) >> 16);
  EXPECT_FALSE(mixer_.SetVoiceVolume(v, -10001));
  EXPECT_FALSE(mixer_.SetVoiceVolume(v, 1));
  EXPECT_EQ(Render(mixer_, 1)[0], (20000 * 32846) >> 16);
  ASSERT_TRUE(mixer_.SetVoiceVolume(v, -10000));
  EXPECT_EQ(Render(mixer_, 1)[0], 0);
  EXPECT_FALSE(mixer_.SetVoiceVolume(v + 1, 0)) << "an unknown voice";
}

TEST_F(AudioMixerTest, FormatsOutsideTheDeviceAreRefused) {
  struct Case {
    uint32_t channels, bits, rate;
    bool ok;
  };
  for (const Case& c : {Case{1, 8, 100, true}, Case{2, 16, 200000, true}, Case{0, 16, 44100, false},
                        Case{3, 16, 44100, false}, Case{1, 12, 44100, false},
                        Case{2, 24, 44100, false}, Case{1, 16, 99, false},
                        Case{1, 16, 200001, false}, Case{1, 16, 0, false}}) {
    EXPECT_EQ(mixer_.CreateVoice(Format(c.channels, c.bits, c.rate), std::vector<uint8_t>(64, 0), "") != 0,
              c.ok)
        << c.channels << " ch " << c.bits << " bit " << c.rate << " Hz";
  }
  EXPECT_EQ(mixer_.CreateVoice(Format(2, 16, 44100), std::vector<uint8_t>(3, 0), ""), 0u)
      << "no whole frame";
  const uint32_t v = mixer_.CreateVoice(Format(2, 16, 44100), std::vector<uint8_t>(9, 0), "");
  EXPECT_EQ(mixer_.VoiceFrames(v), 2u) << "a trailing partial frame is dropped";
}

// A ramp of slope 44100 / rate comes out as 0, 1, 2, ... when the step is
// exact: the interpolation is exact at halves and quarters.
TEST_F(AudioMixerTest, ExactRatesInterpolateARampExactly) {
  for (uint32_t rate : {44100u, 22050u, 11025u}) {
    AudioMixer mixer;
    const int32_t slope = int32_t(44100 / rate);
    const uint32_t v = mixer.CreateVoice(Format(1, 16, rate), Ramp(3000 / uint32_t(slope) + 2, slope), "");
    ASSERT_TRUE(mixer.PlayVoice(v, false));
    const std::vector<int16_t> out = Render(mixer, 3000);
    for (int n = 0; n < 3000; ++n) {
      ASSERT_EQ(out[2 * n], n) << rate << " Hz, frame " << n;
      ASSERT_EQ(out[2 * n + 1], n) << "mono feeds both sides";
    }
  }
}

// The step is truncated: rates that do not divide into 44100 run a hair
// slow, so the position never passes where the exact rate would be.
TEST_F(AudioMixerTest, InexactRatesTruncateTheStep) {
  struct Case {
    uint32_t rate;
    uint64_t step;
    uint32_t frameAfterOneSecond;
  };
  for (const Case& c : {Case{48000, 4674794335u, 47999}, Case{100, 9739154, 99},
                        Case{200000, 19478309732u, 199999}, Case{22050, uint64_t(1) << 31, 22050}}) {
    EXPECT_EQ(ResampleStep(c.rate), c.step) << c.rate;
    AudioMixer mixer;
    const uint32_t v = mixer.CreateVoice(Format(1, 16, c.rate), std::vector<uint8_t>(2 * 300000, 0), "");
    ASSERT_TRUE(mixer.PlayVoice(v, false));
    Render(mixer, 44100);
    uint32_t frame = 0;
    ASSERT_TRUE(mixer.GetVoicePosition(v, frame));
    EXPECT_EQ(frame, c.frameAfterOneSecond) << c.rate << " Hz";
  }

  // 200000 Hz skips frames: a ramp of slope 1 gives the frame under each
  // output frame; at 441 the exact rate would say 2000.
  const uint32_t v = mixer_.CreateVoice(Format(1, 16, 200000), Ramp(5000, 1), "");
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  const std::vector<int16_t> out = Render(mixer_, 1001);
  for (auto [n, value] : {std::pair{1, 4}, {2, 9}, {3, 13}, {100, 453}, {441, 1999}, {1000, 4535}}) {
    EXPECT_EQ(out[2 * n], value) << "output frame " << n;
  }

  // 48000 Hz between two frames: the interpolation floors. Output frame 1
  // sits at source frame 1 + 379827039 / 2^32, a 15-bit fraction of 2897:
  // 1000 + floor(-2000 * 2897 / 32768) = 823.
  AudioMixer mixer;
  const uint32_t w = mixer.CreateVoice(Format(1, 16, 48000), Pcm16({0, 1000, -1000, 0}), "");
  ASSERT_TRUE(mixer.PlayVoice(w, false));
  const std::vector<int16_t> o = Render(mixer, 2);
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(o[2], 823);
}

// Above 44100 Hz a step passes more than one frame: the end (or the wrap)
// can come inside a run of frames, never past the buffer.
TEST_F(AudioMixerTest, StepsLongerThanAFrameEndAndWrapInsideTheBuffer) {
  AudioEvent end = CreateAudioEvent();
  const uint32_t once = Voice(Format(1, 16, 200000), Ramp(10, 1));
  mixer_.SetVoiceEndEvent(once, end);
  ASSERT_TRUE(mixer_.PlayVoice(once, false));
  // Positions 0, 4.54, 9.07: the third frame is the last; 9.07 leans on
  // frame 9 itself.
  EXPECT_EQ(Render(mixer_, 2), (std::vector<int16_t>{0, 0, 4, 4}));
  EXPECT_FALSE(TestAudioEvent(end));
  EXPECT_EQ(Render(mixer_, 2), (std::vector<int16_t>{9, 9, 0, 0}));
  EXPECT_TRUE(TestAudioEvent(end));

  AudioMixer mixer;
  const uint32_t loop = mixer.CreateVoice(Format(1, 16, 200000), Ramp(10, 1), "");
  ASSERT_TRUE(mixer.PlayVoice(loop, true));
  const std::vector<int16_t> out = Render(mixer, 8);
  std::vector<int16_t> left;
  for (int k = 0; k < 8; ++k) left.push_back(out[2 * k]);
  // 9.07 leans towards frame 0 when looping: 9 + floor(-9 * 0.07) = 8.
  EXPECT_EQ(left, (std::vector<int16_t>{0, 4, 8, 3, 8, 2, 7, 1}));
}

TEST_F(AudioMixerTest, EightBitAndMonoConversion) {
  // Stereo 8-bit: 0 and 255 are the extremes, 128 is silence.
  const uint32_t v = Voice(Format(2, 8, 44100), {0, 255, 128, 129, 200, 56});
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  const std::vector<int16_t> out = Render(mixer_, 3);
  EXPECT_EQ(out, (std::vector<int16_t>{-32768, 32512, 0, 256, 18432, -18432}));

  AudioMixer mixer;
  const uint32_t m = mixer.CreateVoice(Format(1, 8, 44100), {255, 0}, "");
  ASSERT_TRUE(mixer.PlayVoice(m, false));
  EXPECT_EQ(Render(mixer, 2), (std::vector<int16_t>{32512, 32512, -32768, -32768}));
}

TEST_F(AudioMixerTest, VoicesSumInThirtyTwoBitsAndSaturateOnce) {
  auto loud = [&](int16_t value) {
    const uint32_t v = Voice(Format(1, 16, 44100), Pcm16({value, value}));
    EXPECT_TRUE(mixer_.PlayVoice(v, true));
    return v;
  };
  const uint32_t a = loud(30000);
  const uint32_t b = loud(30000);
  EXPECT_EQ(Render(mixer_, 1)[0], 32767);
  const uint32_t c = loud(-30000);
  // 30000 + 30000 - 30000: a sum clipped per voice would give 2767.
  EXPECT_EQ(Render(mixer_, 1)[0], 30000);
  loud(-30000);
  loud(-30000);
  loud(-30000);
  EXPECT_EQ(Render(mixer_, 1)[0], -32768);
  // Stopping one of them brings the rest back inside the range.
  ASSERT_TRUE(mixer_.StopVoice(a) && mixer_.StopVoice(b) && mixer_.StopVoice(c));
  EXPECT_EQ(Render(mixer_, 1)[0], -32768);
}

TEST_F(AudioMixerTest, OneShotEndIsSignalledWithItsLastFrame) {
  // Across chunk boundaries and at the very end of a render call.
  for (uint32_t frames : {1u, 100u, 1024u, 1500u}) {
    AudioEvent end = 0;
    const uint32_t v = Tone(frames, 1000, end);
    ASSERT_TRUE(mixer_.PlayVoice(v, false));
    const std::vector<int16_t> before = Render(mixer_, frames - 1);
    EXPECT_FALSE(TestAudioEvent(end)) << frames;
    EXPECT_TRUE(mixer_.IsVoicePlaying(v));
    EXPECT_EQ(Render(mixer_, 1)[0], 1000) << "the last frame is heard";
    EXPECT_TRUE(TestAudioEvent(end)) << frames;
    EXPECT_FALSE(mixer_.IsVoicePlaying(v));
    EXPECT_EQ(Render(mixer_, 1)[0], 0);
    EXPECT_FALSE(TestAudioEvent(end)) << "signalled once";
    EXPECT_TRUE(mixer_.DestroyVoice(v));
  }

  // A resampled one-shot ends with the output frame that reaches its end:
  // one 100 Hz frame lasts ceil(2^32 / step) = 442 frames, not 441.
  AudioEvent end = CreateAudioEvent();
  const uint32_t v = Voice(Format(1, 16, 100), Pcm16({500}));
  mixer_.SetVoiceEndEvent(v, end);
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  Render(mixer_, 441);
  EXPECT_FALSE(TestAudioEvent(end));
  EXPECT_EQ(Render(mixer_, 1)[0], 500);
  EXPECT_TRUE(TestAudioEvent(end));
}

TEST_F(AudioMixerTest, PlayStartsFromThePositionAndAnEndedPlayFromTheStart) {
  AudioEvent end = 0;
  const uint32_t v = Voice(Format(1, 16, 44100), Pcm16({10, 11, 12, 13, 14}));
  end = CreateAudioEvent();
  mixer_.SetVoiceEndEvent(v, end);
  EXPECT_TRUE(mixer_.SetVoicePosition(v, 3));
  EXPECT_FALSE(mixer_.SetVoicePosition(v, 5)) << "past the last frame";
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  EXPECT_EQ(Render(mixer_, 1)[0], 13);
  // A stop keeps the position; the next play goes on from there.
  EXPECT_TRUE(mixer_.StopVoice(v));
  EXPECT_TRUE(TestAudioEvent(end)) << "a stop signals";
  EXPECT_EQ(Render(mixer_, 1)[0], 0);
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  EXPECT_EQ(Render(mixer_, 2), (std::vector<int16_t>{14, 14, 0, 0}));
  EXPECT_TRUE(TestAudioEvent(end));
  // After the end the buffer plays from its start.
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  EXPECT_EQ(Render(mixer_, 1)[0], 10);
}

TEST_F(AudioMixerTest, LoopingNeverSignalsAndWrapsThroughTheFirstFrame) {
  AudioEvent end = 0;
  const uint32_t v = Voice(Format(1, 16, 44100), Pcm16({1, 2, 3}));
  end = CreateAudioEvent();
  mixer_.SetVoiceEndEvent(v, end);
  ASSERT_TRUE(mixer_.PlayVoice(v, true));
  const std::vector<int16_t> out = Render(mixer_, 30000);
  for (int n = 0; n < 30000; ++n) ASSERT_EQ(out[2 * n], n % 3 + 1) << n;
  EXPECT_FALSE(TestAudioEvent(end));
  EXPECT_TRUE(mixer_.IsVoicePlaying(v));

  // Half speed: between the last frame and the first, not the last again.
  AudioMixer mixer;
  const uint32_t w = mixer.CreateVoice(Format(1, 16, 22050), Pcm16({0, 100}), "");
  ASSERT_TRUE(mixer.PlayVoice(w, true));
  const std::vector<int16_t> o = Render(mixer, 6);
  EXPECT_EQ((std::vector<int16_t>{o[0], o[2], o[4], o[6], o[8], o[10]}),
            (std::vector<int16_t>{0, 50, 100, 50, 0, 50}));

  // Switching a playing loop to a one-shot lets it end.
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  Render(mixer_, 3);
  EXPECT_TRUE(TestAudioEvent(end));
}

TEST_F(AudioMixerTest, StopAndDestroySignalOnlyWhatPlayed) {
  AudioEvent end = 0;
  const uint32_t v = Tone(1000, 1, end);
  EXPECT_TRUE(mixer_.StopVoice(v));
  EXPECT_FALSE(TestAudioEvent(end)) << "a stopped voice stopping again";
  ASSERT_TRUE(mixer_.PlayVoice(v, true));
  Render(mixer_, 10);
  EXPECT_TRUE(mixer_.StopVoice(v));
  EXPECT_TRUE(TestAudioEvent(end));
  EXPECT_FALSE(TestAudioEvent(end)) << "test-and-clear";
  ASSERT_TRUE(mixer_.PlayVoice(v, false));
  EXPECT_TRUE(mixer_.DestroyVoice(v));
  EXPECT_TRUE(TestAudioEvent(end)) << "a destroyed playing voice stops";
  EXPECT_FALSE(mixer_.PlayVoice(v, false)) << "its handle is dead";
  EXPECT_FALSE(mixer_.DestroyVoice(v));
  // The slot comes back with a new generation: the old handle stays dead.
  const uint32_t w = Voice(Format(1, 16, 44100), Pcm16({1}));
  EXPECT_NE(w, v);
  EXPECT_FALSE(mixer_.StopVoice(v));
  EXPECT_TRUE(mixer_.StopVoice(w));
}

TEST_F(AudioMixerTest, EventsAreAutoResetAndTestedWithoutWaiting) {
  const AudioEvent e = CreateAudioEvent();
  const AudioEvent f = CreateAudioEvent();
  ASSERT_NE(e, 0u);
  ASSERT_NE(f, e);
  EXPECT_FALSE(TestAudioEvent(e)) << "created not signalled";
  SignalAudioEvent(e);
  SignalAudioEvent(e);
  EXPECT_FALSE(TestAudioEvent(f));
  EXPECT_TRUE(TestAudioEvent(e));
  EXPECT_FALSE(TestAudioEvent(e)) << "one test consumes the signal";
  SignalAudioEvent(e);
  ResetAudioEvent(e);
  EXPECT_FALSE(TestAudioEvent(e));
  for (AudioEvent bad : {AudioEvent(0), AudioEvent(f + 1), AudioEvent(kMaxAudioEvents + 7)}) {
    SignalAudioEvent(bad);
    EXPECT_FALSE(TestAudioEvent(bad)) << bad;
  }
  ResetAudioEvents();
  for (uint32_t i = 0; i < kMaxAudioEvents; ++i) ASSERT_NE(CreateAudioEvent(), 0u);
  EXPECT_EQ(CreateAudioEvent(), 0u) << "the table is full";
}

TEST_F(AudioMixerTest, StreamsPlayWhatIsWrittenAndReportUnderrunsAndTheirEnd) {
  const uint32_t s = mixer_.CreateStream(Format(2, 16, 44100), 8, "music");
  ASSERT_NE(s, 0u);
  const AudioEvent end = CreateAudioEvent(), refill = CreateAudioEvent();
  mixer_.SetStreamEndEvent(s, end);
  mixer_.SetStreamRefillEvent(s, refill);
  std::vector<int16_t> data;
  for (int16_t k = 1; k <= 12; ++k) data.insert(data.end(), {k, int16_t(-k)});
  // The ring holds 8 frames: the rest is not taken.
  EXPECT_EQ(mixer_.WriteStream(s, data.data(), data.size() * 2), 8u * 4);
  EXPECT_EQ(mixer_.WriteStream(s, data.data(), 3), 0u) << "no whole frame";
  EXPECT_EQ(Render(mixer_, 2), (std::vector<int16_t>{0, 0, 0, 0})) << "paused until started";
  ASSERT_TRUE(mixer_.StartStream(s));
  std::vector<int16_t> out = Render(mixer_, 5);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5}));
  EXPECT_TRUE(TestAudioEvent(refill)) << "3 of 8 frames left";
  // The writer wraps around the ring.
  EXPECT_EQ(mixer_.WriteStream(s, data.data() + 16, 4 * 4), 4u * 4);
  out = Render(mixer_, 9);
  EXPECT_EQ(out, (std::vector<int16_t>{6, -6, 7, -7, 8, -8, 9, -9, 10, -10, 11, -11, 12, -12, 0, 0, 0, 0}));
  StreamStatus st = mixer_.GetStreamStatus(s);
  EXPECT_TRUE(st.playing);
  EXPECT_TRUE(st.starving);
  EXPECT_EQ(st.underrunFrames, 2u);
  EXPECT_EQ(st.framesMixed, 12u);
  EXPECT_FALSE(TestAudioEvent(end)) << "an underrun is not the end";

  ASSERT_TRUE(mixer_.SetStreamVolume(s, -600));
  EXPECT_FALSE(mixer_.SetStreamVolume(s, 1));
  const int16_t last[2] = {20000, -20000};
  mixer_.WriteStream(s, last, sizeof last);
  mixer_.EndStream(s);
  out = Render(mixer_, 2);
  EXPECT_EQ(out, (std::vector<int16_t>{int16_t((20000 * 32846) >> 16), int16_t((-20000 * 32846) >> 16),
                                       0, 0}));
  EXPECT_TRUE(TestAudioEvent(end)) << "ends with its last frame";
  EXPECT_EQ(mixer_.GetStreamStatus(s).underrunFrames, 2u) << "the end is no underrun";
  st = mixer_.GetStreamStatus(s);
  EXPECT_TRUE(st.ended);
  EXPECT_FALSE(st.playing);
  EXPECT_TRUE(mixer_.Idle());

  // A flush makes it usable again.
  ASSERT_TRUE(mixer_.FlushStream(s));
  mixer_.WriteStream(s, data.data(), 4);
  ASSERT_TRUE(mixer_.StartStream(s));
  EXPECT_EQ(Render(mixer_, 1), (std::vector<int16_t>{int16_t((1 * 32846) >> 16), int16_t((-1 * 32846) >> 16)}));
  EXPECT_TRUE(mixer_.DestroyStream(s));
  EXPECT_EQ(mixer_.WriteStream(s, data.data(), 4), 0u);
  EXPECT_FALSE(mixer_.GetStreamStatus(s).known);

  for (const PcmFormat& bad : {Format(2, 16, 48000), Format(2, 8, 44100), Format(3, 16, 44100)}) {
    EXPECT_EQ(mixer_.CreateStream(bad, 8, ""), 0u);
  }
  EXPECT_EQ(mixer_.CreateStream(Format(1, 16, 44100), 0, ""), 0u);
  EXPECT_EQ(mixer_.CreateStream(Format(1, 16, 44100), AudioMixer::kMaxStreamFrames + 1, ""), 0u);
}

TEST_F(AudioMixerTest, SameInputGivesTheSameBytes) {
  // Two voices of odd lengths and rates, mixed in `chunk`-frame calls.
  auto scene = [](size_t chunk) {
    AudioMixer mixer;
    std::vector<int16_t> a(777), b(1234);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(i * 7919 % 65536 - 32768);
    for (size_t i = 0; i < b.size(); ++i) b[i] = int16_t(i * 104729 % 65536 - 32768);
    const uint32_t v = mixer.CreateVoice(Format(1, 16, 22050), Pcm16(a), "");
    const uint32_t w = mixer.CreateVoice(Format(2, 16, 48000), Pcm16(b), "");
    mixer.SetVoiceVolume(w, -300);
    mixer.PlayVoice(v, true);
    mixer.PlayVoice(w, false);
    std::vector<int16_t> out(2 * 5000);
    for (size_t at = 0; at < 5000; at += chunk) mixer.Render(out.data() + 2 * at, std::min(chunk, 5000 - at));
    return out;
  };
  const std::vector<int16_t> first = scene(250);
  EXPECT_EQ(first, scene(250));
  EXPECT_EQ(first, scene(5000)) << "one call or many";
  EXPECT_EQ(first, scene(7));
}

// The engine side destroys and makes voices while another thread mixes:
// a buffer is never read after it is freed (the sanitizer build watches),
// and a one-shot played meanwhile still ends.
TEST_F(AudioMixerTest, EngineCallsWhileTheMixerMixesOnAnotherThread) {
  std::atomic<bool> stop{false};
  std::thread mixing([&] {
    std::vector<int16_t> out(2 * 512);
    while (!stop.load()) mixer_.Render(out.data(), 512);
  });
  const uint32_t stream = mixer_.CreateStream(Format(2, 16, 44100), 4096, "");
  mixer_.StartStream(stream);
  const std::vector<int16_t> block(2 * 256, 7);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = mixer_.CreateVoice(Format(1 + i % 2, 8 + 8 * (i % 2), 8000 + 97 * (i % 1000)),
                                          std::vector<uint8_t>(64 + i % 300, uint8_t(i)), "");
    EXPECT_NE(v, 0u);
    mixer_.PlayVoice(v, i % 3 == 0);
    mixer_.SetVoiceVolume(v, -(i % 10000));
    mixer_.WriteStream(stream, block.data(), block.size() * 2);
    if (i % 5 == 0) std::this_thread::yield();
    mixer_.DestroyVoice(v);
  }
  AudioEvent end = 0;
  const uint32_t last = Tone(441, 1, end);
  mixer_.PlayVoice(last, false);
  bool ended = false;
  for (int i = 0; i < 5000 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = TestAudioEvent(end);
  }
  stop.store(true);
  mixing.join();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(mixer_.IsVoicePlaying(last));
}

TEST(FrameClockTest, ManySmallStepsMakeTheFramesOfOneBigStep) {
  FrameClock clock;
  uint64_t total = 0;
  for (uint64_t ms = 1; ms <= 1000; ++ms) total += clock.Due(ms);
  EXPECT_EQ(total, 44100u) << "44.1 frames a millisecond, no rounding per step";
  EXPECT_EQ(clock.Due(1000), 0u);
  for (uint64_t ms = 1007; ms <= 8000; ms += 7) total += clock.Due(ms);
  EXPECT_EQ(total, 352800u);
  EXPECT_EQ(clock.Consumed(), 352800u);
  EXPECT_EQ(clock.Due(3), 0u) << "a clock read earlier adds nothing";
}

// A fake millisecond clock for the silent sink.
uint64_t fakeNowMs = 0;
uint64_t FakeClock() { return fakeNowMs; }

TEST(SilentSinkTest, ConsumesFramesAtTheClocksPaceAndEndsVoicesOnTime) {
  ResetAudioEvents();
  fakeNowMs = 5000;
  AudioMixer mixer;
  SilentSink sink(mixer, FakeClock);
  // A 441-frame (10 ms) voice started with the sink.
  std::vector<uint8_t> pcm(441 * 2, 0);
  const uint32_t v = mixer.CreateVoice(Format(1, 16, 44100), pcm, "");
  const AudioEvent end = CreateAudioEvent();
  mixer.SetVoiceEndEvent(v, end);
  mixer.PlayVoice(v, false);
  EXPECT_EQ(sink.Pump(), 0u);
  fakeNowMs = 5009;
  EXPECT_EQ(sink.Pump(), 396u);
  EXPECT_FALSE(TestAudioEvent(end));
  fakeNowMs = 5010;
  EXPECT_EQ(sink.Pump(), 45u);
  EXPECT_TRUE(TestAudioEvent(end)) << "ended with its 10th millisecond";
  EXPECT_EQ(sink.Pump(), 0u);
  fakeNowMs = 6000;
  sink.Pump();
  EXPECT_EQ(sink.Consumed(), 44100u);
  // The thread keeps pumping by itself.
  sink.Start();
  fakeNowMs = 7000;
  for (int i = 0; i < 400 && sink.Consumed() < 88200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sink.Stop();
  EXPECT_EQ(sink.Consumed(), 88200u);
  ResetAudioEvents();
}

}  // namespace
}  // namespace velm::platform
