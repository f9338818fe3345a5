// The channel table, sound-file loading and the sound module, in process.
#include <gtest/gtest.h>

#include "sound_world.h"

namespace velm::test {
namespace {

TEST(SoundVolume, AttenuationsInHundredthsOfADecibel) {
  // The input is an attenuation in percent, at -25 a point: 40 gives -1000. 100 leaves that line,
  // which would give -2500, and goes to -10000, the silence of DirectSound.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, -25}, {40, -1000}, {99, -2475}, {100, -10000}};
  for (auto [a, v] : cases) EXPECT_EQ(DeviceVolume(a), v) << a;
}

TEST_F(SoundTest, AOneShotChannelEndsAndIsReleasedOnce) {
  LoadTone(5);
  PlayDsChannel(5, 0);
  EXPECT_EQ(IsChannelPlaying(5), 1);
  Mix(50);
  EXPECT_EQ(IsChannelPlaying(5), 1);
  // 110 ms in all, past the end of the tone. Once the query has answered 0 the sound is released,
  // and asking again must not release it twice.
  Mix(60);
  EXPECT_EQ(IsChannelPlaying(5), 0);
  EXPECT_EQ(T().loaded[5], 0) << "the ended sound is released";
  EXPECT_EQ(T().playing[5], 0);
  EXPECT_EQ(IsChannelPlaying(5), 0);
  EXPECT_EQ(Count("voice ch5 release"), 1);
}

TEST_F(SoundTest, ALoopingChannelNeverCountsAsPlayingAndStays) {
  LoadTone(7);
  PlayDsChannel(7, 1);
  Mix(300);
  // A wait for a looping sound would never end, so the query answers 0 although the mixer can
  // still be heard.
  EXPECT_EQ(IsChannelPlaying(7), 0);
  EXPECT_EQ(T().loaded[7], 1);
  EXPECT_NE(LastLeft(), 0) << "still heard after three rounds";
  StopDsChannel(7);
  EXPECT_EQ(T().loaded[7], 0);
  EXPECT_EQ(T().loop[7], 1) << "the loop flag outlives the stop";
}

TEST_F(SoundTest, AnEmptyChannelEndsAtOnce) {
  PlayDsChannel(3, 0);
  // The flag is set even with no sound loaded; it is the query that has to find nothing there and
  // answer 0.
  EXPECT_EQ(T().playing[3], 1);
  EXPECT_EQ(IsChannelPlaying(3), 0) << "nothing to hear must not hold a wait for ever";
  StopDsChannel(4);
  EXPECT_EQ(T().playing[4], 0);
}

TEST_F(SoundTest, ClassVolumesReachTheirChannelsOnly) {
  voiceVolume = 40;
  seVolume = 99;
  LoadTone(0);
  LoadTone(12);
  LoadTone(kLoopIntroChannel);
  SetDsChannelVolume(kLoopIntroChannel, 10);
  // Clears the log after the loads and the direct volume call, so it holds only what the three
  // plays do. Channel 0 takes the voice volume, 40 * -25 = -1000, and channel 12 the effect
  // volume, 99 * -25 = -2475. The intro channel, 50, keeps the volume it was given and gets no new
  // one.
  scope_.backend.observed.clear();
  PlayDsChannel(0, 0);
  PlayDsChannel(12, 0);
  PlayDsChannel(kLoopIntroChannel, 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"voice ch0 volume -1000", "voice ch0 play once", "voice ch12 volume -2475",
                                             "voice ch12 play once", "voice ch50 play once"}));
}

TEST_F(SoundTest, ARefusedVolumeIsTriedFiveTimesTenMillisecondsApart) {
  LoadTone(2);
  struct Case {
    int refusals;
    uint32_t costMs;
    int applied;
  };
  // After two refusals the third try succeeds, at a cost of 20 ms. Five refusals use up all the
  // tries, and 50 ms means that the last failure is waited out too. With nine, the trying still
  // stops at five.
  for (const Case& c : {Case{0, 0, 1}, Case{2, 20, 1}, Case{5, 50, 0}, Case{9, 50, 0}}) {
    SCOPED_TRACE(c.refusals);
    scope_.backend.observed.clear();
    platform::RefuseNextVolumes(c.refusals);
    const uint32_t before = scope_.backend.clock;
    SetDsChannelVolume(2, 20);
    EXPECT_EQ(scope_.backend.clock - before, c.costMs);
    EXPECT_EQ(Count("voice ch2 volume -500"), c.applied);
    EXPECT_EQ(Count("voice ch2 volume -500 refused"), std::min(c.refusals, 5));
    // Drops refusals that were not used up, four in the last case, so they cannot reach later
    // calls.
    platform::RefuseNextVolumes(0);
  }
}

TEST_F(SoundTest, PlayFailuresNameTheirFaultOrAreIgnored) {
  struct Case {
    PlayResult result;
    // The same text is expected as title and message, trailing blanks included. Null means that
    // the play returns without a box.
    const char* caption;  // null: ignored
  };
  const Case cases[] = {
      {PlayResult::BufferLost, "DSERR_BUFFERLOST"},
      {PlayResult::InvalidCall, "DSERR_INVALIDCALL "},
      {PlayResult::InvalidParam, "DSERR_INVALIDPARAM "},
      {PlayResult::PriorityLevelNeeded, "DSERR_PRIOLEVELNEEDED"},
      {PlayResult::Other, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.result));
    LoadTone(1);
    platform::FailNextPlay(c.result);
    if (c.caption) {
      const RecordedBox box = ExpectFatal(scope_, [] { PlayDsChannel(1, 0); });
      EXPECT_EQ(box.title, c.caption);
      EXPECT_EQ(Message(box), c.caption);
    } else {
      // Boxes of earlier cases may still be in the list, so only growth is checked.
      const size_t boxes = scope_.backend.boxes.size();
      PlayDsChannel(1, 0);
      EXPECT_EQ(scope_.backend.boxes.size(), boxes);
    }
    KeepWindow();
  }
}

TEST_F(SoundTest, NumbersOutsideTheTableTouchNothing) {
  LoadTone(0);
  LoadTone(51);
  // A copy of the whole table, taken with sounds in the lowest and highest channels so that a
  // write by a wrong number next to either end would show.
  const SoundChannelTableT before = T();
  for (int32_t n : {-1, 52, 99, 1 << 30}) {
    PlayDsChannel(n, 1);
    StopDsChannel(n);
    StopChannel(n);
    SetDsChannelVolume(n, 50);
    EXPECT_EQ(IsChannelPlaying(n), 0);
    // Plays with an impossible number return 1, not the 0 of a sound that could not be loaded, and
    // no box opens.
    EXPECT_EQ(PlaySoundFile(n, "t.wav", 0), 1);
    EXPECT_EQ(PlayLoadedChannel(n, 0), 1);
  }
  EXPECT_EQ(T().loaded, before.loaded);
  EXPECT_EQ(T().playing, before.playing);
  EXPECT_EQ(T().loop, before.loop);
  // Seven calls are made with 99, but six lines are expected in the log.
  EXPECT_EQ(Count("sound channel 99 does not exist (0..51)"), 6);
  EXPECT_TRUE(scope_.backend.boxes.empty());
}

TEST_F(SoundTest, TheTimerReleasesEndedOneShotsOfChannelsUpTo48) {
  for (int32_t n : {0, 30, 48, 49}) {
    // The sounds are short enough to be over after Mix(20). Channels 48 and 49 sit on either side
    // of the polling limit, and channel 20 differs only by its loop flag.
    LoadTone(n, 441);
    PlayDsChannel(n, 0);
  }
  LoadTone(20);
  PlayDsChannel(20, 1);
  Mix(20);
  ReleaseFinishedChannels();
  EXPECT_EQ(T().loaded[0] + T().loaded[30] + T().loaded[48], 0);
  EXPECT_EQ(T().loaded[49], 1) << "49 is not polled";
  EXPECT_EQ(T().loaded[20], 1) << "a looping channel stays";
}

TEST_F(SoundTest, LoadingAGameReleasesTheLoopingChannels) {
  LoadTone(4);
  PlayDsChannel(4, 1);
  LoadTone(6);
  PlayDsChannel(6, 0);
  // Goes by the loop flag: the one-shot sound in channel 6 is kept although it has been started as
  // well.
  ReleaseLoopingChannels();
  EXPECT_EQ(T().loaded[4], 0);
  EXPECT_EQ(T().loaded[6], 1);
}

// ---- loading files -------------------------------------------------------------

TEST_F(SoundTest, SoundFilesBecomeWholeBuffers) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
    uint32_t frames;  // of the channel's voice
  };
  std::string truncated = Wave(1, 8000, 800);
  // Cuts 600 bytes off the end and leaves the header as it was, still declaring 800 frames.
  truncated.resize(truncated.size() - 600);
  const Case cases[] = {
      {"a.wav", Wave(2, 22050, 2205), 1, 2205},
      // The declared length is the buffer; what is missing plays as silence.
      {"cut.wav", truncated, 1, 800},
      {"ima.wav", Fixture("ima_mono_22050.wav"), 1, 20 * 1017},
      {"mulaw.wav", Fixture("mulaw_stereo_11025.wav"), 1, 5000},
      // Half a second of Ogg gets a second-long buffer.
      {"short.OGG", Fixture("tone_mono_22050.ogg"), 1, 22050},
      {"long.ogg", Fixture("tone_stereo_44100.ogg"), 1, 66150},
      {"junk.wav", "RIFF....WAVEjunk", 0, 0},
      {"empty.wav", Wave(1, 8000, 0), 0, 0},
  };
  // The cases share channel 9 without stopping it in between, so each load also replaces the sound
  // before it. The two failing files come last and must leave the channel empty, not holding the
  // long Ogg.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_.Write(c.name, c.bytes);
    EXPECT_EQ(LoadSoundFile(9, c.name), c.result);
    EXPECT_EQ(T().loaded[9], c.result);
    EXPECT_EQ(T().playing[9], 0) << "loading does not start it";
    if (c.result) {
      EXPECT_EQ(platform::DeviceMixer().VoiceFrames(T().buffer[9]), c.frames);
    }
  }
}

TEST_F(SoundTest, MissingFilesAndSkipsFollowTheFlags) {
  // Missing: fatal, or quiet under noloaderror (and for plays under nodv).
  const RecordedBox box = ExpectFatal(scope_, [] { PlaySoundFile(3, "se\\none.wav", 0); });
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(Message(box), "ファイルse\\none.wavを開けません。");
  KeepWindow();
  // This flag quiets plays alone: the load of the same file right after is still fatal, until
  // ignoreLoadErrors is set.
  ignoreMissingVoice = 1;
  EXPECT_EQ(PlaySoundFile(3, "se\\none.wav", 0), 1);
  ExpectFatal(scope_, [] { LoadSoundFile(3, "se\\none.wav"); });
  KeepWindow();
  ignoreLoadErrors = 1;
  EXPECT_EQ(LoadSoundFile(3, "se\\none.wav"), 1);

  // Skip mode silences a play unless mode_wave_demo; an empty name only stops.
  LoadTone(3);
  // The channel is looping when the skipped play arrives. The play must stop it first and only
  // then leave out the new sound.
  PlayDsChannel(3, 1);
  skipMode = 1;
  EXPECT_EQ(PlaySoundFile(3, "t.wav", 0), 1);
  EXPECT_EQ(T().loaded[3], 0) << "the channel was stopped";
  waveDemoMode = 1;
  EXPECT_EQ(PlaySoundFile(3, "t.wav", 0), 1);
  EXPECT_EQ(T().playing[3], 1);
  // Skip mode is turned off so that the stop below can come only from the empty name.
  skipMode = 0;
  EXPECT_EQ(PlaySoundFile(3, "", 0), 1);
  EXPECT_EQ(T().loaded[3], 0);
}

TEST_F(SoundTest, ArchivedSoundsAreCopiedLoadedAndDeleted) {
  WriteArchiveFile("arc.qxa", {pack::StoredMember("se\\a.wav", Wave(1, 8000, 400))});
  // The member is found although the case and the slash differ from the stored name.
  EXPECT_EQ(PlaySoundFile(3, "SE/A.WAV", 0), 1);
  EXPECT_EQ(T().playing[3], 1);
  EXPECT_EQ(platform::DeviceMixer().VoiceFrames(T().buffer[3]), 400u);
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "the copy is gone once the sound is in memory";
}

TEST_F(SoundTest, DecoderPluginsExpandIntoTheirTemporaryWave) {
  Install("decoder", "dec.dll");
  // Entries are a DLL and an extension with a bar between them. One without a bar is passed over,
  // and the search goes on to the third, which matches .xyz. soundDecoderCount must cover them
  // all.
  SoundPluginTable[0] = "missing.dll|abc";
  SoundPluginTable[1] = "no bar";
  SoundPluginTable[2] = "dec.dll|xyz";
  soundDecoderCount = 3;
  game_.Write("a.xyz", Wave(1, 8000, 300));
  EXPECT_EQ(PlaySoundFile(3, "a.xyz", 0), 1);
  EXPECT_EQ(platform::DeviceMixer().VoiceFrames(T().buffer[3]), 300u);
  EXPECT_EQ(*Record<int>("dec.dll", "decoder_calls"), 1);

  // A decoder that writes nothing must not leave the last sound to be played.
  game_.Write("b.xyz", "fail");
  // The previous decode left 300 frames. Returning 0 with an empty channel shows that the old
  // output was not loaded again.
  EXPECT_EQ(PlaySoundFile(3, "b.xyz", 0), 0);
  EXPECT_EQ(T().loaded[3], 0);
  // A decoder whose DLL is missing fails quietly; no decoder at all is the load error.
  game_.Write("c.abc", "x");
  EXPECT_EQ(PlaySoundFile(3, "c.abc", 0), 0);
  EXPECT_TRUE(scope_.backend.boxes.empty());
  game_.Write("d.mp9", "x");
  const RecordedBox box = ExpectFatal(scope_, [] { PlaySoundFile(3, "d.mp9", 0); });
  EXPECT_EQ(Message(box), "ファイルd.mp9を開けません。");
  KeepWindow();
}

TEST_F(SoundTest, TheOggPluginDecodesWhenPresentAndIsChecked) {
  Install("oggdec", "oggdec.dll");
  LoadSoundModule();
  ASSERT_TRUE(OggDecoder.Loaded());
  // The plugin gives its own sound whatever the file holds, so a result of 1 also shows that the
  // built-in decoder was not used.
  game_.Write("v.ogg", "not read by this decoder");
  EXPECT_EQ(LoadChannelSound(0, "v.ogg"), 1);
  // 0.1 s of stereo at 22050 Hz in a one-second buffer.
  EXPECT_EQ(platform::DeviceMixer().VoiceFrames(T().buffer[0]), 22050u);
  // In bytes: 22050 / 10 frames, 2 channels and 2 bytes a sample make 8820.
  EXPECT_EQ(*Record<int32_t>("oggdec.dll", "oggdec_decoded"), 8820);
  // Laid over the plugin's own record through a pointer, so the types and order of the fields must
  // match the DLL's.
  struct Answer {
    int16_t channels;
    int32_t rate;
    int32_t length;
  };
  Answer* answer = Record<Answer>("oggdec.dll", "oggdec_answer");
  ASSERT_NE(answer, nullptr);
  // One bad value at a time: too many channels, too low a rate, a negative length and an enormous
  // one. Each must fail the load after the file was opened, and with the good one that makes five
  // closes.
  for (Answer bad : {Answer{3, 22050, 100}, Answer{2, 50, 100}, Answer{2, 22050, -1}, Answer{1, 8000, 1 << 30}}) {
    *answer = bad;
    EXPECT_EQ(LoadChannelSound(0, "v.ogg"), 0);
  }
  EXPECT_EQ(*Record<int32_t>("oggdec.dll", "oggdec_closes"), 5) << "every open is closed";
}

// ---- the wave player ---------------------------------------------------------------

TEST_F(SoundTest, TheWavePlayerPlaysOnceOrLoopsAndStops) {
  // 400 frames at 8000 Hz last 50 ms, so Mix(60) runs past the end.
  game_.Write("w.wav", Wave(1, 8000, 400));
  PlayWaveMci("w.wav", 0);
  EXPECT_TRUE(IsOneShotWavePlaying());
  Mix(60);
  EXPECT_FALSE(IsOneShotWavePlaying());
  PlayWaveMci("w.wav", 1);
  EXPECT_EQ(engine_.wavePlayer.loop, 1);
  EXPECT_FALSE(IsOneShotWavePlaying()) << "a looping wave is no voice";
  Mix(60);
  // The looping wave has also run out by now; starting it again is this call's work, which is why
  // the mode is asked for only afterwards.
  ReplayStoppedWave();
  std::string mode;
  platform::SendMediaString("status velmwave mode", &mode);
  EXPECT_EQ(mode, "playing") << "the timer's replay";
  StopWavePlayer();
  // Stopping closes the device, so its name is no longer known, and the file name is cleared with
  // it.
  EXPECT_EQ(platform::SendMediaString("status velmwave mode", &mode), platform::kMediaNoDevice);
  EXPECT_STREQ(engine_.waveFile, "");
}

TEST_F(SoundTest, SystemSoundsUseChannel10OnceTheTableExists) {
  game_.Write("click.wav", Wave(1, 8000, 80));
  PlaySystemWave("click.wav");
  EXPECT_EQ(T().playing[kSystemSoundChannel], 1);
  // Without the channel table the same call falls back to the wave player. The count of one shows
  // that the first call did not go there.
  ShutdownDirectSound();
  PlaySystemWave("click.wav");
  EXPECT_EQ(Count("wave play click.wav"), 1);
}

TEST_F(SoundTest, AutoModeWaitsForTheVoice) {
  LoadTone(0);
  PlayDsChannel(0, 0);
  EXPECT_TRUE(IsVoicePlaying());
  Mix(110);
  EXPECT_FALSE(IsVoicePlaying());
  game_.Write("w.wav", Wave(1, 8000, 400));
  // Channel 0 has ended, so the answer now comes from the one-shot wave: either of them holds auto
  // mode.
  PlayWaveMci("w.wav", 0);
  EXPECT_TRUE(IsVoicePlaying());
}

// ---- the sound module --------------------------------------------------------------

class SoundModuleTest : public SoundTest {
 protected:
  // The DLL has to be in place before LoadSoundModule looks for it. The module writes its calls
  // into a text record inside the DLL, which Calls() copies out and ClearCalls() empties by ending
  // it at the first byte.
  SoundModuleTest() {
    Install("sound_module", "qxogg.dll");
    LoadSoundModule();
  }
  std::string Calls() { return Record<char>("qxogg.dll", "sound_module_calls"); }
  void ClearCalls() { *Record<char>("qxogg.dll", "sound_module_calls") = '\0'; }
};

TEST_F(SoundModuleTest, ItGetsTheDeviceAndItsCallsInOrder) {
  ASSERT_EQ(soundModuleLoaded, 1);
  EXPECT_EQ(*Record<int32_t>("qxogg.dll", "sound_module_had_device"), 1);
  // Not a wave file, so these plays can succeed only through the module.
  game_.Write("se/a.wav", "the module reads it");
  // At -25 a point, 4 becomes -100 for the voice channel 0, and 8 becomes -200 for channel 3.
  voiceVolume = 4;
  seVolume = 8;
  EXPECT_EQ(PlaySoundFile(3, "se\\a.wav", 1), 1);
  EXPECT_EQ(soundModuleChannel[3], 1);
  EXPECT_EQ(T().loop[3], 1);
  EXPECT_EQ(LoadSoundFile(0, "se\\a.wav"), 1);
  PlayLoadedChannel(0, 0);
  StopChannel(3);
  EXPECT_EQ(soundModuleChannel[3], 0);
  // The module gets the path with forward slashes. The two zeros are the place and length inside
  // an archive, unused for a file of its own. A play opens, sets the volume and starts, in that
  // order.
  EXPECT_EQ(Calls(), "Initialize\n"
                     "Open 3 se/a.wav 0 0\nVolume 3 -200\nPlay 3 1\n"
                     "Open 0 se/a.wav 0 0\nVolume 0 -100\nPlay 0 0\n"
                     "Close 3\n");
  // Its sound goes through the same mix and log.
  EXPECT_TRUE(IsVoicePlaying());
  Mix(50);
  // The module's sample value of 8000, scaled by the gain for -100 in 65536ths: the volume is
  // applied in the mix.
  EXPECT_EQ(LastLeft(), 8000 * platform::VolumeGain(-100) / 65536);
  Mix(60);
  EXPECT_FALSE(IsVoicePlaying());
  EXPECT_GE(Count("stream module sound module play"), 2);
}

TEST_F(SoundModuleTest, ARefusedOrUnreadableSoundFallsBackToTheDevice) {
  game_.Write("refuse.wav", Wave(1, 8000, 100));
  EXPECT_EQ(PlaySoundFile(5, "refuse.wav", 0), 1);
  EXPECT_EQ(soundModuleChannel[5], 0);
  EXPECT_EQ(T().loaded[5], 1);
  // Packed members are not the module's to read in place.
  WriteArchiveFile("arc.qxa", {pack::StoredMember("s.wav", Wave(1, 8000, 100)),
                               pack::LzssMember("l.wav", Wave(1, 8000, 100))},
                   /*leading=*/1);
  // Drops the calls made for refuse.wav, so that the first line is the one for the stored member.
  ClearCalls();
  EXPECT_EQ(PlaySoundFile(6, "s.wav", 0), 1);
  EXPECT_EQ(PlaySoundFile(7, "l.wav", 0), 1);
  ArcEntryInfo stored;
  ASSERT_GE(FindArchiveEntry("s.wav", stored), 0);
  // A stored member is opened inside the archive itself by offset and length. The archive has one
  // leading byte, so the entry's offset is passed with 1 added. The LZSS member never reaches the
  // module and is loaded into a device buffer.
  EXPECT_EQ(Calls().substr(0, Calls().find('\n')), "Open 6 " + stored.archivePath + " " +
                                                        std::to_string(stored.offset + 1) + " " +
                                                        std::to_string(stored.length));
  EXPECT_EQ(Calls().find("Open 7"), std::string::npos);
  EXPECT_EQ(T().loaded[7], 1);
}

TEST_F(SoundModuleTest, AfterFinalizeNothingCallsIt) {
  FinalizeSoundModule();
  game_.Write("a.wav", Wave(1, 8000, 100));
  // Also removes whatever the first finalize recorded. An empty record at the end then covers both
  // the play and the second finalize.
  ClearCalls();
  EXPECT_EQ(PlaySoundFile(3, "a.wav", 0), 1);
  FinalizeSoundModule();
  EXPECT_EQ(Calls(), "");
}

TEST_F(SoundTest, AModuleLackingAnEntryIsAbsent) {
  // Puts a decoder DLL under the module's file name: a library that exists but does not offer what
  // the module needs must count as no module.
  Install("decoder", "qxogg.dll");
  LoadSoundModule();
  EXPECT_EQ(soundModuleLoaded, 0);
}

}  // namespace
}  // namespace velm::test
