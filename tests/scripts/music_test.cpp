// Music heard from outside: the sound log's times show the BGM replayed at
// its end, the loop music handed over at the end of its introduction, the
// music lowered under a voice and a fade's volume read back by a script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "sound_fixtures.h"

namespace velm::test {
namespace {

// The n-th time of `text`, -1 when it is not there that often.
int TimeOf(const std::vector<SoundLogLine>& log, const std::string& text, int nth = 1) {
  const std::vector<int> times = TimesOf(log, text);
  return int(times.size()) >= nth ? times[size_t(nth - 1)] : -1;
}
int CountOf(const std::vector<SoundLogLine>& log, const std::string& text) { return int(TimesOf(log, text).size()); }

struct Session {
  RunResult result;
  std::vector<SoundLogLine> log;
  std::string out;
};
Session Play(const std::string& main, const std::string& define = "") {
  TempDir game, out;
  game.Write("0.txt", Sjis("*define\n" + define + "game\n*start\n" + main + "end\n"));
  game.Write("bgm.ogg", SoundFixture("tone_stereo_44100.ogg"));
  game.Write("intro.wav", SoundFixture("pcm16_stereo_44100.wav"));
  game.Write("body.wav", SoundFixture("pcm8_stereo_22050.wav"));
  game.Write("voice/long.wav", SoundFixture("mulaw_mono_8000.wav"));
  RunOptions options;
  options.args = {"--sound-log", out / "sound.log"};
  Session s;
  s.result = RunVelm(game.path(), options);
  s.log = ParseSoundLog(out.Read("sound.log"));
  s.out = s.result.out;
  return s;
}

TEST(Music, ALoopingTuneIsReplayedAtTheTimersNextTick) {
  const Session s = Play("bgm \"bgm.ogg\"\nwait 2500\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  const int end = TimeOf(s.log, "stream music end");
  ASSERT_GT(end, 0);
  const int again = TimeOf(s.log, "music play loop bgm.ogg", 2);
  EXPECT_GE(again, end);
  EXPECT_LE(again, end + 31) << "the 30 ms timer";
}

TEST(Music, StoppingWithAndWithoutAFade) {
  struct Case {
    const char* name;
    const char* main;
    int volumeSteps;  // music volume lines after the start's
  };
  const Case cases[] = {
      {"an empty name only stops", "mp3 \"bgm.ogg\"\nwait 100\nmp3 \"\"\nwait 100\n", 0},
      {"a fade-out of 0 stops at once", "bgmfadeout 0\nmp3 \"bgm.ogg\"\nwait 100\nbgmstop\nwait 100\n", 0},
      // Steps of 2 ms overrun by the 2 ms each step's pump sleeps: the first
      // doubles both, so 50 steps of 4 ms change it by 2.
      {"a fade-out of 200 ms from full", "bgmfadeout 200\nmp3 \"bgm.ogg\"\nwait 100\nbgmstop\nwait 100\n", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Session s = Play(c.main);
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    EXPECT_EQ(CountOf(s.log, "music play bgm.ogg"), 1);
    EXPECT_EQ(CountOf(s.log, "stream music release"), 1);
    int steps = 0;
    for (const SoundLogLine& l : s.log) steps += l.text.rfind("stream music volume ", 0) == 0;
    EXPECT_EQ(steps - 1, c.volumeSteps);
  }
}

TEST(Music, TheLoopPartStartsWithinFiveMillisecondsOfTheIntroductionsEnd) {
  const Session s = Play("bgmdownmode 1\nloopbgm \"intro.wav\",\"body.wav\"\nwait 1000\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  const int end = TimeOf(s.log, "voice ch50 end");
  const int loop = TimeOf(s.log, "voice ch51 play loop");
  ASSERT_GT(end, 0);
  EXPECT_GE(loop, end);
  EXPECT_LE(loop, end + 5);
}

TEST(Music, AVoiceLowersTheMusicToHalfAndItComesBack) {
  const Session s = Play("bgmdownmode 1\nbgm \"bgm.ogg\"\nwait 100\ndvlong\nwait 1800\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::vector<int> down;
  for (int v = 2; v <= 50; v += 2) down.push_back(TimeOf(s.log, "stream music volume " + std::to_string(-25 * v)));
  for (size_t i = 0; i < down.size(); ++i) {
    ASSERT_GT(down[i], 0) << i;
    if (i > 0) {
      EXPECT_GE(down[i] - down[i - 1], 9) << "more than 8 ms apart";
    }
  }
  EXPECT_EQ(CountOf(s.log, "stream music volume -1300"), 0) << "never below half";
  const int end = TimeOf(s.log, "voice ch0 end");
  EXPECT_GT(TimeOf(s.log, "stream music volume 0", 2), end) << "back to full after the voice";
}

TEST(Music, AScriptReadsTheMomentaryVolume) {
  // Lowered under a voice: half of 100. After a fade-in: where it rose to.
  const Session s = Play(
      "bgmdownmode 1\nbgm \"bgm.ogg\"\ndvlong\nwait 500\ngetbgmvol %1\n"
      "bgmdownmode 0\nwait 100\nbgmvol 80\nmp3fadein 300\nmp3 \"bgm.ogg\"\ngetbgmvol %2\n`%1,%2\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_NE(s.out.find("[text] `５０,８０"), std::string::npos) << s.out;
  // The fade-in starts from silence.
  EXPECT_GE(CountOf(s.log, "stream music volume -9999"), 1);
  std::string last;
  for (const SoundLogLine& l : s.log) {
    if (l.text.rfind("stream music volume ", 0) == 0) last = l.text;
  }
  EXPECT_EQ(last, "stream music volume -500") << "it rose to its volume";
}

}  // namespace
}  // namespace velm::test
