// The image tools seen from outside: the real binary, started from another
// folder, writes every tool's file into the game folder and nowhere else.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <string>

#include "graphics/surface.h"
#include "harness.h"
#include "test_support.h"

namespace velm::test {
namespace {

// The channel bytes come in blue, green, red order, the order in which a 24-bit DIB pixel stores
// them.
void WriteBlock(const TempDir& game, const std::string& name, int32_t w, int32_t h, uint8_t b, uint8_t g,
                uint8_t r) {
  Surface s;
  s.CreateSurface(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = s.dib.Row(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  // A failed ASSERT leaves this helper but not the calling test, which then runs on without the
  // picture.
  ASSERT_TRUE(s.dib.SaveDibFile(game / name));
}

// Width and height from a BMP file's information header; -1 when too short.
std::pair<int32_t, int32_t> BmpSize(const std::string& bytes) {
  // The height field ends at byte 22 + 4 = 26, so a shorter file, an empty one included, has no
  // size to read.
  if (bytes.size() < 26) return {-1, -1};
  auto get = [&](size_t at) {
    // Going through uint8_t first keeps a byte above 127 from being sign-extended over the higher
    // ones.
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
  };
  return {get(18), get(22)};
}

bool FolderEmpty(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  // A folder that cannot be opened counts as not empty, so its disappearance fails the expectation
  // too.
  if (!d) return false;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") empty = false;
  }
  ::closedir(d);
  return empty;
}

TEST(ImageToolScript, EveryToolWritesIntoTheGameFolderWhereverTheProgramStarts) {
  TempDir game, elsewhere;
  WriteBlock(game, "ch_b.bmp", 8, 4, 0, 0, 0);
  WriteBlock(game, "ch_w.bmp", 8, 4, 40, 40, 40);
  WriteBlock(game, "g.bmp", 6, 4, 10, 20, 30);
  game.Write("0.txt", Sjis(";mode320\n*define\ncreatedummy \"dummy.bmp\"\ncreatedummy \"..\\\\up.bmp\"\n"
                           "bw2a \"ch\"\ngame\n*start\ngrptest \"g.bmp\"\nbmpcut \"g.bmp\",2,2\n"
                           "chainbmp \"g.bmp\"\nchainbmp \"ch_b.bmp\"\nend\n"));
  RunOptions options;
  options.workDir = elsewhere.path();
  const RunResult r = RunVelm(game.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(BmpSize(game.Read("dummy.bmp")), std::make_pair(640, 480));
  EXPECT_EQ(BmpSize(game.Read("out/ch.bmp")), std::make_pair(16, 4));
  // The counts add up to 69 + 1 + 1 + 1 = 72, the number of colour bytes in 6 x 4 pixels.
  EXPECT_EQ(game.Read("out.txt"), Sjis("\"g.bmp\" 解析結果\r\n") + "0 = 69\r\n10 = 1\r\n20 = 1\r\n30 = 1\r\n");
  // Cutting 6 x 4 into 2 by 2 gives pieces of 3 x 2.
  EXPECT_EQ(BmpSize(game.Read("_g.bmp11.bmp")), std::make_pair(3, 2));
  // The two chained pictures stand side by side: 6 + 8 = 14 wide, 4 high.
  EXPECT_EQ(BmpSize(game.Read("out.bmp")), std::make_pair(14, 4));
  EXPECT_TRUE(FolderEmpty(elsewhere.path())) << "nothing where the program was started";
  // The path leading out of the folder writes nothing there, yet the run still ends with status 0.
  EXPECT_FALSE(game.Exists("../up.bmp"));
}

}  // namespace
}  // namespace velm::test
