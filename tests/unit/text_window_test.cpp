// The text window's composition: the background (colour or image), the
// blend of the text layers with both shadow styles, and the line and page
// operations.
#include "text/text_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics_test_util.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/text_log.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

// Checks the composition of the text window pixel by pixel on a 64x48 screen. Tests write colour
// and coverage straight into the text layers with Text, run the real drawing calls on NextImage or
// BackBuffer, and compare with values that Blend and Dark work out from the same AlphaTable.
// Settings, cursor, log and layers are globals, so the fixture resets them around a test, and a
// test that changes others puts them back itself.
constexpr int32_t kW = 64, kH = 48;

// scope_ is a member, so the test backend is in place before the constructor body makes the
// surfaces and stays until the destructor body is done. ScreenSize is set first because the
// surface calls take no size of their own.
class TextWindowTest : public ::testing::Test {
 protected:
  TextWindowTest() {
    ScreenSize = ScreenSizeT{kW, kH};
    CreateScreenSurfaces();
    CreateTextColorLayer();
    ShadowOffset = ShadowOffsetT{};
    TextResetState();
  }
  ~TextWindowTest() override {
    ShadowOffset = ShadowOffsetT{};
    ScreenSize = ScreenSizeT{};
    TextResetState();
    lookbackEnabled = 0;
    ConstructTextLog();
    TextColorLayer.ResetSurface();
    TextCoverage.clear();
    textLayerWidth = textLayerHeight = 0;
  }

  // Text of colour c and coverage `cov` at one pixel of the layers.
  static void Text(int32_t x, int32_t y, uint8_t cov, Bgr c) {
    *TextCoverageAt(x, y) = cov;
    // The colour layer holds colours already scaled by their coverage. The position must lie on
    // the screen, as the pointer from TextCoverageAt is used unchecked.
    test::SetPixel(TextColorLayer, x, y, Bgr{AlphaTable[c[0]][cov], AlphaTable[c[1]][cov], AlphaTable[c[2]][cov]});
  }
  static uint8_t Blend(uint8_t s, uint8_t c, uint8_t cov) {
    // The cap keeps the cast to a byte from wrapping if the two parts add up to more than 255.
    return uint8_t(std::min(255, AlphaTable[s][255 - cov] + AlphaTable[c][cov]));
  }
  static uint8_t Dark(uint8_t s, uint8_t cov) { return AlphaTable[s][255 - cov]; }

  test::BackendScope scope_;
};

TEST_F(TextWindowTest, CoverageRowsAreStoredBottomUp) {
  *TextCoverageAt(3, 0) = 7;
  // The top row is the last in memory: (3, 0) is at 47 * 64 + 3 = 3011.
  EXPECT_EQ(TextCoverage[size_t(kH - 1) * kW + 3], 7);
  EXPECT_EQ(TextCoverageAt(kW, 0), nullptr);
  EXPECT_EQ(TextCoverageAt(0, -1), nullptr);
}

// The three blends on one row: plain, the edge shadow that darkens the
// right-hand neighbour before its own blend, and the offset shadow drawn
// first.
TEST_F(TextWindowTest, TheBlendTableWithEachShadowStyle) {
  const Bgr bg{200, 100, 50}, c{10, 250, 128};
  struct Case {
    const char* name;
    int32_t shadow;
    ShadowOffsetT offset;
  };
  for (const Case& k : {Case{"plain", 0, {}}, Case{"edge", 1, {}}, Case{"offset", 1, {1, 1, 1}}}) {
    SCOPED_TRACE(k.name);
    test::FillBgr(NextImage, bg);
    ClearTextLayers();
    Text(10, 10, 255, c);
    Text(11, 10, 100, c);
    TextWindowSettings.shadow = k.shadow;
    ShadowOffset = k.offset;
    BlendTextLayers(0, 0, kW - 1, kH - 1, NextImage);
    Bgr first, second, right, below{bg};
    for (int i = 0; i < 3; ++i) {
      first[i] = Blend(bg[i], c[i], 255);
      if (k.shadow && !k.offset.set) {
        // The full coverage at (10, 10) darkens (11, 10) before the text there is blended, and the
        // coverage of 100 at (11, 10) darkens (12, 10), which has no text: about 155/255 of the
        // background stays.
        second[i] = Blend(Dark(bg[i], 255), c[i], 100);
        right[i] = Dark(bg[i], 100);
      } else if (k.offset.set) {
        // (11, 11) takes the shadow of (10, 10), (12, 11) that of (11, 10).
        second[i] = Blend(bg[i], c[i], 100);
        right[i] = bg[i];
        below[i] = Dark(bg[i], 255);
      } else {
        second[i] = Blend(bg[i], c[i], 100);
        right[i] = bg[i];
      }
    }
    EXPECT_EQ(PixelAt(NextImage, 10, 10), first);
    EXPECT_EQ(PixelAt(NextImage, 11, 10), second);
    EXPECT_EQ(PixelAt(NextImage, 12, 10), right);
    EXPECT_EQ(PixelAt(NextImage, 11, 11), below);
    EXPECT_EQ(PixelAt(NextImage, 9, 10), bg) << "nothing left of the text";
  }
}

TEST_F(TextWindowTest, ShadowsAtTheScreenEdgeStayOnTheScreen) {
  test::FillBgr(NextImage, Bgr{100, 100, 100});
  Text(kW - 1, kH - 1, 255, Bgr{255, 255, 255});
  Text(0, 0, 255, Bgr{255, 255, 255});
  TextWindowSettings.shadow = 1;
  // Three blends run on the same picture without a refill. The edge shadow of (63, 47) would fall
  // on column 64, the offset 5 moves it to (68, 52), and the offset -5 moves that of (0, 0) to
  // (-5, -5), all outside the surface.
  BlendTextLayers(0, 0, kW - 1, kH - 1, NextImage);
  ShadowOffset = ShadowOffsetT{5, 5, 1};
  BlendTextLayers(0, 0, kW - 1, kH - 1, NextImage);
  ShadowOffset = ShadowOffsetT{-5, -5, 1};
  BlendTextLayers(0, 0, kW - 1, kH - 1, NextImage);
  EXPECT_EQ(PixelAt(NextImage, kW - 1, kH - 1), (Bgr{255, 255, 255}));
  EXPECT_EQ(PixelAt(NextImage, 5, 5), (Bgr{0, 0, 0})) << "the shadow of (0, 0)";
}

TEST_F(TextWindowTest, TheWindowColourTintsWhatLiesUnder) {
  struct Case {
    int32_t colour;
    Bgr want;
  };
  // The colour is 0xRRGGBB while Bgr lists blue first, so 0xFF0000 keeps just the last value.
  // 0x999999 is 153 of 255, or 0.6: 200 becomes 120.
  for (const Case& c : {Case{0xFFFFFF, {200, 100, 50}}, Case{0x808080, {100, 50, 25}}, Case{0xFF0000, {0, 0, 50}},
                        Case{0x999999, {120, 60, 30}}}) {
    SCOPED_TRACE(c.colour);
    test::FillBgr(NextImage, Bgr{200, 100, 50});
    TextWindowSettings.windowColor = c.colour;
    textWindowShown = 0;
    // The negative corner is clipped to the screen and the far corner is inclusive: column 10 is
    // tinted, column 11 is not.
    DrawWindowBackground(-5, -5, 10, 10, NextImage);
    EXPECT_EQ(textWindowShown, 1);
    EXPECT_EQ(PixelAt(NextImage, 0, 0), c.want);
    EXPECT_EQ(PixelAt(NextImage, 10, 10), c.want);
    EXPECT_EQ(PixelAt(NextImage, 11, 10), (Bgr{200, 100, 50}));
  }
  // An area wholly off the screen draws nothing and shows nothing.
  textWindowShown = 0;
  DrawWindowBackground(kW, 0, kW + 10, 5, NextImage);
  EXPECT_EQ(textWindowShown, 0);
}

TEST_F(TextWindowTest, AnImageWindowRedrawsOnlyWhatCompositionRedraws) {
  // With -1 the background comes from windowSurface instead of a colour. The image spans (5, 5) to
  // (24, 14), so both neighbours probed below lie under it and stay as they were because of the
  // area alone.
  TextWindowSettings.windowColor = -1;
  windowSurface.CreateSurface(20, 10, 24);
  test::FillBgr(windowSurface, Bgr{1, 2, 3});
  windowSurface.alpha = 128;
  TextWindowSettings.windowLeft = 5;
  TextWindowSettings.windowTop = 5;
  test::FillBgr(NextImage, Bgr{101, 102, 103});
  DrawWindowBackground(5, 5, 9, 9, NextImage);
  EXPECT_NE(PixelAt(NextImage, 9, 9), (Bgr{101, 102, 103}));
  EXPECT_EQ(PixelAt(NextImage, 10, 9), (Bgr{101, 102, 103})) << "nothing right of the area";
  EXPECT_EQ(PixelAt(NextImage, 9, 10), (Bgr{101, 102, 103})) << "nothing below the area";
}

// Composing a part of the window again and again gives the same picture as
// composing it once, also where the area cuts through text and shadows.
TEST_F(TextWindowTest, RepeatedPartialCompositionsDoNotDarken) {
  struct Case {
    const char* name;
    ShadowOffsetT offset;
  };
  for (const Case& c : {Case{"edge shadow", {}}, Case{"offset shadow", {2, 2, 1}}, Case{"up and left", {-2, -1, 1}}}) {
    SCOPED_TRACE(c.name);
    ClearTextLayers();
    for (int32_t y = 10; y < 20; ++y) {
      // The coverage runs from 110 at x = 10 to 243 at x = 29, so a shadow taken from the wrong
      // neighbour gives a different value.
      for (int32_t x = 10; x < 30; ++x) Text(x, y, uint8_t(40 + 7 * x), Bgr{250, 240, 230});
    }
    ShadowOffset = c.offset;
    TextWindowSettings.shadow = 1;
    TextWindowSettings.windowColor = 0xC0C0C0;
    test::FillBgr(BackgroundSurface, Bgr{90, 160, 220});
    textWindowDrawn = 1;
    ComposeRect(nullptr);
    Surface whole;
    whole.CreateSurface(kW, kH, 24);
    whole.BltIntoSurface(0, 0, kW, kH, NextImage, 0, 0);
    // Areas whose edges fall inside the text.
    const DirtyRectT areas[] = {{15, 12, 20, 16}, {0, 0, 14, 13}, {25, 5, 40, 30}};
    for (int round = 0; round < 3; ++round) {
      // A pixel on an area's edge can owe its shadow to text outside the area: with the offset (2,
      // 2), (15, 12) takes that of (13, 10). Blending over the old result instead of a restored
      // background would darken it each round.
      for (const DirtyRectT& a : areas) ComposeRect(&a);
    }
    size_t differing = 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) differing += PixelAt(NextImage, x, y) != PixelAt(whole, x, y);
    }
    EXPECT_EQ(differing, 0u);
    textWindowDrawn = 0;
  }
}

TEST_F(TextWindowTest, ComposingTheWindowRectangle) {
  TextWindowSettings.windowColor = 0x808080;
  TextWindowSettings.windowLeft = 10;
  TextWindowSettings.windowTop = 10;
  TextWindowSettings.windowRight = 30;
  TextWindowSettings.windowBottom = 20;
  Text(15, 15, 255, Bgr{0, 0, 255});
  TextWindowSettings.shadow = 0;
  const Bgr bg{200, 200, 200}, tinted{100, 100, 100}, red{0, 0, 255};
  struct Case {
    const char* name;
    std::function<void()> setup;
    const DirtyRectT* area;
    Bgr inside, text, outside;
  };
  // Column 12 is the last one composed: the probe at x = 11 is tinted, the one at 15 gets neither
  // tint nor text.
  const DirtyRectT left{0, 0, 12, kH - 1};
  const Case cases[] = {
      {"whole", [] {}, nullptr, tinted, red, bg},
      {"an area cuts it", [] {}, &left, tinted, bg, bg},
      {"textmode off", [] { textMode = 0; }, nullptr, bg, bg, bg},
      {"texthide keeps the background", [] { textHidden = 1; }, nullptr, tinted, tinted, bg},
      {"the backlog keeps the background", [] { lookbackActive = 1; }, nullptr, tinted, tinted, bg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FillBgr(NextImage, bg);
    textMode = 1;
    textHidden = lookbackActive = 0;
    c.setup();
    ComposeTextWindowRect(c.area);
    EXPECT_EQ(PixelAt(NextImage, 11, 11), c.inside);
    EXPECT_EQ(PixelAt(NextImage, 15, 15), c.text);
    EXPECT_EQ(PixelAt(NextImage, 31, 15), c.outside);
  }
  textMode = 1;
  textHidden = lookbackActive = 0;
  // drawtext: the same onto BackBuffer.
  test::FillBgr(BackBuffer, bg);
  ComposeTextWindow();
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), red);
  EXPECT_EQ(PixelAt(BackBuffer, 11, 11), tinted);
}

TEST_F(TextWindowTest, LineBreaksAndIndents) {
  lookbackEnabled = 1;
  ClearLog();
  TextWindowSettings.lines = 2;
  TextNewLine();
  EXPECT_EQ(TextCursor.line, 1);
  EXPECT_EQ(TextLog.pageText, "\n");
  indentCount = 2;
  TextIndent();
  EXPECT_EQ(TextCursor.column, 2);
  EXPECT_EQ(TextLog.pageText, "\n\n" + test::Sjis("　　"));
  indentCount = 1 << 30;
  TextIndent();
  // Six bytes are there already; one more line end and 2496 two-byte spaces make 4999.
  EXPECT_EQ(TextLog.pageText.size(), TextLogT::kPageLimit) << "a huge indent fills the page and stops";
  test::RecordedBox box = test::ExpectFatal(scope_, [] { TextNewLineNoLog(); });
  EXPECT_EQ(test::Message(box), "文字が枠をはみ出してしまいました。");
  // Vertical: the columns are counted against charsPerLine.
  TextCursor = TextCursorT{};
  verticalText = 1;
  TextWindowSettings.charsPerLine = 3;
  TextNewLineNoLog();
  TextNewLineNoLog();
  EXPECT_EQ(TextCursor.line, 2);
  verticalText = 0;
}

TEST_F(TextWindowTest, ANewPageEmptiesTheLayersAndTheButtons) {
  Text(3, 3, 200, Bgr{9, 9, 9});
  TextButtonTable.count = 3;
  textButtonStart = 4;
  skipToPageEnd = 1;
  TextCursor = TextCursorT{5, 2};
  ClearTextPage();
  EXPECT_EQ(*TextCoverageAt(3, 3), 0);
  EXPECT_EQ(PixelAt(TextColorLayer, 3, 3), (Bgr{0, 0, 0}));
  EXPECT_EQ(TextButtonTable.count, 0);
  // The numbering of the next buttons starts over from textButtonStart, here 4, not from 1.
  EXPECT_EQ(nextTextButton, 4);
  EXPECT_EQ(skipToPageEnd, 0);
  EXPECT_EQ(TextCursor.column, 0);
  EXPECT_EQ(TextCursor.line, 0);
  // The destructor does not assign these two itself, so the test puts back the values that
  // ResetTextWorld uses as well.
  textButtonStart = 1;
  nextTextButton = kTextButtonUnset;
}

// A script may give the window's right and bottom edges as far as it likes;
// the new page's refresh reaches two pixels beyond them without overflow.
TEST_F(TextWindowTest, ANewPageOfAWindowReachingTheLimits) {
  textWindowShown = 1;
  TextWindowSettings.windowRight = INT32_MAX;
  TextWindowSettings.windowBottom = INT32_MAX - 1;
  ClearTextPage();
  EXPECT_EQ(textWindowShown, 1);
  EXPECT_EQ(textWindowDrawn, 1);
}

TEST_F(TextWindowTest, HidingNeedsTheEraseFlag) {
  textWindowShown = textWindowDrawn = 1;
  eraseTextWindow = 0;
  HideTextWindow();
  EXPECT_EQ(textWindowShown, 1);
  eraseTextWindow = 1;
  HideTextWindow();
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(textWindowDrawn, 0);
}

}  // namespace
}  // namespace velm
