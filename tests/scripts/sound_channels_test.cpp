// Channel sounds heard from outside: a script plays a voice and an effect,
// and the mixed WAV holds each tone where it should, at its level, with
// silence after it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "sound_fixtures.h"
#include "sound_tone.h"

namespace velm::test {
namespace {

// The left samples of a 44100 Hz stereo WAV the headless run wrote.
std::vector<int16_t> LeftSamples(const std::string& wav) {
  // Skips the 44-byte header, then takes one sample per 4-byte frame, the first two bytes being
  // the left one, low byte first: 00 80 becomes 0x8000, which is -32768. The uint8_t casts keep a
  // low byte above 0x7F from spreading its sign into the high byte. A last frame cut short is left
  // out, and a file of 44 bytes or fewer gives no samples.
  std::vector<int16_t> out;
  for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
    out.push_back(int16_t(uint16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8)));
  }
  return out;
}

// What Measure finds in a stretch of samples: rms gives the loudness in sample units, crossings
// stand for the pitch. Together they tell the right tone from silence or from a tone at the wrong
// speed.
struct Window {
  double rms = 0;
  int crossings = 0;  // sign changes
};
Window Measure(const std::vector<int16_t>& s, int fromMs, int toMs) {
  Window w;
  // There are 44.1 samples in a millisecond, kept in integers as 441 / 10, so 250 ms is sample
  // 11025. The end is clamped to the samples there are.
  const size_t a = size_t(fromMs) * 441 / 10, b = std::min(s.size(), size_t(toMs) * 441 / 10);
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    sum += double(s[i]) * s[i];
    // The i > a test keeps the comparison inside the window. Zero counts as positive, so -5, 0, 5
    // is one crossing and not two.
    if (i > a && (s[i - 1] < 0) != (s[i] < 0)) ++w.crossings;
  }
  // An empty window gives 0 instead of a division by zero.
  w.rms = b > a ? std::sqrt(sum / double(b - a)) : 0;
  return w;
}

TEST(SoundChannels, AVoiceAndAnEffectAreHeardWhereTheyPlay) {
  TempDir game, out;
  game.Write("0.txt", "*define\ngame\n*start\nwait 100\ndvhello\nwait 1000\nspstr \"s3,(se\\ping.wav)\"\nwait 1500\nend\n");
  // 0.25 s of PCM at 8000 Hz, and 1 s of mu-law, both 440 Hz.
  game.Write("voice/hello.wav", SoundFixture("pcm16_mono_8000.wav"));
  // Stored in capitals while the script asks for se\ping.wav, so the sound is heard only if the
  // lookup ignores case.
  game.Write("se/PING.WAV", SoundFixture("mulaw_mono_8000.wav"));
  RunOptions options;
  options.args = {"--sound-wav", out / "mix.wav", "--sound-log", out / "sound.log"};
  RunResult r = RunVelm(game.path(), options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = out.Read("sound.log");
  // Where the script reached each sound, in virtual ms.
  auto at = [&](const std::string& line) {
    // The space before and the newline after make the whole event text match, so a longer line
    // with the same beginning is not taken. The first such line counts; atoi then reads the time
    // at its start and stops at the space. An event that never came gives -1.
    const size_t end = log.find(" " + line + "\n");
    if (end == std::string::npos) return -1;
    const size_t start = log.rfind('\n', end);
    return std::atoi(log.c_str() + (start == std::string::npos ? 0 : start + 1));
  };
  const int voice = at("channel 0 play voice\\hello.wav");
  const int effect = at("channel 3 play se\\ping.wav");
  // The spans below are built from these two times, so a missing sound stops the test here.
  ASSERT_GE(voice, 0) << log;
  ASSERT_GE(effect, voice + 1000) << log;
  EXPECT_GE(at("voice ch0 end"), voice + 250) << log;
  EXPECT_GE(at("voice ch0 release"), at("voice ch0 end")) << "the timer releases an ended one-shot sound\n" << log;
  EXPECT_GE(at("voice ch3 release"), effect + 1000) << log;

  const std::vector<int16_t> left = LeftSamples(out.Read("mix.wav"));
  // The RMS of a sine wave is its peak divided by the square root of two; this is the level of a
  // tone played without attenuation.
  const double full = fixtures::kToneAmplitude / std::sqrt(2.0);
  struct Span {
    const char* what;
    int from, to;  // ms
    bool tone;
  };
  // The tone windows stay 20 to 50 ms inside the 250 ms voice and the 1000 ms effect, and the
  // silent ones keep clear of their edges, so a small shift of start or end does not matter. The
  // last one ends before the script's final wait of 1500 ms does.
  const Span spans[] = {
      {"before the voice", 0, voice - 10, false},
      {"the voice", voice + 20, voice + 230, true},
      {"after the voice", voice + 270, effect - 10, false},
      {"the effect", effect + 50, effect + 950, true},
      {"after the effect", effect + 1050, effect + 1400, false},
  };
  for (const Span& s : spans) {
    SCOPED_TRACE(s.what);
    const Window w = Measure(left, s.from, s.to);
    if (s.tone) {
      EXPECT_NEAR(w.rms, full, full * 0.08);
      // 440 Hz: two sign changes a period.
      const double expected = 2 * fixtures::kToneHz[0] * (s.to - s.from) / 1000.0;
      // The voice window is 210 ms long, so 2 * 440 * 0.21 gives about 185 crossings, with some
      // 7.5 allowed either way.
      EXPECT_NEAR(w.crossings, expected, expected * 0.03 + 2);
    } else {
      // Exactly zero: a single sample other than 0 in the window fails this.
      EXPECT_EQ(w.rms, 0);
    }
  }
}

TEST(SoundChannels, TheVolumeDialogChangesAPlayingEffectAsItsTrackbarMoves) {
  TempDir game, out;
  game.Write("0.txt", "*define\ngame\n*start\ndwaveloop 1, \"tone.wav\"\nwait 2000\nend\n");
  game.Write("tone.wav", SoundFixture("pcm16_mono_8000.wav"));
  RunOptions options;
  options.args = {"--sound-wav", out / "mix.wav", "--sound-log", out / "sound.log"};
  // The effects' trackbar two pages down (attenuation 40, -10 dB) while
  // the dialog stays open until 1800 ms.
  options.events = "showboxes\nat 1000 menu 40024\nkey tab\nkey pagedown\nkey pagedown\nat 1800 key escape\n";
  RunResult r = RunVelm(game.path(), options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<SoundLogLine> log = ParseSoundLog(out.Read("sound.log"));
  // The log gives volumes in hundredths of a decibel, so -1000 is the -10 dB after the second page
  // and -500 the step after the first.
  const std::vector<int> quieter = TimesOf(log, "voice ch1 volume -1000");
  ASSERT_FALSE(quieter.empty()) << out.Read("sound.log");
  EXPECT_LT(quieter[0], 1100) << "applied while the dialog is open";
  EXPECT_FALSE(TimesOf(log, "voice ch1 volume -500").empty()) << "each page as it moves";

  const std::vector<int16_t> left = LeftSamples(out.Read("mix.wav"));
  const double full = fixtures::kToneAmplitude / std::sqrt(2.0);
  // The first window ends before the menu opens at 1000 ms. The second lies between the change,
  // due before 1100 ms, and the Escape at 1800 ms, so it hears the new level with the dialog still
  // open. -10 dB is a factor of 10^(-10/20), about 0.316.
  EXPECT_NEAR(Measure(left, 700, 950).rms, full, full * 0.08);
  EXPECT_NEAR(Measure(left, 1200, 1700).rms, full * std::pow(10.0, -10.0 / 20), full * 0.03);
}

TEST(SoundChannels, MissingAndBadSoundsFailAsTheyShould) {
  struct Case {
    const char* name;
    const char* define;
    const char* main;
    int exitCode;
    const char* box;  // standard error holds it; empty: none
  };
  const Case cases[] = {
      {"missing effect", "", "spstr \"s3,(se\\none.wav)\"\n", 1, "ファイルse\\none.wavを開けません。"},
      {"missing voice under noloaderror", "noloaderror\n", "dvnone\n", 0, ""},
      {"extension without a decoder", "", "spstr \"s3,(se\\a.xyz)\"\n", 1, "ファイルse\\a.xyzを開けません。"},
      {"a file that is no wave is silently missing", "", "spstr \"s3,(se\\junk.wav)\"\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game, out;
    game.Write("0.txt", Sjis(std::string("*define\n") + c.define + "game\n*start\n" + c.main + "end\n"));
    // This file exists, so its case fails for the extension and not for a missing file;
    // se/none.wav and the voice are never written.
    game.Write("se/a.xyz", "xyz");
    game.Write("se/junk.wav", "RIFF and nothing a wave needs");
    RunOptions options;
    options.args = {"--sound-log", out / "sound.log"};
    RunResult r = RunVelm(game.path(), options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (*c.box) EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
    else EXPECT_EQ(r.err.find("[message box]"), std::string::npos) << r.err;
    // Whether the failure is fatal or silent, no sound may have been started.
    EXPECT_EQ(out.Read("sound.log").find("play once"), std::string::npos);
  }
}

}  // namespace
}  // namespace velm::test
