#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "golden.h"
#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "platform/png_writer.h"
#include "test_support.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override { Screen(8, 6); }
  void TearDown() override {
    GraphicsResetState();
    BackgroundArea = BackgroundAreaT{};
    standingImageDepth = 499;
    keepStandingImages = windowBehindSprites = modeQuil = 0;
    textWindowDrawn = 0;
    for (Surface& s : SpriteTable.surface) s.ResetSurface();
    for (Surface& s : StandingImages.surface) s.ResetSurface();
    ScreenSize = ScreenSizeT{};
  }
  void Screen(int32_t w, int32_t h) {
    ScreenSize = ScreenSizeT{w, h};
    enginePtr = nullptr;
    CreateScreenSurfaces();
    GraphicsResetState();
    SetStandingImageCentres();
    test::FillBgr(BackgroundSurface, {50, 50, 50});
  }
  // An opaque w x h sprite of one colour.
  void Sprite(int32_t n, int32_t x, int32_t y, Bgr c, int32_t w = 1, int32_t h = 1) {
    test::Make24(SpriteTable.surface[n], w, h, c);
    SpriteTable.surface[n].transMode = 3;
    SpriteTable.name[n] = "sprite";
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
    SpriteTable.visible[n] = 1;
  }
  void Standing(int32_t i, int32_t x, int32_t y, Bgr c) {
    test::Make24(StandingImages.surface[i], 1, 1, c);
    StandingImages.name[i] = "standing";
    StandingImages.x[i] = x;
    StandingImages.y[i] = y;
  }
  Bgr At(int32_t x, int32_t y) { return PixelAt(NextImage, x, y); }
  test::BackendScope scope_;
};

TEST_F(ComposeTest, DirtyRectangleArithmetic) {
  Screen(640, 480);
  DirtyRect = {};
  AddDirtyRect(10, 10, 20, 20);
  AddDirtyRect(5, 30, 8, 40);
  EXPECT_EQ((std::array{DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}),
            (std::array{5, 10, 20, 40}));
  DirtyRect = {};
  AddDirtyRect(-5, -5, 2000, 2000);
  EXPECT_EQ((std::array{DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}),
            (std::array{0, 0, 639, 479}));
  // (0, 0, 0, 0) looks empty, so the next rectangle replaces it.
  DirtyRect = {};
  AddDirtyRect(0, 0, 0, 0);
  EXPECT_TRUE(DirtyRect.IsEmpty());
  AddDirtyRect(10, 10, 20, 20);
  EXPECT_EQ(DirtyRect.left, 10);
  // Entirely right of the screen: left stays beyond right.
  DirtyRect = {};
  AddDirtyRect(700, 10, 800, 20);
  EXPECT_GT(DirtyRect.left, DirtyRect.right);

  // A sprite's rectangle is one pixel wider and taller; mask cells count half.
  DirtyRect = {};
  test::Make24(SpriteTable.surface[3], 60, 10);
  SpriteTable.surface[3].cellCount = 3;
  SpriteTable.surface[3].transMode = 1;
  SpriteTable.x[3] = 100;
  SpriteTable.y[3] = 50;
  DirtySpriteRect(3);
  EXPECT_EQ((std::array{DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}),
            (std::array{100, 50, 111, 61}));
  DirtySpriteRect(1000);  // outside the table: nothing
  EXPECT_EQ(DirtyRect.right, 111);
  // Extended sprite: w = 30 x 200 / 100 = 60, h = 40 x 50 / 100 = 20,
  // r = floor(sqrt(3600 + 400) + 1) / 2 = 32.
  DirtyRect = {};
  ExtSprite& e = ExtSpriteTable[7];
  test::Make24(e.surface, 30, 40);
  e.scaleX = 200;
  e.scaleY = 50;
  e.centerX = 300;
  e.centerY = 200;
  DirtySprite2Rect(7);
  EXPECT_EQ((std::array{DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom}),
            (std::array{268, 168, 332, 232}));
  e.surface.ResetSurface();
}

TEST_F(ComposeTest, TheAreaIsOneColumnAndRowLarger) {
  Screen(320, 240);
  test::FillBgr(NextImage, {0, 0, 0});
  test::FillBgr(BackgroundSurface, {255, 255, 255});
  const DirtyRectT r{100, 100, 149, 149};
  ComposeRect(&r);
  EXPECT_EQ(At(100, 100), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(150, 150), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(99, 120), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(151, 120), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(120, 151), (Bgr{0, 0, 0}));
  // At the screen's edge the extra column is cut off; nothing is written outside.
  const DirtyRectT edge{310, 230, 319, 239};
  ComposeRect(&edge);
  EXPECT_EQ(At(319, 239), (Bgr{255, 255, 255}));
}

TEST_F(ComposeTest, DrawingOrderOfSpritesAndStandingImages) {
  // All at (2, 2): the top one shows.
  Sprite(999, 2, 2, {9, 9, 9});
  Sprite(500, 2, 2, {1, 0, 0});
  Standing(1, 2, 2, {0, 1, 0});
  Sprite(499, 2, 2, {0, 0, 1});
  Sprite(0, 3, 3, {4, 4, 4});
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{0, 0, 1}));
  SpriteTable.visible[499] = 0;
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{0, 1, 0}));  // the standing image lies over sprite 500
  StandingImages.name[1].clear();
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{1, 0, 0}));  // lower numbers in front
  SpriteHideRange = {400, 600};
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{9, 9, 9}));
  SpriteHideRange = {};
  // humanz 999: every sprite in front of the standing images.
  standingImageDepth = 999;
  Standing(1, 2, 2, {0, 1, 0});
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{1, 0, 0}));
  standingImageDepth = -1;  // every sprite behind
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{0, 1, 0}));
  standingImageDepth = 499;

  // allsphide hides the standing images too, unless noteraseman.
  spritesHidden = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{50, 50, 50}));
  EXPECT_EQ(At(3, 3), (Bgr{50, 50, 50}));
  keepStandingImages = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(2, 2), (Bgr{0, 1, 0}));
  spritesHidden = keepStandingImages = 0;

  // A layer placeholder draws nothing itself.
  Sprite(5, 1, 1, {7, 7, 7});
  SpriteTable.name[5] = "*3";
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{50, 50, 50}));

  // mode_quil while the window is erased: sprites 0..9 are left out.
  Sprite(9, 4, 4, {3, 3, 3});
  Sprite(10, 5, 4, {3, 3, 3});
  modeQuil = windowEraseActive = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(4, 4), (Bgr{50, 50, 50}));
  EXPECT_EQ(At(5, 4), (Bgr{3, 3, 3}));
}

TEST_F(ComposeTest, StandingImageOrderString) {
  Standing(0, 1, 1, {1, 0, 0});
  Standing(1, 1, 1, {0, 1, 0});
  Standing(2, 1, 1, {0, 0, 1});
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{0, 0, 1}));  // default: right on top
  StandingImages.order = "lcr";
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{1, 0, 0}));  // the first letter on top
  StandingImages.order = "rl";
  StandingImages.name[0].clear();
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{0, 0, 1}));  // left is gone; centre is not in the order
  StandingImages.order = "CX";
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{0, 1, 0}));
}

TEST_F(ComposeTest, FullScreenOpaquePictureSkipsTheBackground) {
  test::FillBgr(NextImage, {77, 77, 77});
  Sprite(600, 0, 0, {1, 2, 3}, 8, 6);
  SpriteTable.surface[600].alpha = 255;
  // Hidden by the range and by allsphide: not drawn, but still covering.
  SpriteHideRange = {0, 999};
  spritesHidden = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(4, 4), (Bgr{77, 77, 77}));
  // Alpha -1 is not "exactly 255": the background comes back.
  SpriteTable.surface[600].alpha = -1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(4, 4), (Bgr{50, 50, 50}));
  // A standing image covers without a test of alpha.
  spritesHidden = 0;
  SpriteHideRange = {};
  SpriteTable.name[600].clear();
  test::FillBgr(NextImage, {77, 77, 77});
  test::Make24(StandingImages.surface[0], 9, 7);
  StandingImages.surface[0].transMode = 3;
  StandingImages.name[0] = "big";
  StandingImages.x[0] = -1;
  StandingImages.y[0] = 0;
  ComposeRect(nullptr);
  EXPECT_EQ(At(0, 0), (Bgr{0, 0, 0}));
}

TEST_F(ComposeTest, BackgroundAreaShowsTheImageOnlyInsideIt) {
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) test::SetPixel(BackgroundSurface, x, y, {uint8_t(x), uint8_t(y), 200});
  }
  BackgroundArea = BackgroundAreaT{2, 1, 3, 2};
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(2, 1), (Bgr{0, 0, 200}));  // the image's top-left corner
  EXPECT_EQ(At(4, 2), (Bgr{2, 1, 200}));
  EXPECT_EQ(At(5, 2), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(2, 3), (Bgr{0, 0, 0}));
  // A part of the area alone.
  test::FillBgr(NextImage, {9, 9, 9});
  const DirtyRectT r{3, 2, 3, 2};
  ComposeRect(&r);
  EXPECT_EQ(At(3, 2), (Bgr{1, 1, 200}));
  EXPECT_EQ(At(4, 3), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(5, 2), (Bgr{9, 9, 9}));  // outside the composed area
}

TEST_F(ComposeTest, ScreenFiltersAndWindowBack) {
  test::FillBgr(BackgroundSurface, {30, 60, 90});
  ScreenFilter.nega = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(0, 0), (Bgr{225, 195, 165}));
  // Inverted, then tinted: g = (225 + 195 + 165) / 3 = 195.
  ScreenFilter.monocro = 1;
  ScreenFilter.monocroBlue = 255;
  ScreenFilter.monocroGreen = 128;
  ScreenFilter.monocroRed = 0;
  ComposeRect(nullptr);
  EXPECT_EQ(At(0, 0), (Bgr{195, 97, 0}));
  // Tinted (g = 60), then inverted.
  ScreenFilter.nega = 2;
  ComposeRect(nullptr);
  EXPECT_EQ(At(0, 0), (Bgr{195, 225, 255}));
  // The filters touch the front sprites, unless windowback puts them after.
  ScreenFilter = ScreenFilterT{};
  ScreenFilter.nega = 1;
  Sprite(0, 1, 1, {10, 20, 30});
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{245, 235, 225}));
  windowBehindSprites = 1;
  ComposeRect(nullptr);
  EXPECT_EQ(At(1, 1), (Bgr{10, 20, 30}));
}

// A 320x240 scene of every kind of layer, compared with a stored picture.
TEST_F(ComposeTest, GoldenScene) {
  Screen(320, 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      test::SetPixel(BackgroundSurface, x, y, {uint8_t(x * 255 / 319), uint8_t(y * 255 / 239), 96});
    }
  }
  // A mask sprite: a disc fading out at its edge.
  Surface& m = SpriteTable.surface[10];
  test::Make24(m, 120, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      const int d2 = (x - 30) * (x - 30) + (y - 30) * (y - 30);
      const uint8_t mask = uint8_t(d2 >= 900 ? 255 : d2 * 255 / 900);
      test::SetPixel(m, x, y, {20, 200, 240});
      test::SetPixel(m, 60 + x, y, {mask, mask, mask});
    }
  }
  m.transMode = 1;
  SpriteTable.name[10] = "disc";
  SpriteTable.x[10] = 40;
  SpriteTable.y[10] = 30;
  SpriteTable.visible[10] = 1;
  // A keyed sprite with a magenta ground, half transparent, off the right edge.
  Surface& k = SpriteTable.surface[20];
  test::Make24(k, 80, 40, {255, 0, 255});
  for (int y = 8; y < 32; ++y) {
    for (int x = 8; x < 72; ++x) test::SetPixel(k, x, y, {0, 0, 200});
  }
  k.transMode = 0;
  k.alpha = 160;
  SpriteTable.name[20] = "keyed";
  SpriteTable.x[20] = 270;
  SpriteTable.y[20] = 150;
  SpriteTable.visible[20] = 1;
  // An opaque sprite behind the standing image.
  Sprite(700, 150, 100, {0, 128, 0}, 60, 60);
  // The centre standing image, a grey block on the baseline.
  test::Make24(StandingImages.surface[1], 50, 120, {180, 180, 180});
  StandingImages.surface[1].transMode = 3;
  StandingImages.surface[1].alpha = 200;
  StandingImages.name[1] = "man";
  StandingImages.x[1] = StandingImages.centreX[1] - 25;
  StandingImages.y[1] = StandingImages.baseline - 120;
  ComposeRect(nullptr);

  // Only the lower half again, with a tint over it.
  ScreenFilter.monocro = 1;
  ScreenFilter.monocroRed = 255;
  ScreenFilter.monocroGreen = 220;
  ScreenFilter.monocroBlue = 160;
  const DirtyRectT lower{0, 200, 319, 239};
  ComposeRect(&lower);

  BackBuffer.BltIntoSurface(0, 0, 320, 240, NextImage, 0, 0);
  test::ExpectScreenMatchesGolden(320, 240, "tests/unit/golden/graphics_compose_320x240.png");
}

}  // namespace
}  // namespace velm
