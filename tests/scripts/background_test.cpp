// Backgrounds and standing images seen from outside: the real binary,
// headless at 320x240, brings them on with transitions, and its screenshot
// is probed and compared with a committed picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "golden.h"
#include "graphics/surface.h"
#include "harness.h"
#include "test_support.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {

using Rgb = uint32_t;  // 0x00RRGGBB, as the screenshot holds it

constexpr int32_t kW = 320, kH = 240;

// The game's pictures: a sky larger than the screen, a room, a figure with
// its mask beside it, and a mask for the wipe (a left-to-right ramp).
void WritePictures(const TempDir& game) {
  WritePicture(game, "sky.bmp", 400, 300, [](int32_t x, int32_t y) {
    return Rgb(40 << 16 | (80 + x * 100 / 400) << 8 | (255 - y * 255 / 300));
  });
  WritePicture(game, "room.bmp", kW, kH, [](int32_t x, int32_t y) {
    return ((x / 16 + y / 16) % 2) ? Rgb(0x806040) : Rgb(0xC0A080);
  });
  WritePicture(game, "girl.bmp", 2 * 60, 120, [](int32_t x, int32_t y) {
    if (x < 60) return Rgb(200 << 16 | (60 + x) << 8 | (90 + y));
    const int32_t d = (x - 90) * (x - 90) + (y - 60) * (y - 60) / 2;
    return d < 500 ? Rgb(0) : d < 800 ? Rgb(0x808080) : Rgb(0xFFFFFF);
  });
  WritePicture(game, "mask.bmp", kW, kH, [](int32_t x, int32_t) {
    const Rgb v = Rgb(x * 255 / (kW - 1));
    return v << 16 | v << 8 | v;
  });
}

// Runs `main` after the header and a define block, then idles until the
// event script has taken its screenshot and quits. The idle loop runs a
// stepped effect that changes nothing, which lets virtual time pass.
struct Shot {
  RunResult result;
  platform::WindowPicture picture;
  bool taken = false;
};
Shot RunAndShoot(const std::string& define, const std::string& main) {
  TempDir game, out;
  WritePictures(game);
  game.Write("0.txt", Sjis(";mode320\n*define\n" + define + "game\n*start\n" + main +
                           "*idle\ncl x,2,16\ngoto *idle\n"));
  RunOptions options;
  options.events = "at 5000 shot " + (out / "shot.png") + "\nat 5100 quit\n";
  options.wallSeconds = 60;
  Shot shot;
  shot.result = RunVelm(game.path(), options);
  std::string error;
  shot.taken = platform::ReadPng(out / "shot.png", shot.picture, error);
  return shot;
}

Rgb At(const platform::WindowPicture& p, int32_t x, int32_t y) {
  return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
}

TEST(BackgroundScript, ACrossFadeAndAMaskWipeEndOnTheComposedScreen) {
  Shot shot = RunAndShoot("humanpos 60,160,250\n",
                          "bg \"sky.bmp\",10,300\n"
                          "ld l,\":a;girl.bmp\",15,400,\"mask.bmp\"\n"
                          "ld c,\":a;girl.bmp\",1\n"
                          "tal c,128,10,200\n");
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  ASSERT_TRUE(shot.taken);
  ASSERT_EQ(shot.picture.width, kW);
  ASSERT_EQ(shot.picture.height, kH);
  const platform::WindowPicture& p = shot.picture;
  // The sky is cropped around its centre: (0, 0) shows its pixel (40, 30).
  EXPECT_EQ(At(p, 0, 0), Rgb(40 << 16 | (80 + 40 * 100 / 400) << 8 | (255 - 30 * 255 / 300)));
  EXPECT_EQ(At(p, kW - 1, 0), Rgb(40 << 16 | (80 + 359 * 100 / 400) << 8 | (255 - 30 * 255 / 300)));
  // The left figure stands at 30..89 on the baseline; its middle is opaque.
  EXPECT_EQ(At(p, 60, 180), Rgb(200 << 16 | 90 << 8 | 150));
  // Outside its mask the sky shows.
  EXPECT_EQ(At(p, 31, 121), Rgb(40 << 16 | (80 + 71 * 100 / 400) << 8 | (255 - 151 * 255 / 300)));
  // The centre one at half opacity lies between figure and sky.
  const Rgb half = At(p, 160, 180);
  EXPECT_NE(half, At(p, 60, 180));
  EXPECT_GT(half >> 16 & 0xFF, 40u);
  EXPECT_LT(half >> 16 & 0xFF, 200u);

  ExpectMatchesGolden(p, "tests/scripts/golden/background_320x240.png");
}

TEST(BackgroundScript, ColourBackgroundsInTheirAreaAndTheDrawingOrder) {
  Shot shot = RunAndShoot("bgalia 40,20,200,160\nhumanpos 100,120,140\n",
                          "bg \"room.bmp\",1\n"
                          "bg #ff0000,1\n"
                          "ld l,\":a;girl.bmp\",1\nld r,\":a;girl.bmp\",1\n"
                          "humanorder \"lr\",1\n");
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  ASSERT_TRUE(shot.taken);
  const platform::WindowPicture& p = shot.picture;
  struct Probe {
    int32_t x, y;
    Rgb c;
  };
  for (const Probe& probe : {Probe{39, 20, 0}, {40, 20, 0xFF0000}, {239, 20, 0xFF0000}, {240, 20, 0},
                             {40, 19, 0}, {40, 179, 0xFF0000}, {40, 180, 0}, {300, 230, 0}}) {
    EXPECT_EQ(At(p, probe.x, probe.y), probe.c) << probe.x << "," << probe.y;
  }
  // The figures stand at 70..129 and 110..169; the left one lies in front
  // where both are opaque.
  EXPECT_EQ(At(p, 100, 180), Rgb(200 << 16 | 90 << 8 | 150));
  EXPECT_EQ(At(p, 140, 180), Rgb(200 << 16 | 90 << 8 | 150));
  EXPECT_EQ(At(p, 120, 180), Rgb(200 << 16 | 110 << 8 | 150));
}

TEST(BackgroundScript, ErrorsEndTheGameWithTheirBox) {
  struct Case {
    const char* name;
    std::string define, main, title, text;
  };
  const Case cases[] = {
      {"humanz", "humanz 1000\n", "", "エラー", "humanz指定が範囲外です。"},
      {"transmode", "transmode rightup\n", "", "構文エラー", "不正な命令\"transmode\"です。"},
      {"missing comma", "", "ld l \":a;girl.bmp\",1\n", "構文エラー", "コンマが必要なところにコンマが有りません。"},
      {"missing image", "", "bg \"nothing.bmp\",1\n", "ロードエラー", "ファイルnothing.bmpを開けません。"},
      {"quoted colour", "", "bg \"#ffffff\",1\n", "ロードエラー", "ファイル#ffffffを開けません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    WritePictures(game);
    game.Write("0.txt", Sjis(";mode320\n*define\n" + c.define + "game\n*start\n" + c.main + "end\n"));
    RunResult r = RunVelm(game.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("[message box] " + c.title + "\n" + c.text + "\n"), std::string::npos) << r.err;
  }
  // Quiet loading: the same missing image is no error.
  TempDir game;
  game.Write("0.txt", Sjis(";mode320\n*define\nnoloaderror\ngame\n*start\nbg \"nothing.bmp\",1\n"
                           "ld c,\"nobody.bmp\",1\nend\n"));
  RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Sizes whose row bytes times the height pass 2^63 once ended the process
// with an uncaught exception (status 134): they are failed loads and
// surfaces that draw nothing.
TEST(BackgroundScript, ImagesAndAreasClaimingHugeSizesNeitherAbortNorDraw) {
  const std::string huge = HugeBmp();
  struct Case {
    const char* name;
    std::string define, main;
    int exitCode;
    std::string box;  // title and text; empty: none
  };
  const Case cases[] = {
      {"bmp", "", "bg \"huge.bmp\",1\n", 1, "エラー\nロード失敗!"},
      {"bmp, quiet", "noloaderror\n", "bg \"huge.bmp\",1\nld c,\"huge.bmp\",1\n", 0, ""},
      {"bmp named jpg", "noloaderror\n", "bg \"huge.jpg\",1\n", 1, "エラー\nJPEGがロード出来ません。OLEが使えません"},
      {"background area", "bgalia 0,0,2000000000,2000000000\n", "bg #ff0000,1\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    game.Write("huge.bmp", huge);
    game.Write("huge.jpg", huge);
    game.Write("0.txt", Sjis(";mode320\n*define\n" + c.define + "game\n*start\n" + c.main + "end\n"));
    RunResult r = RunVelm(game.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.box.empty()) {
      EXPECT_EQ(r.err.find("[message box]"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("[message box] " + c.box + "\n"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace velm::test
