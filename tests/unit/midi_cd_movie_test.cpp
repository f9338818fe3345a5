// MIDI on the sequencer, the CD device (none and the virtual disc) with its
// line volume, and movies drawn into the window's picture on the virtual
// clock. Fixtures come from the media fixture tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/main_window.h"
#include "core/run_loop.h"
#include "media_fixture.h"
#include "platform/cd_audio.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/midi_synth.h"
#include "platform/video_player.h"
#include "sound/sound.h"
#include "sound_world.h"

namespace velm::test {
namespace {

// Plays small MIDI, CD and movie files and checks the resulting sound, pixels, log lines and
// elapsed time. A test writes its files into the game folder, starts playback by a direct call or
// by script text given to Main or MainError, then moves time on: Mix renders sound for a number of
// milliseconds, and adding to the backend's clock advances movies. Results are read through Clock,
// Pixel, Hue, Audible and the log. Device, movie and fade settings are globals, so the constructor
// sets them to a known start.
class MediaTest : public SoundTest {
 protected:
  MediaTest() {
    ResetMidiAndCd();
    ResetMovies();
    cdAudioEnabled = 1;
    cdFadeDisabled = 0;
    FadeTimes.cdFadeOut = 0;
    menuResetRequested = 0;
    ClickFlags = ClickFlagsT{};
  }
  ~MediaTest() override {
    ResetMovies();
    ResetMidiAndCd();
  }
  // Writes only the numbers given, so a list such as 1, 3 leaves a gap. The name is "track0" plus
  // the number, which suits single digits: 10 would become track010.wav.
  void WriteDisc(std::initializer_list<int> tracks) {
    for (int n : tracks) {
      const std::string name = "track0" + std::to_string(n) + ".wav";
      game_.Write("cd/" + name, Media("cd/" + name));
    }
  }
  uint32_t Clock() const { return scope_.backend.clock; }
  // The pixel of the window's picture, 0x00RRGGBB.
  uint32_t Pixel(int x, int y) {
    // Pixels lie row by row, so (32, 24) in a picture 64 wide is index 24 * 64 + 32 = 1568. No
    // bounds are checked; the caller must stay inside the picture.
    const platform::WindowPicture& p = platform::GetWindowPicture(engine_.window);
    return p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
  }
  // Which of red, green and blue the pixel is mostly.
  static char Hue(uint32_t rgb) {
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    // One channel must be above 160 and the other two below 90, so mixed or dim colours answer
    // '?'.
    if (r > 160 && g < 90 && b < 90) return 'r';
    if (g > 160 && r < 90 && b < 90) return 'g';
    if (b > 160 && r < 90 && g < 90) return 'b';
    return '?';
  }
  // Whether the mixed output of `ms` carries any sound.
  static bool Audible(int ms) {
    // Mixing moves playback on by ms, so asking is not free: the time counts toward the end of
    // what is playing.
    Mix(ms);
    for (int16_t s : last_) {
      if (s > 200 || s < -200) return true;
    }
    return false;
  }
  bool MessageQueued(uint32_t message, platform::WParam wParam) {
    // Reads and removes the whole queue. A match is remembered while the rest is drained, so a
    // second call cannot find the same message again.
    platform::Message m;
    bool found = false;
    while (platform::PeekMessage(m, 0, 0, 0, true)) found = found || (m.message == message && m.wParam == wParam);
    return found;
  }
};

// ---- MIDI ----------------------------------------------------------------------------------

TEST_F(MediaTest, AMidiFilePlaysToItsEndAndALoopRestartsWithinOneTick) {
  game_.Write("song.mid", Media("song.mid"));
  ASSERT_EQ(PlayMidi("song.mid", 1), 1);
  EXPECT_STREQ(engine_.midiFile, "song.mid");
  EXPECT_EQ(engine_.midiLoop, 1);
  EXPECT_TRUE(IsMidiPlaying());
  // Sound is checked only where this font file exists and VELM_SOUNDFONT does not override it;
  // elsewhere the timing checks still hold.
  if (std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2") && !std::getenv("VELM_SOUNDFONT")) {
    EXPECT_TRUE(Audible(300)) << "the synthesizer renders into the mixer";
  }
  Mix(1500);
  EXPECT_TRUE(IsMidiPlaying()) << "two seconds of notes, and their release";
  Mix(3500);
  EXPECT_FALSE(IsMidiPlaying());
  RestartStoppedMidi();
  EXPECT_TRUE(IsMidiPlaying()) << "one timer tick restarts it";
  EXPECT_EQ(Count("midi restart"), 1);
  EXPECT_EQ(StopMidi(), 1);
  EXPECT_STREQ(engine_.midiFile, "");
  EXPECT_FALSE(IsMidiPlaying());
}

TEST_F(MediaTest, WithoutASoundFontMidiIsSilentButKeepsItsTiming) {
  game_.Write("song.mid", Media("song.mid"));
  // The variable names a file that does not exist. It is removed at the end because the
  // environment is shared by the whole process.
  setenv("VELM_SOUNDFONT", (game_.path() + "/none.sf2").c_str(), 1);
  PlayMidi("song.mid", 0);
  EXPECT_FALSE(Audible(1500));
  EXPECT_TRUE(IsMidiPlaying());
  Mix(3500);
  EXPECT_FALSE(IsMidiPlaying());
  unsetenv("VELM_SOUNDFONT");
}

TEST_F(MediaTest, AMidiExtensionIsTheLastDotCaseAndAllAndOtherwiseNeedsADecoder) {
  game_.Write("SONG.MID", Media("song.mid"));
  // The upper-case .MID is not taken as a MIDI name, so the file goes the way of other sound files
  // and the load fails.
  const RecordedBox box = ExpectFatal(scope_, [] { PlayMidi("SONG.MID", 0); });
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(Message(box), "ファイルSONG.MIDを開けません。");
  ignoreLoadErrors = 1;
  EXPECT_EQ(PlayMidi("SONG.MID", 0), 1);
  EXPECT_FALSE(IsMidiPlaying());
  // A dotted folder does not make a MIDI name of a file without an extension.
  game_.Write("a.mid/song", Media("song.mid"));
  // ignoreLoadErrors is still 1 here, so the failed load answers 1 with nothing playing, as for
  // SONG.MID above. The junk file below answers 0 instead, because the MIDI device refused it.
  EXPECT_EQ(PlayMidi("a.mid/song", 0), 1);
  EXPECT_FALSE(IsMidiPlaying());
  // A file named .mid that holds no MIDI: the device refuses, quietly.
  game_.Write("junk.mid", "MThd nonsense");
  EXPECT_EQ(PlayMidi("junk.mid", 0), 0);
}

TEST(MidiFile, TheChunkCheckRefusesTruncatedAndOverlongChunks) {
  // The explicit lengths 14 and 12 keep the zero bytes inside the strings: an 8-byte chunk head
  // plus 6 bytes of data, then 8 plus 4.
  const std::string ok = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);
  auto check = [](const std::string& s) { return platform::IsMidiFile(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  EXPECT_TRUE(check(ok));
  EXPECT_FALSE(check(ok.substr(0, ok.size() - 1))) << "a track cut short";
  EXPECT_FALSE(check(ok.substr(0, 14))) << "no track";
  std::string huge = ok;
  // Byte 18 is the top byte of the track's length: 14 bytes of header chunk, then 4 of the MTrk
  // tag. The length becomes 0x7F000004, far beyond the data.
  huge[18] = '\x7F';
  EXPECT_FALSE(check(huge)) << "a length past the end";
  EXPECT_FALSE(check("RIFF")) ;
}

// ---- CD ------------------------------------------------------------------------------------

TEST_F(MediaTest, WithoutADiscAPlayCostsNoTimeAndIsNotRetriedOrReplayed) {
  FindCdVolumeControls();
  EXPECT_EQ(CdMixerState.count, 0);
  const uint32_t before = Clock();
  PlayCdTrack(2, 1);
  EXPECT_EQ(Clock(), before) << "no retries";
  EXPECT_EQ(engine_.cdTrack, 2);
  EXPECT_EQ(Count("cd open failed"), 1);
  EXPECT_FALSE(CdIsPlaying());
  // The timer's replay of a looping track.
  engine_.cdTrack = 9999;
  PlayCdTrack(2, 1);
  EXPECT_EQ(Count("cd open failed"), 1) << "a failed open is not replayed";
  FadeTimes.cdFadeOut = 1000;
  StopCd();
  EXPECT_EQ(Clock(), before) << "no fade without a playing device";
  EXPECT_EQ(engine_.cdTrack, -1);
  // Closing (reset, the CD menu) lets the next play look again.
  CloseCdDevice();
  PlayCdTrack(3, 0);
  EXPECT_EQ(Count("cd open failed"), 2);
  SetCdVolume(1000);
  EXPECT_EQ(GetCdVolume(), 0u) << "no line volume without the virtual disc";
}

TEST_F(MediaTest, TheVirtualDiscPlaysTracksInOrderClampsToTheLastAndNotifiesItsEnd) {
  WriteDisc({1, 2, 3});
  PlayCdTrack(2, 0);
  EXPECT_EQ(CdAudioState.trackCount, 3);
  EXPECT_TRUE(CdIsPlaying());
  Mix(100);
  EXPECT_NEAR(LastLeft(), 2000, 20) << "track 2's level";
  PlayCdTrack(2, 0);
  EXPECT_EQ(Count("cd play 2"), 1) << "the track playing is not restarted";
  // Three tracks exist, so 7 plays track 3, while engine_.cdTrack keeps the 7 that was asked for.
  PlayCdTrack(7, 0);
  EXPECT_EQ(Count("cd play 3"), 1) << "beyond the last track: the last";
  Mix(100);
  EXPECT_NEAR(LastLeft(), 3000, 20);
  EXPECT_EQ(engine_.cdTrack, 7);
  Mix(400);
  EXPECT_FALSE(CdIsPlaying());
  EXPECT_TRUE(MessageQueued(platform::MM_MCINOTIFY, platform::kCdNotifySuccessful));
  PlayCdTrack(7, 0);
  EXPECT_EQ(Count("cd play 3"), 2) << "after its end it plays again";
}

TEST_F(MediaTest, AMissingTrackNumberIsADataTrack) {
  WriteDisc({1, 3});
  const RecordedBox box = ExpectFatal(scope_, [] { PlayCdTrack(2, 0); });
  EXPECT_EQ(box.title, "CD-DA再生エラー");
  EXPECT_EQ(Message(box), "The track is not an audio track.");
}

TEST_F(MediaTest, ADiscOfOneTrackPlaysNothing) {
  WriteDisc({1});
  PlayCdTrack(1, 0);
  EXPECT_EQ(Count("cd play 1"), 0);
  EXPECT_FALSE(CdIsPlaying());
}

TEST_F(MediaTest, TheFadeLowersTheLineStopsTheTrackAndRestoresTheLevel) {
  WriteDisc({1, 2, 3});
  // The disc must be written first: without it no volume control is found.
  FindCdVolumeControls();
  ASSERT_EQ(CdMixerState.count, 1);
  EXPECT_EQ(CdMixerState.savedValue, 65535u);
  PlayCdTrack(1, 1);
  FadeTimes.cdFadeOut = 1000;
  const uint32_t before = Clock();
  StopCd();
  const uint32_t spent = Clock() - before;
  EXPECT_GE(spent, 1900u) << "99 steps of 10 ms and a second";
  EXPECT_LE(spent, 2100u);
  EXPECT_FALSE(CdIsPlaying());
  EXPECT_EQ(engine_.cdTrack, -1);
  EXPECT_EQ(GetCdVolume(), 65535u);
  // With "cdfadeoff" the track stops at once.
  PlayCdTrack(2, 0);
  // cdFadeOut is still 1000, so the flag alone must be what saves the time.
  cdFadeDisabled = 1;
  const uint32_t again = Clock();
  StopCd();
  EXPECT_EQ(Clock(), again);
  EXPECT_FALSE(CdIsPlaying());
}

TEST_F(MediaTest, TheLineVolumeReachesThePlayingTrack) {
  WriteDisc({1, 2, 3});
  FindCdVolumeControls();
  PlayCdTrack(1, 0);
  // 32768 is about half of 65535 and track 1 plays at about 1000, hence the expected 500.
  SetCdVolume(32768);
  Mix(100);
  EXPECT_NEAR(LastLeft(), 500, 20) << "half the line's range, half the level";
  SetCdVolume(70000);
  EXPECT_EQ(GetCdVolume(), 32768u) << "above the range is refused";
  SetCdVolume(-4);
  EXPECT_EQ(GetCdVolume(), 0u) << "negative is 0";
}

TEST_F(MediaTest, TheCdVolumeCommandsAndTheirErrors) {
  WriteDisc({1, 2, 3});
  FindCdVolumeControls();
  // setcdvol 99999 is refused, so %2 still reads 1234. restorecdvol then sets the stored 77 for
  // %3. After resetcdrestorevol the stored value is -1, so the second restorecdvol changes nothing
  // and %4 keeps 5.
  Main("setcdvol 1234\ngetcdvol %1\nsetcdvol 99999\ngetcdvol %2\nsetcdrestorevol 77\nrestorecdvol\ngetcdvol %3\n"
       "resetcdrestorevol\nsetcdvol 5\nrestorecdvol\ngetcdvol %4\n");
  EXPECT_EQ(NumVariables[1], 1234);
  EXPECT_EQ(NumVariables[2], 1234);
  EXPECT_EQ(NumVariables[3], 77);
  EXPECT_EQ(NumVariables[4], 5);
  EXPECT_EQ(cdRestoreVolume, -1);
  const RecordedBox box = MainError("getcdvol 5\n");
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(Message(box), "getcdvolの第一引数は数字変数です。");
}

// ---- movies --------------------------------------------------------------------------------

TEST_F(MediaTest, FrameKShowsAtItsVirtualTime) {
  game_.Write("movie.avi", Media("movie.avi"));
  platform::VideoPlayer player(platform::FindPath("movie.avi"), "movie");
  ASSERT_TRUE(player.HasVideo());
  EXPECT_EQ(player.VideoWidth(), 64);
  player.SetRect(0, 0, 64, 48);
  platform::WindowPicture& picture = platform::GetWindowPicture(engine_.window);
  player.Run();
  const uint32_t start = Clock();
  // Nine frames at 10 a second: three red, three green, three blue.
  const struct {
    uint32_t at;
    char hue;
  } kCases[] = {{0, 'r'}, {290, 'r'}, {300, 'g'}, {590, 'g'}, {600, 'b'}, {880, 'b'}};
  for (const auto& c : kCases) {
    scope_.backend.clock = start + c.at;
    player.Present(picture);
    EXPECT_EQ(Hue(Pixel(32, 24)), c.hue) << "at " << c.at << " ms";
  }
  EXPECT_FALSE(player.Complete());
  // The ninth frame ends at 900 ms, so 910 is past the picture, and Mix runs the sound out as well
  // before Complete is asked.
  scope_.backend.clock = start + 910;
  Mix(1000);
  EXPECT_TRUE(player.Complete());
}

TEST_F(MediaTest, ARectangleIsClippedToThePictureAndAnEmptyOneDrawsNothing) {
  game_.Write("movie.avi", Media("movie.avi"));
  platform::WindowPicture& picture = platform::GetWindowPicture(engine_.window);
  // For a 64x48 picture, the second rectangle is cut to x 0 to 31 and y 0 to 23, which still holds
  // (10, 10); the last one starts at x 100, wholly outside.
  const struct {
    int32_t x, y, w, h;
    int px, py;
    bool drawn;
  } kCases[] = {{32, 24, 64, 48, 40, 30, true},  {-32, -24, 64, 48, 10, 10, true}, {32, 24, 64, 48, 10, 10, false},
                {0, 0, 0, 48, 10, 10, false},    {0, 0, 64, -5, 10, 10, false},    {100, 0, 10, 10, 10, 10, false}};
  for (const auto& c : kCases) {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0x123456u);
    platform::VideoPlayer player(platform::FindPath("movie.avi"), "movie");
    player.SetRect(c.x, c.y, c.w, c.h);
    player.Run();
    player.Present(picture);
    EXPECT_EQ(Hue(Pixel(c.px, c.py)) == 'r', c.drawn) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    if (!c.drawn) {
      // Hue alone would also pass for a wrongly coloured pixel, so the fill value itself is
      // compared.
      EXPECT_EQ(Pixel(c.px, c.py), 0x123456u);
    }
  }
}

TEST_F(MediaTest, AnAsynchronousMovieGoesOnWithTheScriptAndStopsOnRequest) {
  game_.Write("movie.avi", Media("movie.avi"));
  Main("movie \"movie.avi\", pos, 0, 0, 32, 24, async\n");
  ASSERT_EQ(MoviePlayer.playing, 1);
  EXPECT_EQ(MoviePlayer.async, 1);
  EXPECT_EQ(MoviePlayer.width, 32);
  scope_.backend.clock += 450;
  PresentAsyncMovie();
  EXPECT_EQ(Hue(Pixel(10, 10)), 'g');
  // The paint restores the movie's rectangle over the back buffer.
  PaintBackBuffer(platform::GetWindowPicture(engine_.window));
  // The order matters: PaintBackBuffer covers the movie too, so its rectangle is drawn again
  // afterwards. (40, 30) lies outside the 32x24 rectangle and must not turn green.
  RedrawAsyncMovie(platform::GetWindowPicture(engine_.window));
  EXPECT_EQ(Hue(Pixel(10, 10)), 'g');
  EXPECT_NE(Hue(Pixel(40, 30)), 'g');
  // A second movie stops the first before it starts.
  game_.Write("silent.avi", Media("silent.avi"));
  Main("movie \"silent.avi\", async\n");
  const std::vector<std::string> log = Log();
  const auto stop = std::find(log.begin(), log.end(), "movie stop");
  ASSERT_NE(stop, log.end());
  EXPECT_NE(std::find(stop, log.end(), "movie play " + game_.path() + "/silent.avi"), log.end());
  Main("movie stop\n");
  EXPECT_EQ(MoviePlayer.playing, 0);
  EXPECT_EQ(MoviePlayer.windowBusy, 0);
  Main("movie stop\n");  // without a movie: only read
}

TEST_F(MediaTest, ALoopingAsynchronousMovieIsRewoundByTheTimer) {
  game_.Write("silent.avi", Media("silent.avi"));
  Main("movie \"silent.avi\", loop, async\n");
  scope_.backend.clock += 950;
  // At 950 ms the movie is past its end. The rewind must come before PresentAsyncMovie, which then
  // draws the first frame.
  ServiceLoopingMovie();
  PresentAsyncMovie();
  EXPECT_EQ(Hue(Pixel(10, 10)), 'r') << "back at the first frame";
}

TEST_F(MediaTest, AClickEndsAModalMovieOnlyWithTheClickOption) {
  game_.Write("silent.avi", Media("silent.avi"));
  int pumps = 0;
  scope_.backend.onPumpInput = [&] {
    // The click comes at the twentieth poll of input. The movie loops, so without the click
    // option's effect the first command would not return.
    if (++pumps == 20) ClickFlags.left = 1;
  };
  uint32_t before = Clock();
  Main("movie \"silent.avi\", click, loop\n");
  EXPECT_LT(Clock() - before, 500u) << "the click ended the loop";
  EXPECT_EQ(ClickFlags.left, 0) << "movie clears the click";
  pumps = 0;
  before = Clock();
  Main("mpegplay \"silent.avi\", 0\n");
  EXPECT_GE(Clock() - before, 900u) << "clicks are ignored: it plays to its end";
  EXPECT_LT(Clock() - before, 1200u);
  // The callback refers to the local pumps, so it is taken off before that variable goes.
  scope_.backend.onPumpInput = nullptr;
}

TEST_F(MediaTest, AResetRequestEndsAModalMovie) {
  game_.Write("silent.avi", Media("silent.avi"));
  int pumps = 0;
  scope_.backend.onPumpInput = [&] {
    if (++pumps == 5) menuResetRequested = 1;
  };
  const uint32_t before = Clock();
  EXPECT_EQ(PlayMovieDShow("silent.avi", 0), 1);
  EXPECT_LT(Clock() - before, 300u);
  scope_.backend.onPumpInput = nullptr;
  menuResetRequested = 0;
}

TEST_F(MediaTest, ABrokenMovieEndsAtOnce) {
  game_.Write("broken.avi", Media("broken.avi"));
  const uint32_t before = Clock();
  Main("mpegplay \"broken.avi\", 0\nmpegplay2 %3, \"broken.avi\", 1\nmovie \"broken.avi\", loop\n");
  EXPECT_LT(Clock() - before, 200u);
  EXPECT_EQ(NumVariables[3], 1);
  EXPECT_EQ(MoviePlayer.playing, 0);
}

TEST_F(MediaTest, TheMovieCommandsRefuseWhatTheyDoNotKnow) {
  game_.Write("silent.avi", Media("silent.avi"));
  const struct {
    const char* script;
    const char* title;
    const char* text;
  } kCases[] = {
      {"movie \"silent.avi\", bogus\n", "エラー", "movie命令に与えるパラメータが間違っています。"},
      {"movie \"silent.avi\", pos, 1, 2, 3\n", "構文エラー", nullptr},
      {"movie \"silent.avi\", async\nmovie start\n", "エラー", "movie命令への指定が間違っています。"},
      {"mpegplay2 3, \"silent.avi\", 0\n", "構文エラー", "mpegplay2の第一引数は数字変数です。"},
      {"mpegplay \"nothing.avi\", 0\n", "ロードエラー", "ファイルnothing.aviを開けません。"},
  };
  for (const auto& c : kCases) {
    // The row with async leaves a movie playing, so each case starts by clearing it.
    ResetMovies();
    const RecordedBox box = MainError(c.script);
    EXPECT_EQ(box.title, c.title) << c.script;
    // A null text means only the title is compared.
    if (c.text) {
      EXPECT_EQ(Message(box), c.text) << c.script;
    }
    KeepWindow();
  }
  ResetMovies();
  ignoreLoadErrors = 1;
  Main("mpegplay2 %4, \"nothing.avi\", 0\n");
  EXPECT_EQ(NumVariables[4], 1) << "skipped under noloaderror";
}

TEST_F(MediaTest, AnAviFillsTheScreenAndPlaysToItsEnd) {
  game_.Write("movie.avi", Media("movie.avi"));
  const uint32_t before = Clock();
  EXPECT_EQ(PlayAviMci("movie.avi", 0), 1);
  EXPECT_GE(Clock() - before, 900u);
  EXPECT_EQ(Hue(Pixel(60, 44)), 'b') << "the destination is the whole 64x48 screen ";
  EXPECT_EQ(MoviePlayer.windowBusy, 0);
  // silent.avi was not written in this test, so the load fails. broken.avi exists but is refused,
  // which gives a different title.
  const RecordedBox box = MainError("avi \"silent.avi\", 0\n");
  EXPECT_EQ(box.title, "ロードエラー");
  game_.Write("broken.avi", Media("broken.avi"));
  KeepWindow();
  const RecordedBox refused = MainError("avi \"broken.avi\", 0\n");
  EXPECT_EQ(refused.title, "AVI Error 1");
}

TEST_F(MediaTest, AMoviesSoundFollowsTheMusicVolume) {
  game_.Write("movie.avi", Media("movie.avi"));
  Main("movie \"movie.avi\", async\n");
  // The three checks mix 300 ms in all, well within the movie's 900, so the silence in the middle
  // comes from the volume and not from the end.
  EXPECT_TRUE(Audible(100));
  Main("bgmvol 0\n");
  EXPECT_FALSE(Audible(100));
  Main("bgmvol 100\n");
  EXPECT_TRUE(Audible(100));
}

TEST_F(MediaTest, AnArchivedMovieIsPlayedFromItsCopyWhichIsDeletedOnce) {
  WriteArchiveFile("arc.qxa", {pack::StoredMember("movie.avi", Media("silent.avi"))});
  // The command alone: the fatal end of a script run stops all sound.
  Script("\"movie.avi\", async\n");
  ASSERT_EQ(MovieCommand(), 1);
  ASSERT_EQ(MoviePlayer.isTemp, 1);
  const std::string copy = MoviePlayer.tempPath;
  EXPECT_TRUE(std::filesystem::exists(copy));
  StopAllSound(false);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(MoviePlayer.isTemp, 0) << "the mark goes with the copy";
  // A later file of the same name is not the old movie's to delete.
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
  // This new file at the old path must survive a movie stop: isTemp is 0, so nothing is left to
  // delete.
  std::ofstream(copy) << "x";
  Script("stop\n");
  MovieCommand();
  EXPECT_EQ(MoviePlayer.playing, 0);
  EXPECT_TRUE(std::filesystem::exists(copy));
  std::filesystem::remove(copy);
  // A modal movie deletes its copy at its end.
  Script("\"movie.avi\"\n");
  // Without async the command returns after the movie has ended, so the copy is already gone.
  ASSERT_EQ(MovieCommand(), 1);
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(MediaTest, SwfReadsNothing) {
  Main("swf\n");
  EXPECT_EQ(MoviePlayer.playing, 0);
}

}  // namespace
}  // namespace velm::test
