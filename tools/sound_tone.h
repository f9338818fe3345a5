// The tones the sound fixtures carry, shared with the tests that check
// what the decoders make of them.
#pragma once
#include <cmath>
#include <cstdint>

namespace velm::fixtures {

// Left (or the only channel) at 440 Hz, right at 660 Hz, so that swapped
// or merged channels show.
constexpr double kToneHz[2] = {440.0, 660.0};
constexpr double kToneAmplitude = 12000.0;

inline int16_t ToneSample(int64_t frame, int channel, int32_t rate) {
  constexpr double kTwoPi = 6.283185307179586;
  return int16_t(std::lround(kToneAmplitude * std::sin(kTwoPi * kToneHz[channel & 1] * double(frame) / rate)));
}

}  // namespace velm::fixtures

namespace velm::fixtures {

enum class ToneCodec { kPcm, kImaAdpcm, kMuLaw, kFloat, kMp3InWave, kMp3, kVorbis };

// What velm_make_sound_fixtures writes.
struct ToneFile {
  const char* name;
  ToneCodec codec;
  int bits;  // of the stored samples (PCM); 16 for the decoded ones otherwise
  int channels;
  int32_t rate;
  int64_t frames;
};

// IMA blocks of 512 bytes a channel hold 1017 frames.
constexpr int kImaBlockBytesPerChannel = 512;
constexpr int64_t kImaFramesPerBlock = 1017;

constexpr ToneFile kToneFiles[] = {
    {"pcm8_mono_11025.wav", ToneCodec::kPcm, 8, 1, 11025, 2756},
    {"pcm8_stereo_22050.wav", ToneCodec::kPcm, 8, 2, 22050, 5513},
    {"pcm16_mono_8000.wav", ToneCodec::kPcm, 16, 1, 8000, 2000},
    {"pcm16_stereo_44100.wav", ToneCodec::kPcm, 16, 2, 44100, 11025},
    {"ima_mono_22050.wav", ToneCodec::kImaAdpcm, 16, 1, 22050, 20 * kImaFramesPerBlock},
    {"ima_stereo_22050.wav", ToneCodec::kImaAdpcm, 16, 2, 22050, 10 * kImaFramesPerBlock},
    {"mulaw_mono_8000.wav", ToneCodec::kMuLaw, 16, 1, 8000, 8000},
    {"mulaw_stereo_11025.wav", ToneCodec::kMuLaw, 16, 2, 11025, 5000},
    {"float_stereo_22050.wav", ToneCodec::kFloat, 32, 2, 22050, 4410},
    {"mp3_mono_22050.wav", ToneCodec::kMp3InWave, 16, 1, 22050, 22050},
    {"mp3_stereo_44100.wav", ToneCodec::kMp3InWave, 16, 2, 44100, 44100},
    {"tone_stereo_44100.mp3", ToneCodec::kMp3, 16, 2, 44100, 44100},
    {"tone_stereo_44100.ogg", ToneCodec::kVorbis, 16, 2, 44100, 66150},
    {"tone_mono_22050.ogg", ToneCodec::kVorbis, 16, 1, 22050, 11025},
};

}  // namespace velm::fixtures
