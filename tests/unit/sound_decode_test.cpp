#include "platform/sound_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/riff.h"
#include "sound_tone.h"
#include "test_support.h"

namespace velm::platform {
namespace {

using fixtures::kToneAmplitude;
using fixtures::kToneFiles;
using fixtures::ToneCodec;
using fixtures::ToneFile;
using fixtures::ToneSample;

// The tone files, written once for the whole run by the fixture tool.
const std::string& FixtureDir() {
  const std::string& dir = test::ToolOutput(VELM_SOUND_FIXTURE_TOOL);
  EXPECT_FALSE(dir.empty()) << "the fixture tool failed";
  return dir;
}
std::string Fixture(const ToneFile& t) { return FixtureDir() + "/" + t.name; }

int16_t SampleAt(const PcmSound& pcm, int64_t frame, int channel) {
  const size_t at = size_t((frame * pcm.channels + channel) * 2);
  return int16_t(uint16_t(pcm.bytes[at] | pcm.bytes[at + 1] << 8));
}

// The tone's amplitude at `hz` in one channel over whole cycles of a second.
double AmplitudeAt(const PcmSound& pcm, int channel, double hz, int64_t first) {
  const int64_t n = std::min<int64_t>(pcm.samplesPerSecond, pcm.Frames() - first);
  double re = 0, im = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double phase = 6.283185307179586 * hz * double(i) / pcm.samplesPerSecond;
    re += SampleAt(pcm, first + i, channel) * std::cos(phase);
    im += SampleAt(pcm, first + i, channel) * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / double(n);
}

struct ErrorStats {
  double maxAbs = 0;
  double rms = 0;
};
ErrorStats CompareWithTone(const PcmSound& pcm, int64_t frames, int64_t offset = 0) {
  ErrorStats e;
  double sum = 0;
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < pcm.channels; ++c) {
      const double d = SampleAt(pcm, i, c) - ToneSample(offset + i, c, pcm.samplesPerSecond);
      e.maxAbs = std::max(e.maxAbs, std::abs(d));
      sum += d * d;
    }
  }
  e.rms = std::sqrt(sum / double(frames * pcm.channels));
  return e;
}

bool LoadFixture(const ToneFile& t, WaveLayout& w, std::vector<uint8_t>& data) {
  return LoadWaveFile(Fixture(t), w, data) == WaveError::kNone;
}

// The PCM fixtures as the loader reads them: exactly the generator's
// samples, past the chunks the writer puts around them.
TEST(SoundDecode, PcmFixturesReadBackExactly) {
  for (const ToneFile& t : kToneFiles) {
    if (t.codec != ToneCodec::kPcm) continue;
    SCOPED_TRACE(t.name);
    WaveLayout w;
    std::vector<uint8_t> data;
    ASSERT_TRUE(LoadFixture(t, w, data));
    EXPECT_EQ(w.format.tag, kWaveTagPcm);
    EXPECT_EQ(w.format.channels, t.channels);
    EXPECT_EQ(int32_t(w.format.samplesPerSecond), t.rate);
    EXPECT_EQ(w.format.bitsPerSample, t.bits);
    const int64_t bytesPerSample = t.bits / 8;
    ASSERT_EQ(int64_t(data.size()), t.frames * t.channels * bytesPerSample);
    int mismatches = 0;
    for (int64_t i = 0; i < t.frames; ++i) {
      for (int c = 0; c < t.channels; ++c) {
        const size_t at = size_t((i * t.channels + c) * bytesPerSample);
        const int16_t want = ToneSample(i, c, t.rate);
        const int got = t.bits == 8 ? data[at] : int16_t(uint16_t(data[at] | data[at + 1] << 8));
        mismatches += got != (t.bits == 8 ? (want >> 8) + 128 : want);
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// IMA ADPCM, mu-law and float back to the tone, each channel its own,
// within what the codec loses: mu-law's top segment steps by 512 (at most 256 off); IMA
// follows a steady tone within a few hundred. Swapped channels or nibbles
// are thousands off.
TEST(SoundDecode, CompressedWaveConvertsToTheTone) {
  for (const ToneFile& t : kToneFiles) {
    if (t.codec != ToneCodec::kImaAdpcm && t.codec != ToneCodec::kMuLaw && t.codec != ToneCodec::kFloat) continue;
    SCOPED_TRACE(t.name);
    WaveLayout w;
    std::vector<uint8_t> data;
    ASSERT_TRUE(LoadFixture(t, w, data));
    PcmSound pcm;
    ASSERT_TRUE(ConvertWaveToPcm(w.format, data.data(), data.size(), kMaxSoundBytes, pcm));
    EXPECT_EQ(pcm.channels, t.channels);
    EXPECT_EQ(pcm.samplesPerSecond, t.rate);
    ASSERT_EQ(pcm.Frames(), t.frames);
    EXPECT_EQ(ConvertedPcmLength(w.format, int64_t(data.size())), int64_t(pcm.bytes.size()));
    const ErrorStats e = CompareWithTone(pcm, t.frames);
    if (t.codec == ToneCodec::kFloat) {
      EXPECT_LE(e.maxAbs, 1);
    } else if (t.codec == ToneCodec::kMuLaw) {
      EXPECT_LE(e.maxAbs, 260);
      EXPECT_LE(e.rms, 140);
    } else {
      EXPECT_LE(e.maxAbs, 600);
      EXPECT_LE(e.rms, 180);
    }
  }
}

TEST(SoundDecode, ConvertedLengthIsKnownOnlyWhenTheFormatTellsIt) {
  WaveFormat muLaw{kWaveTagMuLaw, 2, 8000, 16000, 2, 8, {}};
  EXPECT_EQ(ConvertedPcmLength(muLaw, 1000), 2000);
  EXPECT_EQ(ConvertedPcmLength(muLaw, 1001), 2000);  // a lone byte is half a frame
  WaveFormat ima{kWaveTagImaAdpcm, 1, 22050, 11100, 512, 4, {0xF9, 0x03}};
  EXPECT_EQ(ConvertedPcmLength(ima, 1024), 2 * 1017 * 2);
  EXPECT_EQ(ConvertedPcmLength(ima, 1000), -1);  // a part of a block
  WaveFormat mp3{kWaveTagMpegLayer3, 2, 44100, 16000, 1, 0, std::vector<uint8_t>(12)};
  EXPECT_EQ(ConvertedPcmLength(mp3, 1000), -1);
  WaveFormat noChannels = muLaw;
  noChannels.channels = 0;
  EXPECT_EQ(ConvertedPcmLength(noChannels, 1000), -1);
}

// Each channel carries its own tone at its level, nothing of the other's.
void ExpectTone(const PcmSound& pcm, const ToneFile& t) {
  EXPECT_EQ(pcm.channels, t.channels);
  EXPECT_EQ(pcm.samplesPerSecond, t.rate);
  for (int c = 0; c < t.channels; ++c) {
    const double own = AmplitudeAt(pcm, c, fixtures::kToneHz[c], pcm.Frames() / 4);
    const double other = AmplitudeAt(pcm, c, fixtures::kToneHz[1 - c], pcm.Frames() / 4);
    EXPECT_NEAR(own, kToneAmplitude, kToneAmplitude * 0.05) << "channel " << c;
    EXPECT_LT(other, kToneAmplitude * 0.02) << "channel " << c;
  }
}

// The Ogg fixtures decode to the tone, in step with it and as long as it.
TEST(SoundDecode, OggDecodesToTheToneFromFileAndMemory) {
  for (const ToneFile& t : kToneFiles) {
    if (t.codec != ToneCodec::kVorbis) continue;
    SCOPED_TRACE(t.name);
    PcmSound pcm;
    ASSERT_TRUE(DecodeOggFile(Fixture(t), kMaxSoundBytes, pcm));
    ExpectTone(pcm, t);
    // The last page may carry up to a block more than was encoded.
    EXPECT_GE(pcm.Frames(), t.frames - 64);
    EXPECT_LE(pcm.Frames(), t.frames + 1024);
    EXPECT_LT(CompareWithTone(pcm, pcm.Frames() / 2).rms, kToneAmplitude * 0.05);
    const std::string bytes = test::ReadFile(Fixture(t));
    PcmSound fromMemory;
    ASSERT_TRUE(DecodeOggMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxSoundBytes, fromMemory));
    EXPECT_EQ(fromMemory.bytes, pcm.bytes);
  }
}

// MPEG audio inside a wave file: its length is only known by decoding; the
// encoder's delay shifts the tone, so only its frequencies and level count.
TEST(SoundDecode, Mp3InWaveConvertsToTheTone) {
  for (const ToneFile& t : kToneFiles) {
    if (t.codec != ToneCodec::kMp3InWave) continue;
    SCOPED_TRACE(t.name);
    WaveLayout w;
    std::vector<uint8_t> data;
    ASSERT_TRUE(LoadFixture(t, w, data));
    EXPECT_EQ(w.format.tag, kWaveTagMpegLayer3);
    EXPECT_EQ(ConvertedPcmLength(w.format, int64_t(data.size())), -1);
    PcmSound pcm;
    ASSERT_TRUE(ConvertWaveToPcm(w.format, data.data(), data.size(), kMaxSoundBytes, pcm));
    ExpectTone(pcm, t);
    EXPECT_GE(pcm.Frames(), t.frames);
    EXPECT_LE(pcm.Frames(), t.frames + 4 * 1152);
  }
}

const ToneFile& Find(const char* name) {
  for (const ToneFile& t : kToneFiles) {
    if (std::string(t.name) == name) return t;
  }
  std::abort();
}

TEST(SoundDecode, OutputLimitRefusesTheWholeSound) {
  const ToneFile& ogg = Find("tone_mono_22050.ogg");
  PcmSound pcm;
  ASSERT_TRUE(DecodeOggFile(Fixture(ogg), kMaxSoundBytes, pcm));
  const int64_t size = int64_t(pcm.bytes.size());
  EXPECT_TRUE(DecodeOggFile(Fixture(ogg), size, pcm));
  EXPECT_FALSE(DecodeOggFile(Fixture(ogg), size - 1, pcm));
  EXPECT_TRUE(pcm.bytes.empty());
  const ToneFile& muLaw = Find("mulaw_mono_8000.wav");
  WaveLayout w;
  std::vector<uint8_t> data;
  ASSERT_TRUE(LoadFixture(muLaw, w, data));
  EXPECT_TRUE(ConvertWaveToPcm(w.format, data.data(), data.size(), int64_t(data.size()) * 2, pcm));
  EXPECT_FALSE(ConvertWaveToPcm(w.format, data.data(), data.size(), int64_t(data.size()) * 2 - 1, pcm));
}

// Records and bytes nothing can decode are refused, never a crash.
TEST(SoundDecode, BadRecordsAndBytesAreRefused) {
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
  struct Case {
    const char* what;
    WaveFormat format;
  };
  const Case cases[] = {
      {"unknown tag", {0x7A7A, 1, 8000, 8000, 1, 8, {}}},
      {"no channels", {kWaveTagImaAdpcm, 0, 22050, 11100, 512, 4, {0xF9, 0x03}}},
      {"no rate", {kWaveTagMuLaw, 1, 0, 0, 1, 8, {}}},
      {"no block size", {kWaveTagImaAdpcm, 1, 22050, 11100, 0, 4, {0xF9, 0x03}}},
      {"extensible without its sub-format", {kWaveTagExtensible, 2, 44100, 176400, 4, 16, {1, 2}}},
  };
  for (const Case& c : cases) {
    PcmSound pcm;
    EXPECT_FALSE(ConvertWaveToPcm(c.format, noise.data(), noise.size(), kMaxSoundBytes, pcm)) << c.what;
    EXPECT_TRUE(pcm.bytes.empty()) << c.what;
  }
  // Noise as MPEG audio or ADPCM may decode to something; it must not crash.
  for (uint16_t tag : {kWaveTagMpegLayer3, kWaveTagMsAdpcm, kWaveTagImaAdpcm}) {
    WaveFormat f{tag, 2, 44100, 16000, 1024, 4, std::vector<uint8_t>(32, 7)};
    PcmSound pcm;
    ConvertWaveToPcm(f, noise.data(), noise.size(), kMaxSoundBytes, pcm);
  }
  PcmSound pcm;
  WaveFormat muLaw{kWaveTagMuLaw, 1, 8000, 8000, 1, 8, {}};
  EXPECT_FALSE(ConvertWaveToPcm(muLaw, nullptr, 0, kMaxSoundBytes, pcm));
  EXPECT_FALSE(DecodeOggMemory(noise.data(), noise.size(), kMaxSoundBytes, pcm));
  EXPECT_FALSE(DecodeOggFile("/nonexistent/velm/none.ogg", kMaxSoundBytes, pcm));
  // A wave file is not an Ogg file, whatever it is named.
  EXPECT_FALSE(DecodeOggFile(Fixture(Find("pcm16_mono_8000.wav")), kMaxSoundBytes, pcm));
}

// An Ogg file cut anywhere gives at most what came before the cut.
TEST(SoundDecode, TruncatedOggKeepsWhatDecodes) {
  const ToneFile& t = Find("tone_stereo_44100.ogg");
  const std::string bytes = test::ReadFile(Fixture(t));
  PcmSound whole;
  ASSERT_TRUE(DecodeOggMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxSoundBytes, whole));
  for (size_t cut : {size_t(10), size_t(200), bytes.size() / 3, bytes.size() / 2, bytes.size() - 7}) {
    PcmSound part;
    if (DecodeOggMemory(reinterpret_cast<const uint8_t*>(bytes.data()), cut, kMaxSoundBytes, part)) {
      EXPECT_LT(part.bytes.size(), whole.bytes.size()) << cut;
      EXPECT_EQ(part.channels, 2);
    }
  }
}

// The music player's reader: pieces of any size add up to the whole file,
// and a seek lands on the right sample.
TEST(SoundDecode, StreamReadsInPiecesAndSeeks) {
  const ToneFile& wav = Find("pcm16_stereo_44100.wav");
  AudioStream stream;
  ASSERT_TRUE(stream.Open(Fixture(wav)));
  EXPECT_EQ(stream.Channels(), 2);
  EXPECT_EQ(stream.SamplesPerSecond(), 44100);
  EXPECT_NEAR(stream.Duration(), double(wav.frames) / 44100, 0.01);
  std::vector<int16_t> all, piece(999 * 2);
  for (int64_t got; (got = stream.Read(piece.data(), 999)) > 0;) all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
  ASSERT_EQ(int64_t(all.size()), wav.frames * 2);
  for (int64_t i = 0; i < wav.frames; i += 97) {
    ASSERT_EQ(all[size_t(i * 2)], ToneSample(i, 0, 44100)) << i;
    ASSERT_EQ(all[size_t(i * 2 + 1)], ToneSample(i, 1, 44100)) << i;
  }
  EXPECT_EQ(stream.Read(piece.data(), 999), 0);

  const ToneFile& ogg = Find("tone_stereo_44100.ogg");
  ASSERT_TRUE(stream.Open(Fixture(ogg)));
  // The two tones repeat every 1/220 s: a time off that grid shows a seek
  // that lands on the page before the target (12 frames early here).
  ASSERT_TRUE(stream.Seek(0.777));
  PcmSound after{2, 44100, std::vector<uint8_t>(4096 * 4)};
  ASSERT_EQ(stream.Read(reinterpret_cast<int16_t*>(after.bytes.data()), 4096), 4096);
  EXPECT_LT(CompareWithTone(after, 4096, 34266).rms, kToneAmplitude * 0.02);

  // An MPEG audio file, found by its content.
  const ToneFile& mp3 = Find("tone_stereo_44100.mp3");
  ASSERT_TRUE(stream.Open(Fixture(mp3)));
  PcmSound decoded{stream.Channels(), stream.SamplesPerSecond(), {}};
  for (int64_t got; (got = stream.Read(piece.data(), 999)) > 0;) {
    const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
    decoded.bytes.insert(decoded.bytes.end(), p, p + got * 4);
  }
  ExpectTone(decoded, mp3);
  EXPECT_GE(decoded.Frames(), mp3.frames);

  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.Read(piece.data(), 10), 0);
  EXPECT_FALSE(stream.Open("/nonexistent/velm/none.mp3"));
  const std::string junk(3000, 'j');
  EXPECT_FALSE(stream.OpenMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
}

}  // namespace
}  // namespace velm::platform
