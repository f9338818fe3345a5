// CD audio on the virtual disc and movies, heard and seen from outside: the
// sound log's times show a looping track replayed at its end, the CD menu
// stopping and resuming it, and a movie's frame in a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "media_fixture.h"
#include "sound_fixtures.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {

struct Session {
  RunResult result;
  std::vector<SoundLogLine> log;
};
Session Play(const std::string& main, const std::string& events = "", bool disc = true) {
  TempDir game, out;
  game.Write("0.txt", Sjis(";mode320\n*define\ngame\n*start\n" + main + "end\n"));
  if (disc) {
    for (const char* t : {"cd/track01.wav", "cd/track02.wav", "cd/track03.wav"}) game.Write(t, Media(t));
  }
  game.Write("movie.avi", Media("movie.avi"));
  RunOptions options;
  options.args = {"--sound-log", out / "sound.log"};
  options.events = events;
  Session s;
  s.result = RunVelm(game.path(), options);
  s.log = ParseSoundLog(out.Read("sound.log"));
  return s;
}

TEST(CdAudio, APlayedTrackLoopsAtItsEndAndAPlayOnceDoesNot) {
  const Session loop = Play("play \"*2\"\nwait 1000\n");
  ASSERT_EQ(loop.result.exitCode, 0) << loop.result.err;
  const std::vector<int> plays = TimesOf(loop.log, "cd play 2");
  ASSERT_GE(plays.size(), 3u) << "300 ms a play in one second";
  EXPECT_GE(plays[1] - plays[0], 300);
  EXPECT_LE(plays[1] - plays[0], 340) << "replayed at the next tick after its end";
  const Session once = Play("playonce \"*3\"\nwait 1000\n");
  EXPECT_EQ(TimesOf(once.log, "cd play 3").size(), 1u);
}

TEST(CdAudio, TheCdMenuStopsTheTrackAndPlaysItAgain) {
  // CDOFF then CDON (the window menu's commands).
  const Session s = Play("cdfadeout 0\nplay \"*1\"\nwait 1000\n", "at 100 menu 40022\nat 500 menu 40021\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  const std::vector<int> stops = TimesOf(s.log, "cd stop");
  ASSERT_FALSE(stops.empty());
  EXPECT_GE(stops[0], 100);
  const std::vector<int> plays = TimesOf(s.log, "cd play 1");
  ASSERT_GE(plays.size(), 2u);
  EXPECT_GE(plays[1], 500) << "played again only when CD audio is on again";
}

TEST(CdAudio, ChoosingADriveRestartsThePlayingTrackThere) {
  const Session s = Play("play \"*2\"\nwait 1500\n", "showboxes\nat 900 menu 40020\nkey down\nkey return\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(s.result.err, "[dialog] ＣＤドライブ選択\n  list 1003: cd\\\n[closed] OK\n");
  // Restarted at once, in the middle of a 300 ms play.
  const std::vector<int> plays = TimesOf(s.log, "cd play 2");
  const auto restart = std::find_if(plays.begin(), plays.end(), [](int ms) { return ms >= 900; });
  ASSERT_NE(restart, plays.end());
  ASSERT_NE(restart, plays.begin());
  EXPECT_LT(*restart, 910);
  EXPECT_LT(*restart - *(restart - 1), 300);
  const std::vector<int> stops = TimesOf(s.log, "cd stop");
  EXPECT_NE(std::find(stops.begin(), stops.end(), *restart), stops.end()) << "stopped first";
}

TEST(CdAudio, NoDiscPlaysNothingAndCostsNoTime) {
  const Session s = Play("play \"*2\"\nwait 500\n", "", false);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(TimesOf(s.log, "cd open failed").size(), 1u) << "no retries, no replays";
  EXPECT_TRUE(TimesOf(s.log, "cd play 2").empty());
}

TEST(Movies, AnAsynchronousMovieShowsItsFramesInOrderWhileTheScriptWaits) {
  TempDir shots;
  std::string events;
  for (int ms = 0; ms <= 2000; ms += 100) events += "at " + std::to_string(ms) + " shot " + shots / (std::to_string(ms) + ".png") + "\n";
  const Session s = Play("movie \"movie.avi\", async\nwait 2000\n", events);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  // Three red frames, three green, three blue, 100 ms each.
  std::string hues;
  for (int ms = 0; ms <= 2000; ms += 100) {
    platform::WindowPicture p;
    std::string error;
    ASSERT_TRUE(platform::ReadPng(shots / (std::to_string(ms) + ".png"), p, error)) << error;
    const uint32_t rgb = p.pixels[120 * 320 + 160];
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    hues += r > 160 && g < 90 ? 'r' : g > 160 && r < 90 ? 'g' : b > 160 && r < 90 ? 'b' : '.';
  }
  // The shots before the script's first wait are all taken as it begins.
  EXPECT_NE(hues.find("rrrgggbbb"), std::string::npos) << hues;
  EXPECT_EQ(std::count(hues.begin(), hues.end(), 'g'), 3) << hues;
  EXPECT_EQ(hues.back(), 'b') << "the last picture stays: " << hues;
}

}  // namespace
}  // namespace velm::test
