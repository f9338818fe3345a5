// The screen shakes, the flush-out and the tint in process on virtual time,
// with every present of the window recorded: the offsets of each step (the
// random ones replayed from the same seed), the black bands, the step times,
// the flush-out's arithmetic and its white end, golden pictures of a chosen
// step, and the row kernels against their plain formulas.
#include "graphics/screen_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "core/engine.h"
#include "core/variables.h"
#include "golden.h"
#include "graphics/alpha.h"
#include "graphics/graphics.h"
#include "graphics/screen_effect_kernels.h"
#include "graphics_test_util.h"
#include "platform/platform.h"
#include "test_backend.h"
#include "text/text_window.h"

namespace velm {
namespace {

using platform::WindowPicture;
using test::Bgr;
using test::PixelAt;

// A present paired with the virtual clock at the moment it arrived. A wait after a present shows
// up only in the next record, so an effect's first step stands at its start time.
struct Shown {
  uint32_t time;
  WindowPicture picture;
};

// Keeps the pictures by value, so the tests can look back at single steps after the effect has
// returned.
class PresentRecorder : public test::TestBackend {
 public:
  std::vector<Shown> shown;
  void Present(platform::WindowHandle, const WindowPicture& p) override { shown.push_back({clock, p}); }
};

// Answers 0 to whatever it is sent and draws nothing, so the window procedure adds no picture of
// its own to those being counted.
platform::LResult NoPaint(platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) { return 0; }

// A pattern in which every pixel tells where it came from.
Bgr Pattern(int32_t x, int32_t y) { return {uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 3)}; }
// Packs blue, green, red bytes into 0xRRGGBB: {10, 100, 250} gives 0xFA640A. The top byte stays 0,
// which is why picture pixels are masked with 0xFFFFFF before they are compared.
uint32_t Rgb(Bgr c) { return uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]; }

class ScreenEffectsTest : public ::testing::Test {
 protected:
  // The backend and the engine pointer are put in place before Screen() creates the window and
  // stores its handle in engine_.
  ScreenEffectsTest() {
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::SetBackend(&backend_);
    enginePtr = &engine_;
    textWindowShown = 0;
    Screen(64, 48);
  }
  // Both global pointers lead to members of this fixture, so they are cleared before those members
  // are destroyed. The windows go while the backend is still set.
  ~ScreenEffectsTest() override {
    enginePtr = nullptr;
    ScreenSize = ScreenSizeT{};
    textWindowShown = 0;
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::SetBackend(nullptr);
  }

  // Can be called again inside a test to change the size: the former window is dropped and
  // everything is built anew. ScreenSize comes first because CreateScreenSurfaces takes no size of
  // its own. The pattern is unique for each pixel only while both coordinates stay below 256, so
  // the 320 x 240 tests paint their own picture.
  void Screen(int32_t w, int32_t h) {
    platform::ResetWindows();
    ScreenSize = ScreenSizeT{w, h};
    CreateScreenSurfaces();
    platform::WindowDesc desc;
    desc.proc = NoPaint;
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, w, h}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) test::SetPixel(BackBuffer, x, y, Pattern(x, y));
    }
    // Presents made while the window was being set up must not count as steps of an effect.
    backend_.shown.clear();
  }

  // The picture of a present shows BackBuffer moved by (dx, dy), black
  // where it is uncovered.
  void ExpectShifted(const WindowPicture& p, int32_t dx, int32_t dy) {
    // Wrong pixels are counted and reported once, so a bad shift gives one message with its offset
    // instead of thousands.
    int wrong = 0;
    for (int32_t y = 0; y < p.height; ++y) {
      for (int32_t x = 0; x < p.width; ++x) {
        // Looks back from the picture to its source: with dx = 4, column 4 shows source column 0,
        // while columns 0 to 3 would need -4 to -1 and must be black.
        const int32_t sx = x - dx, sy = y - dy;
        const bool covered = sx >= 0 && sx < p.width && sy >= 0 && sy < p.height;
        const uint32_t want = covered ? Rgb(Pattern(sx, sy)) : 0;
        wrong += (p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF) != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "offset " << dx << ", " << dy;
  }

  PresentRecorder backend_;
  Engine engine_;
};

// ---- quake -------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, QuakeStepsEvery100MsAtOffsetsOfTheSeededGenerator) {
  // The expected offsets are drawn first from the same seed, x before y for each step. An
  // amplitude of 2 times a factor of -3 to 3 gives even offsets from -6 to 6. Another order or
  // number of draws in Quake would break the replay.
  SeedRandom(4109);
  std::vector<std::array<int32_t, 2>> offsets;
  for (int k = 0; k < 3; ++k) {
    const int32_t dx = 2 * (NextRandom() % 7 - 3);
    const int32_t dy = 2 * (NextRandom() % 7 - 3);
    offsets.push_back({dx, dy});
  }
  SeedRandom(4109);
  const uint32_t start = backend_.clock;
  Quake(2, 399);  // three steps: the rest of a step is dropped
  // 399 / 100 = 3 shaken steps, and one more present that puts the screen back at rest.
  ASSERT_EQ(backend_.shown.size(), 4u);
  EXPECT_EQ(backend_.clock - start, 300u);
  for (size_t k = 0; k < 3; ++k) {
    // The first step is shown before any waiting, so step k stands at 100 * k and the third wait
    // ends at 300.
    EXPECT_EQ(backend_.shown[k].time - start, 100 * k);
    ExpectShifted(backend_.shown[k].picture, offsets[k][0], offsets[k][1]);
  }
  ExpectShifted(backend_.shown[3].picture, 0, 0);
}

TEST_F(ScreenEffectsTest, ShortQuakesAndEmptyRoundsOnlyShowTheScreenAtRest) {
  // The unary plus turns the lambdas into plain function pointers, which gives the list one
  // element type. 99 ms is less than one step, and zero or negative amplitudes give no rounds.
  // INT32_MIN is included because it has no positive counterpart in 32 bits.
  for (auto shake : {+[] { Quake(5, 99); }, +[] { QuakeX(0, 1000); }, +[] { QuakeX(-3, 1000); },
                     +[] { QuakeY(0, 1000); }, +[] { QuakeY(INT32_MIN, 1000); }}) {
    backend_.shown.clear();
    const uint32_t start = backend_.clock;
    shake();
    ASSERT_EQ(backend_.shown.size(), 1u);
    EXPECT_EQ(backend_.clock, start);
    ExpectShifted(backend_.shown[0].picture, 0, 0);
  }
}

// The picture's offset, found from where column (row) 48 of BackBuffer went.
int32_t OffsetOf(const WindowPicture& p, bool horizontal) {
  for (int32_t k = 0; k < (horizontal ? p.width : p.height); ++k) {
    const uint32_t v = p.pixels[horizontal ? size_t(20) * size_t(p.width) + size_t(k) : size_t(k) * size_t(p.width) + 20];
    if (v == Rgb(horizontal ? Pattern(48, 20) : Pattern(20, 48))) return k - 48;
  }
  // Larger than any offset the tests expect, so a colour that was not found fails the comparison.
  return 1000;
}

TEST_F(ScreenEffectsTest, QuakeXAndQuakeYRunShrinkingRoundsOfSixteenSteps) {
  // The largest offset and the unit of the smaller ones, in pixels for the last round. The strides
  // are a thirty-second of the screen along the axis, 128 / 32 = 4 and 96 / 32 = 3, and the peaks
  // are four strides.
  struct Case {
    bool horizontal;
    int32_t peak, stride;
  };
  Screen(128, 96);
  for (const Case c : {Case{true, 16, 4}, Case{false, 12, 3}}) {
    SCOPED_TRACE(c.horizontal ? "quakex" : "quakey");
    backend_.shown.clear();
    const uint32_t start = backend_.clock;
    if (c.horizontal) QuakeX(2, 640);
    else QuakeY(2, 640);
    // Two rounds of 16 steps and the final picture at rest. 640 ms over 32 steps makes 20 ms a
    // step.
    ASSERT_EQ(backend_.shown.size(), 33u);
    EXPECT_EQ(backend_.clock - start, 640u);
    const int32_t multiples[16] = {0, 1, 2, 3, 0, 3, 2, 1, 0, -1, -2, -3, 0, -3, -2, -1};
    // r counts the rounds down and scales the offsets, while k runs on through both rounds as the
    // index of the present.
    for (int32_t r = 2, k = 0; r >= 1; --r) {
      for (int32_t step = 0; step < 16; ++step, ++k) {
        // Steps 4 and 12 take the peak, so their zeros in the table are not used. With stride 4
        // and r = 2, step 1 is 1 * 4 * 2 = 8, step 4 is 16 * 2 = 32 and step 12 is -32; the second
        // round halves them.
        const int32_t want = step == 4 ? c.peak * r : step == 12 ? -c.peak * r : multiples[step] * c.stride * r;
        const Shown& s = backend_.shown[size_t(k)];
        EXPECT_EQ(s.time - start, 20u * uint32_t(k));
        if (c.horizontal) ExpectShifted(s.picture, want, 0);
        else ExpectShifted(s.picture, 0, want);
        EXPECT_EQ(OffsetOf(s.picture, c.horizontal), want) << "step " << k;
      }
    }
    ExpectShifted(backend_.shown.back().picture, 0, 0);
  }
}

TEST_F(ScreenEffectsTest, HugeAmplitudesBlackTheWholePicture) {
  SeedRandom(7);
  // One step with factors of -3 to 3. A product wrapped to 32 bits would turn 2 * INT32_MAX into
  // -2 and leave nearly the whole picture in view, so the black picture also checks the
  // arithmetic.
  Quake(INT32_MAX, 100);
  ASSERT_EQ(backend_.shown.size(), 2u);
  // Unless the generator gave 0 on both axes, nothing of the picture shows.
  const WindowPicture& p = backend_.shown[0].picture;
  SeedRandom(7);
  // A remainder of 3 means no movement on that axis. If the first draw differs, the second is
  // skipped, which does no harm as the answer is already false.
  const bool still = NextRandom() % 7 == 3 && NextRandom() % 7 == 3;
  if (!still) {
    for (uint32_t v : p.pixels) ASSERT_EQ(v & 0xFFFFFF, 0u);
  }
}

TEST_F(ScreenEffectsTest, GoldenQuakeStep) {
  Screen(320, 240);
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      test::SetPixel(BackBuffer, x, y, Bgr{uint8_t(x % 40 < 20 ? 200 : 40), uint8_t(y), uint8_t(255 - y)});
    }
  }
  // The fixed seed makes the offsets, and so the stored picture, repeatable. 500 ms gives five
  // steps and the rest; index 2 is the third step.
  SeedRandom(20);
  Quake(6, 500);
  ASSERT_EQ(backend_.shown.size(), 6u);
  test::ExpectMatchesGolden(backend_.shown[2].picture, "tests/unit/golden/quake_step2_320x240.png");
}

// ---- flush-out -----------------------------------------------------------------

TEST_F(ScreenEffectsTest, FlushOutBrightensIntoNextImageIn28StepsAndEndsWhite) {
  const Bgr back{10, 100, 250}, next{40, 0, 200};
  test::FillBgr(BackBuffer, back);
  test::FillBgr(NextImage, next);
  // A colour and a name of its own, so that the end of the test can tell that this surface was
  // whitened and its name cleared too.
  test::FillBgr(BackgroundSurface, Bgr{1, 2, 3});
  BackgroundSurface.name = "bg.bmp";
  const uint32_t start = backend_.clock;
  FlushOutEffect(270);
  // Steps i = 4 to 31 make 28 presents, and the plain white picture is the last.
  ASSERT_EQ(backend_.shown.size(), 29u);
  EXPECT_EQ(backend_.clock - start, 280u);  // 28 steps of 270 / 27 ms
  // Over one colour the zoom changes nothing: each step is the brightened
  // colour at alpha 64 over what NextImage held.
  Bgr want = next;
  // want carries over from step to step because each blend goes into what NextImage already holds.
  // At i = 4 blue is 10 + 32 = 42, while red, 250 + 32, is held at 255. The weights 64 and 191 add
  // up to 255.
  for (int32_t i = 4; i <= 31; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int bright = std::min(255, back[size_t(k)] + 8 * i);
      want[size_t(k)] = uint8_t(AlphaTable[size_t(bright)][64] + AlphaTable[want[size_t(k)]][191]);
    }
    const WindowPicture& p = backend_.shown[size_t(i - 4)].picture;
    EXPECT_EQ(backend_.shown[size_t(i - 4)].time - start, 10u * uint32_t(i - 4));
    EXPECT_EQ(p.pixels[0] & 0xFFFFFF, Rgb(want)) << "step " << i;
    EXPECT_EQ(p.pixels.back() & 0xFFFFFF, Rgb(want)) << "step " << i;
  }
  for (const Surface* s : {&BackBuffer, &NextImage, &BackgroundSurface}) {
    EXPECT_EQ(PixelAt(*s, 0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(PixelAt(*s, 63, 47), (Bgr{255, 255, 255}));
    EXPECT_TRUE(s->name.empty());
  }
  for (uint32_t v : backend_.shown.back().picture.pixels) ASSERT_EQ(v & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ScreenEffectsTest, FlushOutZoomsIntoTheMiddle) {
  // With NextImage black, its share of the first blend is nothing, and the pixel is the brightened
  // source at alpha 64 alone.
  test::FillBgr(NextImage, Bgr{0, 0, 0});
  FlushOutEffect(0);
  // Step i = 4 shows the middle 48 x 36 (from (8, 6)) over 64 x 48: the
  // first column is source column 8, the last 8 + 63 * 48 / 64 = 55.
  const WindowPicture& p = backend_.shown[0].picture;
  // The 32 is the brightening of step 4, 8 * 4. Source positions round down: column 1 gives 8 + 48
  // / 64 = 8, column 2 gives 8 + 96 / 64 = 9, and row 47 gives 6 + 47 * 36 / 48 = 41.
  auto expect = [&](int32_t x, int32_t y, int32_t sx, int32_t sy) {
    const Bgr s = Pattern(sx, sy);
    Bgr c;
    for (int k = 0; k < 3; ++k) c[size_t(k)] = AlphaTable[size_t(std::min(255, s[size_t(k)] + 32))][64];
    EXPECT_EQ(p.pixels[size_t(y) * 64 + size_t(x)] & 0xFFFFFF, Rgb(c)) << x << "," << y;
  };
  expect(0, 0, 8, 6);
  expect(63, 47, 55, 41);
  expect(1, 1, 8, 6);
  expect(2, 2, 9, 7);
}

TEST_F(ScreenEffectsTest, GoldenFlushOutStep) {
  Screen(320, 240);
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      test::SetPixel(BackBuffer, x, y, Bgr{uint8_t((x / 16 + y / 16) % 2 ? 180 : 30), uint8_t(x * 3 / 4), 90});
    }
  }
  test::FillBgr(NextImage, Bgr{0, 0, 64});
  // 540 / 27 = 20 ms a step. Index 6 is step i = 10, late enough for several blends to have piled
  // up in NextImage.
  FlushOutEffect(540);
  ASSERT_EQ(backend_.shown.size(), 29u);
  test::ExpectMatchesGolden(backend_.shown[6].picture, "tests/unit/golden/flushout_step6_320x240.png");
}

// ---- tint ------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, TintRectDarkensByTheMenuColourInsideTheSurfaceOnly) {
  struct Case {
    uint32_t colour;
    Bgr inside;
  };
  const Bgr c{200, 100, 50};
  // The colour is 0xRRGGBB and the pixels are blue first, so 0x40 scales the 200 and 0x80 the 50,
  // while 0xFF leaves the 100 alone. White changes nothing and black leaves black.
  for (const Case k : {Case{0xFFFFFF, c}, Case{0x000000, Bgr{0, 0, 0}},
                       Case{0x80FF40, Bgr{AlphaTable[0x40][200], 100, AlphaTable[0x80][50]}}}) {
    test::FillBgr(NextImage, c);
    textWindowShown = 0;
    // Reaches past the left, right and bottom edges. The width is cut to 64 columns counted from
    // -10, so the last tinted column is -10 + 63 = 53; the rows end with the surface at 47.
    TintRect(-10, 40, 70, 1000, NextImage, k.colour);
    EXPECT_EQ(textWindowShown, 1);
    EXPECT_EQ(PixelAt(NextImage, 0, 40), k.inside);
    // At most a screen's width from the left edge, off-screen columns counted.
    EXPECT_EQ(PixelAt(NextImage, 53, 47), k.inside);
    EXPECT_EQ(PixelAt(NextImage, 54, 47), c);
    EXPECT_EQ(PixelAt(NextImage, 0, 39), c);
  }
  textWindowShown = 0;
  test::FillBgr(NextImage, c);
  // The right edge lies left of the left one. Such a rectangle must change neither the pixels nor
  // textWindowShown.
  TintRect(10, 10, 9, 20, NextImage, 0);
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(PixelAt(NextImage, 10, 10), c);
  Surface none;
  TintRect(0, 0, 10, 10, none, 0);  // no picture: nothing to tint
}

// ---- row kernels -----------------------------------------------------------------

// Short rows take the plain loop, longer ones the vector loop and its tail.
TEST(ScreenKernels, MonochromeRowMatchesTheAlphaTableAtEveryLength) {
  std::mt19937 rng(4109);
  for (const std::array<int32_t, 3> rgb : {std::array<int32_t, 3>{255, 255, 255}, {0, 0, 0}, {255, 128, 1}, {17, 254, 99}}) {
    for (int32_t n = 0; n <= 41; ++n) {
      // The five bytes past the last pixel are compared as well, so a vector loop that writes
      // beyond the row is caught.
      std::vector<uint8_t> row(3 * size_t(n) + 5);
      for (uint8_t& b : row) b = uint8_t(rng());
      if (n > 0) row[0] = row[1] = row[2] = 255;  // the largest sum
      std::vector<uint8_t> want = row;
      for (int32_t x = 0; x < n; ++x) {
        uint8_t* p = want.data() + 3 * x;
        // The grey is the average rounded down, and the colour picks the table row. Pixels are
        // blue first while the kernel takes red, green, blue, hence rgb[2] for byte 0.
        const int g = (p[0] + p[1] + p[2]) / 3;
        p[0] = AlphaTable[size_t(rgb[2])][size_t(g)];
        p[1] = AlphaTable[size_t(rgb[1])][size_t(g)];
        p[2] = AlphaTable[size_t(rgb[0])][size_t(g)];
      }
      effect::MonochromeRow(row.data(), n, rgb[0], rgb[1], rgb[2]);
      ASSERT_EQ(row, want) << "length " << n;
    }
  }
}

TEST(ScreenKernels, StretchBrightenRowMatchesItsFormula) {
  std::mt19937 rng(27);
  for (int32_t n = 0; n <= 41; ++n) {
    // The amounts 32 and 248 are those of the flush-out's first and last steps, 8 * 4 and 8 * 31;
    // 0 leaves plain copying.
    for (int32_t add : {0, 32, 248}) {
      // The source ends where the last offset's pixel ends.
      std::vector<uint8_t> src(3 * 20);
      for (uint8_t& b : src) b = uint8_t(rng());
      std::vector<int32_t> offsets(static_cast<size_t>(n));
      // Offsets are in bytes, three to a pixel: for n = 5 the source pixels are 0, 4, 8, 12 and
      // 16.
      for (int32_t x = 0; x < n; ++x) offsets[size_t(x)] = 3 * (x * 20 / std::max(n, 1));
      // Makes the last read start at byte 57 of 60. A kernel that loads four bytes at a time would
      // run over the end there, which is why it is also given the source's size.
      if (n > 0) offsets.back() = 3 * 19;
      // Four guard bytes of 0xEE after the row must come through unchanged.
      std::vector<uint8_t> dst(3 * size_t(n) + 4, 0xEE), want = dst;
      for (int32_t x = 0; x < n; ++x) {
        for (int k = 0; k < 3; ++k) want[3 * size_t(x) + k] = uint8_t(std::min(255, src[size_t(offsets[size_t(x)] + k)] + add));
      }
      effect::StretchBrightenRow(dst.data(), src.data(), src.size(), offsets.data(), n, add);
      ASSERT_EQ(dst, want) << "length " << n << " add " << add;
    }
  }
}

}  // namespace
}  // namespace velm
