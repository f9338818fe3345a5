// The headless sound outputs seen from outside: the WAV file and the sound
// log are there after every way a session ends, as long as its virtual
// time; bad file names are refused before the game starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian 32-bit number, as the WAV header stores its lengths. Going through uint8_t
// keeps bytes above 0x7F from turning negative and setting the higher bits.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(SoundOutput, EveryEndingWritesTheWavAndTheLog) {
  struct Case {
    const char* name;
    const char* start;
    const char* events;
    uint32_t maxVirtualMs;
    int exitCode;
    uint32_t elapsedMs;  // the session lasted at least this
  };
  // The bound of 1000 ms ends the run only once it is exceeded, hence 1001. The elapsed times are
  // lower limits, since start-up may take virtual time of its own.
  const Case cases[] = {
      {"quit", "wait 100000\n", "at 1000 quit 4\n", 0, 4, 1000},
      {"virtual-time bound", "wait 100000\n", "", 1000, 3, 1001},
      {"fatal error", "wait 500\nmov %0, 1 / 0\n", "", 0, 1, 500},
      {"end", "wait 250\nend\n", "", 0, 0, 250},
  };
  for (const Case& c : cases) {
    TempDir game, out;
    game.Write("0.txt", std::string("*define\ngame\n*start\n") + c.start);
    RunOptions options;
    options.events = c.events;
    options.maxVirtualMs = c.maxVirtualMs;
    options.args = {"--sound-wav", out / "mix.wav", "--sound-log", out / "sound.log"};
    RunResult r = RunVelm(game.path(), options);
    ASSERT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    const std::string wav = out.Read("mix.wav");
    ASSERT_GE(wav.size(), 44u) << c.name;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // floor(T * 44.1) frames of 4 bytes for the session's T ms, the lengths filled in.
    const uint32_t bytes = U32(wav, 40);
    // The length at offset 40 counts the sample data alone, the one at offset 4 everything after
    // the first 8 bytes. One second is 44100 frames or 176400 bytes: the file has 176444 bytes and
    // offset 4 holds 176436.
    EXPECT_EQ(wav.size(), 44u + bytes) << c.name;
    EXPECT_EQ(U32(wav, 4), 36u + bytes) << c.name;
    const uint64_t frames = bytes / 4;
    // Rounding up undoes the rounding down of the frame count: 1001 ms give 44144 frames, which
    // lead back to 1001 and again to 44144. A count of 44143 also leads to 1001 but not back to
    // itself, so the next check catches a file one frame short.
    const uint64_t ms = (frames * 1000 + 44099) / 44100;
    EXPECT_EQ(ms * 44100 / 1000, frames) << c.name << ": no whole number of milliseconds";
    EXPECT_GE(ms, c.elapsedMs) << c.name;
    EXPECT_TRUE(fs::exists(out / "sound.log")) << c.name;
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(out.path())) {
      files += 1;
      (void)e;
    }
    EXPECT_EQ(files, 2u) << c.name << ": no temporary file stays";
  }
}

TEST(SoundOutput, BadFileNamesAreRefused) {
  TempDir game, out;
  game.Write("0.txt", "*define\ngame\n*start\nend\n");
  fs::create_directory(out / "folder");
  struct Case {
    std::string option, value, error;
  };
  // Between them the cases cover an empty name, a folder in the place of the file, and a file in a
  // folder that does not exist.
  const Case cases[] = {
      {"--sound-wav", "", "velm: --sound-wav needs a file name\n"},
      {"--sound-log", "", "velm: --sound-log needs a file name\n"},
      {"--sound-wav", out / "folder", "velm: --sound-wav " + (out / "folder") + ": is a folder\n"},
      {"--sound-log", out / "none/x.log",
       "velm: --sound-log " + (out / "none/x.log") + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.args = {c.option, c.value};
    RunResult r = RunVelm(game.path(), options);
    EXPECT_EQ(r.exitCode, 2) << c.option << " " << c.value;
    EXPECT_EQ(r.err, c.error);
  }
  RunOptions options;
  options.args = {"--sound-wav"};
  // Here the option is the last word on the command line, unlike the empty value above. Only the
  // exit code is checked.
  EXPECT_EQ(RunVelm(game.path(), options).exitCode, 2) << "no file name at all";
}

}  // namespace
}  // namespace velm::test
