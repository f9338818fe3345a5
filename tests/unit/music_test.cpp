// Music in process: the fade stepper on a fake clock, the BGM on its own
// player and on a sound module, the loop music, the sound thread's passes
// and the sound commands.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_world.h"

namespace velm::test {
namespace {

// ---- the fade stepper ----------------------------------------------------------------

struct FakeFade {
  // Virtual milliseconds. Only the sleep and pump callbacks advance it, so after a fade it holds
  // exactly how long the fade took, without real waiting.
  uint32_t clock = 0;
  uint32_t overrun = 0;  // ms each pump takes
  bool skip = false;
  // A negative count means the fade is never told to quit.
  int quitAfter = -1;  // applies before quitting
  std::vector<int32_t> applied;
  std::vector<uint32_t> sleeps;
  // The callbacks capture this object by pointer, so it has to outlive the FadeWorld it hands out
  // and must not be moved meanwhile.
  FadeWorld World() {
    FadeWorld w;
    w.now = [this] { return clock; };
    w.sleep = [this](uint32_t ms) {
      sleeps.push_back(ms);
      clock += ms;
    };
    w.pump = [this] { clock += overrun; };
    // Quitting is derived from the recorded applies, so it turns true inside the step whose apply
    // reaches the count, not at a chosen time.
    w.quitting = [this] { return quitAfter >= 0 && int(applied.size()) >= quitAfter; };
    w.skipping = [this] { return skip; };
    return w;
  }
};

// A fade is cut into one step per volume unit still to go, and the time is shared among them: from
// 50 over 1000 ms gives 50 steps of 20 ms, from 0 gives 100 of 10 ms. Volumes are attenuations, so
// fading out counts up towards 100 and fading in counts down from 100. Neither end value is
// applied by a fade out (last 99) or a fade in to 0 (last 1).
TEST(FadeStepper, StepsSleepsAndDoublingAsTimed) {
  struct Case {
    const char* name;
    int32_t ms, from;
    bool fadeIn, skip;
    FadeKind kind;
    uint32_t overrun;
    // Rows with 0 steps leave the three values below at 0. They are placeholders, since the loop
    // compares volumes only when at least two were applied.
    size_t steps;
    int32_t first, second, last;
    // In the overrun row the first step accounts for 5 ms and the other 49 for 6 ms each, 299 in
    // all. In the module row 200 / 100 = 2 ms is raised to 10, so the fade takes 1000 ms instead
    // of 200.
    uint32_t total;  // ms the fade took
  };
  const Case cases[] = {
      {"out from 0 over 1 s", 1000, 0, false, false, FadeKind::kOther, 0, 100, 0, 1, 99, 1000},
      {"out from 50 over 1 s", 1000, 50, false, false, FadeKind::kOther, 0, 50, 50, 51, 99, 1000},
      {"in to 0 over 500 ms", 500, 0, true, false, FadeKind::kOther, 0, 100, 100, 99, 1, 500},
      {"skip divides by 8", 800, 0, false, true, FadeKind::kOther, 0, 100, 0, 1, 99, 100},
      // A step of 3 ms that takes 4 is doubled with its change: 0, 2, 6, ...
      // Steps of 3 ms whose pump takes 4: the first overruns, and from then
      // on steps of 6 ms change the volume by 2.
      {"overrun doubles", 300, 0, false, false, FadeKind::kOther, 4, 50, 0, 2, 98, 5 + 49 * 6},
      {"module steps are at least 10 ms", 200, 0, false, false, FadeKind::kModuleFadeOut, 0, 100, 0, 1, 99, 1000},
      {"from silence: 10 ms steps, none taken", 1000, 100, false, false, FadeKind::kOther, 0, 0, 0, 0, 0, 0},
      {"in to silence makes no step", 1000, 100, true, false, FadeKind::kOther, 0, 0, 0, 0, 0, 0},
      {"no time makes no step", 0, 0, false, false, FadeKind::kOther, 0, 0, 0, 0, 0, 0},
      {"5 ms in skip mode makes no step", 5, 0, false, true, FadeKind::kOther, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFade f;
    f.overrun = c.overrun;
    f.skip = c.skip;
    // A fade that makes no step still returns true; false is kept for quitting.
    EXPECT_TRUE(RunFade(c.ms, c.from, c.fadeIn, c.kind, [&f](int32_t v) { f.applied.push_back(v); }, f.World()));
    ASSERT_EQ(f.applied.size(), c.steps);
    if (c.steps >= 2) {
      EXPECT_EQ(f.applied[0], c.first);
      EXPECT_EQ(f.applied[1], c.second);
      EXPECT_EQ(f.applied.back(), c.last);
    }
    EXPECT_EQ(f.clock, c.total);
  }
}

// The third apply makes quitting true. Two sleeps lie between three applies, so a third sleep
// would mean the stepper waited once more before it looked.
TEST(FadeStepper, QuittingEndsItAtOnce) {
  FakeFade f;
  f.quitAfter = 3;
  EXPECT_FALSE(RunFade(1000, 0, false, FadeKind::kOther, [&f](int32_t v) { f.applied.push_back(v); }, f.World()));
  EXPECT_EQ(f.applied.size(), 3u);
  EXPECT_EQ(f.sleeps.size(), 2u) << "no sleep after the apply that saw it";
}

// ---- the BGM -------------------------------------------------------------------------

class MusicTest : public SoundTest {
 protected:
  MusicTest() { game_.Write("bgm.ogg", Fixture("tone_stereo_44100.ogg")); }
  bool Logged(const std::string& line) const { return Count(line) > 0; }
};

// Volumes are stored as attenuation, 0 loudest and 100 silent, and reach the player as -25 per
// unit: 20 becomes -500.
TEST_F(MusicTest, ABgmPlaysOnItsOwnPlayerAndStops) {
  bgmVolume = musicVolume = 20;
  EXPECT_EQ(PlayBgm("bgm.ogg", 1, 0, 0), 1);
  EXPECT_STREQ(engine_.bgmFile, "bgm.ogg");
  EXPECT_EQ(engine_.bgmLoop, 1);
  EXPECT_EQ(BgmGraph.active, 1);
  EXPECT_TRUE(Logged("stream music volume -500"));
  Mix(100);
  EXPECT_NE(LastLeft(), 0);
  StopBgm();
  EXPECT_EQ(BgmGraph.active, 0);
  EXPECT_STREQ(engine_.bgmFile, "");
  EXPECT_TRUE(Logged("stream music release"));
  // An empty name only stops.
  PlayBgm("bgm.ogg", 0, 0, 0);
  PlayBgm("", 1, 0, 0);
  EXPECT_EQ(BgmGraph.active, 0);
}

// The fade-out time is set only after the BGM has started. A replay that stopped the old player
// with it would log -25, the second step of a fade from 0.
TEST_F(MusicTest, ALoopingBgmIsReplayedOnceItCompletes) {
  PlayBgm("bgm.ogg", 1, 0, 0);
  FadeTimes.bgmFadeOut = 300;
  ReplayCompletedBgm();
  EXPECT_EQ(Count("music play loop bgm.ogg"), 1) << "not before its end";
  // Long enough to run past the end of the file; the replay still waits for the next
  // ReplayCompletedBgm call.
  Mix(1600);
  ReplayCompletedBgm();
  EXPECT_EQ(Count("music play loop bgm.ogg"), 2);
  EXPECT_EQ(FadeTimes.bgmFadeOut, 300) << "held at 0 for the replay only";
  EXPECT_EQ(Count("stream music volume -25"), 0) << "the replay does not fade";
}

// The player counts as active although it has nothing to play. If it reported completion, a
// looping BGM would be reopened on every check.
TEST_F(MusicTest, AFileThatDoesNotDecodeIsASilentPlayerThatNeverCompletes) {
  game_.Write("bad.ogg", "not music");
  PlayBgm("bad.ogg", 1, 0, 0);
  EXPECT_EQ(BgmGraph.active, 1);
  Mix(100);
  ReplayCompletedBgm();
  EXPECT_EQ(Count("music play loop bad.ogg"), 1);
}

// The release has to be the last entry: restoring the volume on a live player would let the faded
// music be heard again for a moment. A second "volume 0" in the log would show that.
TEST_F(MusicTest, AFadeOutStopsThePlayerBeforeTheVolumeComesBack) {
  PlayBgm("bgm.ogg", 0, 0, 0);
  FadeTimes.bgmFadeOut = 200;
  // Drops the entries from starting the BGM, so the count below sees only the fade.
  scope_.backend.observed.clear();
  StopBgm();
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "stream music release");
  EXPECT_EQ(std::count(log.begin(), log.end(), "stream music volume 0"), 1) << "only the first step";
  EXPECT_EQ(bgmVolume, 0) << "the setting survives the fade";
  // Ducking has to be released again once the fade is over, or later voices would not lower the
  // music.
  EXPECT_EQ(duckingPaused, 0);
}

// The player is set to -9999 before it starts, so no full-volume sound slips out, and the last
// step lands on the setting: 60 * -25 = -1500.
TEST_F(MusicTest, AFadeInRisesFromSilenceToTheVolume) {
  bgmVolume = 60;
  FadeTimes.bgmFadeIn = 400;
  PlayBgm("bgm.ogg", 0, 0, 0);
  const std::vector<std::string> log = Log();
  const auto first = std::find(log.begin(), log.end(), "stream music volume -9999");
  ASSERT_NE(first, log.end()) << "silent before it starts";
  EXPECT_EQ(log.back(), "stream music volume -1500");
  EXPECT_EQ(bgmVolume, 60);
}

// LoopBgm.state is 0 when stopped, 1 during the introduction and 2 during the loop. Only a
// StreamThreadPass moves it from 1 to 2, which is why the test calls the passes itself instead of
// relying on a thread.
TEST_F(MusicTest, TheLoopMusicHandsOverToItsLoopWhenTheIntroductionEnds) {
  game_.Write("intro.wav", Wave(2, 44100, 4410));
  game_.Write("body.wav", Wave(2, 44100, 2205, 500));
  bgmVolume = 10;
  StartLoopBgm("intro.wav", "body.wav");
  EXPECT_EQ(LoopBgm.state, 1);
  EXPECT_EQ(SoundChannelTable.playing[kLoopIntroChannel], 1);
  EXPECT_EQ(StreamThreadPass(), 5);
  EXPECT_EQ(LoopBgm.state, 1) << "the introduction still plays";
  // The introduction has 4410 frames at 44100 Hz, 100 ms, so 110 ms of mixing passes its end.
  Mix(110);
  StreamThreadPass();
  EXPECT_EQ(LoopBgm.state, 2);
  EXPECT_EQ(SoundChannelTable.loop[kLoopBodyChannel], 1);
  Mix(200);
  EXPECT_EQ(LastLeft(), 500 * platform::VolumeGain(-250) / 65536) << "the loop at the music volume";
  StopLoopBgm();
  EXPECT_EQ(LoopBgm.state, 0);
  EXPECT_EQ(SoundChannelTable.loaded[kLoopBodyChannel], 0);
  EXPECT_TRUE(LoopBgm.introName.empty());
}

// A channel that failed to load is not playing either, so the first pass hands over without any
// mixing. Waiting for a completion here would leave the music silent for good.
TEST_F(MusicTest, AnIntroductionThatNeverLoadedGoesStraightToTheLoop) {
  game_.Write("intro.wav", "not a wave");
  game_.Write("body.wav", Wave(2, 44100, 2205));
  StartLoopBgm("intro.wav", "body.wav");
  StreamThreadPass();
  EXPECT_EQ(LoopBgm.state, 2);
}

// Passes come 5 ms apart but a step needs 8, so the volume changes on every second pass and each
// value is seen twice. Moving by 2 per step, 0 to 50 takes 25 steps or about 50 passes, which fits
// into the 60 made here.
TEST_F(MusicTest, TheMusicIsLoweredUnderAVoiceAndComesBack) {
  bgmDucking = 1;
  PlayBgm("bgm.ogg", 1, 0, 0);
  game_.Write("v.wav", Wave(1, 8000, 8000));
  PlaySoundFile(0, "v.wav", 0);
  std::vector<int32_t> seen;
  for (int pass = 0; pass < 60; ++pass) {
    StreamThreadPass();
    seen.push_back(bgmVolume);
    scope_.backend.clock += 5;
  }
  EXPECT_EQ(bgmVolume, 50);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int32_t v) { return v == 2; }), 2) << "a step at most every 8 ms";
  // 50 * -25 = -1250. The player hears it once; the passes that merely hold the lowered level do
  // not set it again.
  EXPECT_EQ(Count("stream music volume -1250"), 1);
  // The voice is 8000 frames at 8000 Hz, one second. Once it has ended, the passes climb back to
  // the volume from before.
  Mix(1100);
  for (int pass = 0; pass < 60; ++pass) {
    StreamThreadPass();
    scope_.backend.clock += 5;
  }
  EXPECT_EQ(bgmVolume, 0);
  // Nothing is lowered while a fade-out runs or the music is off.
  PlaySoundFile(0, "v.wav", 0);
  duckingPaused = 1;
  StreamThreadPass();
  EXPECT_EQ(bgmVolume, 0);
  duckingPaused = 0;
  musicVolume = bgmVolume = 100;
  // Moves past the 8 ms limit, so the unchanged volume comes from the music being off and not from
  // a step that was not yet due.
  scope_.backend.clock += 20;
  StreamThreadPass();
  EXPECT_EQ(bgmVolume, 100);
}

// The pass returns how many ms to wait before the next one, or -1 to end the thread. The stop flag
// is answered even while the lock is held, so shutting down does not depend on the holder letting
// go.
TEST_F(MusicTest, APassInsideTheMainThreadsHoldWaitsAMillisecond) {
  std::lock_guard lock(soundLock);
  EXPECT_EQ(StreamThreadPass(), 1);
  streamThreadStop = 1;
  EXPECT_EQ(StreamThreadPass(), -1);
}

// Channel 3 loops and channel 4 plays once. The BGM stops either way; the argument only decides
// about looping channels.
TEST_F(MusicTest, StopAllSoundKeepsOneShotsAndStopsLoopsWhenAskedTo) {
  game_.Write("w.wav", Wave(1, 8000, 8000));
  PlaySoundFile(3, "w.wav", 1);
  PlaySoundFile(4, "w.wav", 0);
  PlayBgm("bgm.ogg", 1, 0, 0);
  StopAllSound(false);
  EXPECT_EQ(BgmGraph.active, 0);
  EXPECT_EQ(SoundChannelTable.loaded[3], 1);
  StopAllSound(true);
  EXPECT_EQ(SoundChannelTable.loaded[3], 0);
  EXPECT_EQ(SoundChannelTable.loaded[4], 1);
}

// ---- on the sound module -------------------------------------------------------------

class ModuleMusicTest : public MusicTest {
 protected:
  // The record is emptied after loading, so Calls() starts with what the test itself causes.
  ModuleMusicTest() {
    Install("sound_module", "qxogg.dll");
    LoadSoundModule();
    *Record<char>("qxogg.dll", "sound_module_calls") = '\0';
  }
  std::string Calls() { return Record<char>("qxogg.dll", "sound_module_calls"); }
};

// The whole call record is compared, so order counts: the volume is set between Open and Play, and
// SetBgmVolume reaches the module while it plays. 8 becomes -200 and 40 becomes -1000.
TEST_F(ModuleMusicTest, TheModulePlaysTheBgmOnChannel99) {
  bgmVolume = 8;
  PlayBgm("bgm.ogg", 1, 0, 0);
  EXPECT_EQ(bgmOnSoundModule, 1);
  SetBgmVolume(40);
  StopBgm();
  EXPECT_EQ(bgmOnSoundModule, 0);
  EXPECT_EQ(bgmVolume, 40);
  EXPECT_EQ(Calls(), "Open 99 bgm.ogg 0 0\nVolume 99 -200\nPlay 99 1\nVolume 99 -1000\nClose 99\n");
}

TEST_F(ModuleMusicTest, AStartPositionGoesToPlay2AndBadOnesAreZero) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "Play2 99 12.5"}, {-3, "Play2 99 0"}, {std::nan(""), "Play2 99 0"}, {INFINITY, "Play2 99 0"}};
  for (auto [seconds, call] : cases) {
    *Record<char>("qxogg.dll", "sound_module_calls") = '\0';
    PlayBgm("bgm.ogg", 1, seconds, 1);
    // The newline is part of the search, so "Play2 99 0" cannot match a longer number such as 0.5.
    EXPECT_NE(Calls().find(std::string(call) + "\n"), std::string::npos) << Calls();
    EXPECT_EQ(bgmStartPosOn, 1);
  }
}

// ---- the commands --------------------------------------------------------------------

TEST_F(MusicTest, VolumeCommandsStoreAttenuationsAndRefuseOthers) {
  Main("voicevol 100\nsevol 30\nbgmvol 0\ngetvoicevol %1\ngetsevol %2\ngetmp3vol %3\n");
  EXPECT_EQ(voiceVolume, 0);
  EXPECT_EQ(seVolume, 70);
  EXPECT_EQ(bgmVolume, 100);
  EXPECT_EQ(musicVolume, 100);
  EXPECT_EQ(NumVariables[1], 100);
  EXPECT_EQ(NumVariables[2], 30);
  EXPECT_EQ(NumVariables[3], 0);
  struct Case {
    const char* line;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
      {"voicevol 101", "エラー", "ボリュームは０～１００です。"},
      {"sevol -1", "エラー", "ボリュームは０～１００です。"},
      {"bgmvol 2147483647", "エラー", "ボリュームは０～１００です。"},
      {"getvoicevol 1", "構文エラー", "getvoicevolの第一引数は数字変数です。"},
      {"getsevol $1", "構文エラー", "getsevolの第一引数は数字変数です。"},
      {"getmp3vol 1", "構文エラー", "getbgmvolの第一引数は数字変数です。"},
      {"getbgmvol 1", "構文エラー", "getbgmvolの第一引数は数字変数です。"},
  };
  // Each line gets its own script because the error ends the run. The messages for getmp3vol name
  // getbgmvol, as both share one text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Script(std::string("*start\n") + c.line + "\n");
    const RecordedBox box = RunToError();
    KeepWindow();
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(Message(box), c.message);
  }
}

// chvol takes loudness too: 50 is attenuation 50, sent as -1250. A volume of -1 unloads the
// channel, and so does an empty name given to dwave.
TEST_F(MusicTest, ChannelAndMusicCommandsReachThePlayers) {
  game_.Write("se/a.wav", Wave(1, 8000, 8000));
  Lines("dwaveload 5,\"se\\a.wav\"\ndwaveplayloop 5\nchvol 5,50");
  EXPECT_EQ(SoundChannelTable.loop[5], 1);
  EXPECT_TRUE(Logged("voice ch5 volume -1250"));
  Lines("chvol 5,-1");
  EXPECT_EQ(SoundChannelTable.loaded[5], 0);
  Lines("dwave 1,\"se\\a.wav\"\ndwave 1,\"\"");
  EXPECT_EQ(SoundChannelTable.loaded[1], 0);
  // "(seconds)name" keeps the position text; without ")" nothing plays.
  Lines("mp3loop \"(12.5\"");
  EXPECT_EQ(bgmStartPos, "12.5");
  EXPECT_EQ(BgmGraph.active, 0);
  Lines("mp3loop \"(7.25)bgm.ogg\"");
  EXPECT_EQ(bgmStartPos, "7.25");
  EXPECT_EQ(BgmGraph.active, 1);
  EXPECT_EQ(bgmRestore, 1);
  // mp3loop marks the music for restoring and mp3 clears that mark along with the loop flag.
  Lines("mp3 \"bgm.ogg\"");
  EXPECT_EQ(bgmRestore, 0);
  EXPECT_EQ(engine_.bgmLoop, 0);
  // `stop` leaves the loop music and the channels.
  game_.Write("i.wav", Wave(2, 44100, 44100));
  Lines("loopbgm \"i.wav\",\"i.wav\"\ndwaveloop 7,\"se\\a.wav\"\nstop");
  EXPECT_EQ(LoopBgm.state, 1);
  EXPECT_EQ(SoundChannelTable.loaded[7], 1);
  EXPECT_EQ(BgmGraph.active, 0);
  Lines("loopbgm \"\",\"\"");
  EXPECT_EQ(LoopBgm.state, 0);
}

TEST_F(MusicTest, DefineBlockSwitches) {
  Lines("mode_wave_demo\nnodv\ndelbgmvol\nbgmdownmode 1\nmp3fadeout 700\nbgmfadein 300\ncdfadeout 50", 1);
  EXPECT_EQ(waveDemoMode, 1);
  EXPECT_EQ(ignoreMissingVoice, 1);
  EXPECT_EQ(noMusicSlider, 1);
  EXPECT_EQ(bgmDucking, 1);
  EXPECT_EQ(FadeTimes.bgmFadeOut, 700);
  EXPECT_EQ(FadeTimes.bgmFadeIn, 300);
  EXPECT_EQ(FadeTimes.cdFadeOut, 50);
  // This is a global, so it is set back rather than left on for whatever runs next.
  noMusicSlider = 0;
}

}  // namespace
}  // namespace velm::test
