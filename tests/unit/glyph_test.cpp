// Glyph drawing and ruby on a synthetic glyph source: every canvas pixel a
// test sets is known, so coverage, blends and layers are checked exactly.
#include "text/glyph.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "core/engine.h"
#include "graphics/alpha.h"
#include "graphics/surface.h"
#include "text/text_window.h"

namespace velm {
namespace {

using platform::Rect;
using Bgr = std::array<uint8_t, 3>;
using Shape = std::function<std::vector<Rect>(uint32_t codePoint, int32_t w, int32_t h)>;

constexpr Bgr kGround = {200, 100, 50};

Bgr At(const Surface& s, int32_t x, int32_t y) {
  const uint8_t* p = s.dib.Row(y) + 3 * size_t(x);
  return {p[0], p[1], p[2]};
}
void Fill(Surface& s, Bgr c) {
  for (int32_t y = 0; y < s.dib.height; ++y) {
    for (int32_t x = 0; x < s.dib.width; ++x) {
      uint8_t* p = s.dib.Row(y) + 3 * size_t(x);
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  }
}
uint8_t Cov(int32_t x, int32_t y) { return *TextCoverageAt(x, y); }

// ground * (255 - cov) + colour * cov, channel by channel (B, G, R).
Bgr Blend(Bgr ground, Bgr colour, uint8_t cov) {
  Bgr out;
  for (int c = 0; c < 3; ++c) {
    out[size_t(c)] = uint8_t(std::min(255, AlphaTable[ground[size_t(c)]][255 - cov] + AlphaTable[colour[size_t(c)]][cov]));
  }
  return out;
}
Bgr Dark(Bgr n, uint8_t cov) {
  return {AlphaTable[n[0]][255 - cov], AlphaTable[n[1]][255 - cov], AlphaTable[n[2]][255 - cov]};
}

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScreen_ = ScreenSize;
    savedFace_ = textFontFace;
    SetScreen(64, 48);
    TextWindowSettings = TextWindowSettingsT{};
    TextWindowSettings.fontWidth = TextWindowSettings.fontHeight = 4;
    TextWindowSettings.bold = 0;
    TextWindowSettings.shadow = 0;
    ShadowOffset = ShadowOffsetT{};
    RubySettings = RubySettingsT{};
    rubyBaseCentre = 0;
    verticalText = 0;
    textFontFace.clear();
    UseShape(platform::FullCellGlyph);
  }
  void TearDown() override {
    if (glyphCanvasFont) platform::DeleteFont(glyphCanvasFont);
    glyphCanvasFont = 0;
    platform::SetSyntheticGlyphSource({});
    ClearGlyphCoverageCache();
    ScreenSize = savedScreen_;
    textFontFace = savedFace_;
    verticalText = 0;
    ShadowOffset = ShadowOffsetT{};
    TextWindowSettings = TextWindowSettingsT{};
  }

  void SetScreen(int32_t w, int32_t h) {
    ScreenSize = {w, h};
    BackBuffer.CreateSurface(w, h, 24);
    Fill(BackBuffer, kGround);
    MakeTextLayers();
  }
  void UseShape(Shape shape) {
    platform::SetSyntheticGlyphSource(std::move(shape));
    ClearGlyphCoverageCache();
  }
  // The line's font, then one cell.
  void DrawCell(const char* cell, int32_t x, int32_t y, Bgr colour, bool vertical = false) {
    CreateTextFont(vertical, TextWindowSettings.bold != 0);
    DrawTextGlyph(cell, x, y, ColourRowsFor(colour[2], colour[1], colour[0]));
  }

  ScreenSizeT savedScreen_;
  std::string savedFace_;
};

// One canvas pixel (canvas coordinates) lit in every character.
Shape Dot(int32_t x, int32_t y) {
  return [=](uint32_t, int32_t, int32_t) { return std::vector<Rect>{{x, y, x + 1, y + 1}}; };
}

TEST_F(GlyphTest, FilterWeighsTheNineSamples) {
  struct Case {
    const char* what;
    Shape shape;
    bool bold;
    uint8_t cov00, cov10;
  };
  const Case cases[] = {
      {"full cell", platform::FullCellGlyph, false, 255, 255},
      {"centre only", Dot(1, 1), false, 63, 0},
      {"corner only", Dot(0, 0), false, 15, 0},
      {"edge only", Dot(1, 0), false, 31, 0},
      // Bold draws the cell again one canvas pixel right: centre and its
      // right-hand sample.
      {"bold centre", Dot(1, 1), true, 95, 0},
      // The right sample of pixel 0 spills into pixel 1 when bold.
      {"bold right edge", Dot(2, 1), true, 31, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseShape(c.shape);
    TextWindowSettings.bold = c.bold;
    ClearTextLayers();
    Fill(BackBuffer, kGround);
    DrawCell("\x82\xA0", 10, 5, {255, 255, 255});
    EXPECT_EQ(Cov(10, 5), c.cov00);
    EXPECT_EQ(Cov(11, 5), c.cov10);
    EXPECT_EQ(At(BackBuffer, 10, 5), Blend(kGround, {255, 255, 255}, c.cov00));
  }
}

TEST_F(GlyphTest, CellIsTheFontSizeAndNothingElseIsTouched) {
  TextWindowSettings.fontWidth = 6;
  TextWindowSettings.fontHeight = 3;
  const Bgr colour = {10, 20, 250};
  DrawCell("\x82\xA0", 20, 10, colour);
  for (int32_t y = 8; y < 15; ++y) {
    for (int32_t x = 18; x < 28; ++x) {
      const bool inside = x >= 20 && x < 26 && y >= 10 && y < 13;
      EXPECT_EQ(Cov(x, y), inside ? 255 : 0) << x << "," << y;
      EXPECT_EQ(At(BackBuffer, x, y), inside ? colour : kGround) << x << "," << y;
      EXPECT_EQ(At(TextColorLayer, x, y), inside ? colour : (Bgr{0, 0, 0}));
    }
  }
}

TEST_F(GlyphTest, BlendAndShadowStyles) {
  const Bgr colour = {0, 0, 255};  // red
  struct Case {
    const char* what;
    int32_t shadow, set, dx, dy;
  };
  const Case cases[] = {
      {"no shadow", 0, 0, 0, 0},
      {"default shadow", 1, 0, 0, 0},
      {"offset shadow", 1, 1, 2, 3},
      {"offset set but shadow off", 0, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseShape(Dot(1, 1));  // coverage 63 at the cell's first pixel only
    TextWindowSettings.shadow = c.shadow;
    ShadowOffset = {c.dx, c.dy, c.set};
    ClearTextLayers();
    Fill(BackBuffer, kGround);
    DrawCell("\x82\xA0", 10, 5, colour);
    EXPECT_EQ(At(BackBuffer, 10, 5), Blend(kGround, colour, 63));
    EXPECT_EQ(At(TextColorLayer, 10, 5), (Bgr{0, 0, AlphaTable[255][63]}));
    const bool right = c.shadow && !c.set;
    EXPECT_EQ(At(BackBuffer, 11, 5), right ? Dark(kGround, 63) : kGround);
    const bool offset = c.shadow && c.set;
    EXPECT_EQ(At(BackBuffer, 12, 8), offset ? Dark(kGround, 63) : kGround);
    // The layers hold the text only.
    EXPECT_EQ(Cov(11, 5), 0);
    EXPECT_EQ(Cov(12, 8), 0);
    EXPECT_EQ(At(TextColorLayer, 12, 8), (Bgr{0, 0, 0}));
  }
}

TEST_F(GlyphTest, ShadowsOfAFullCell) {
  const Bgr colour = {255, 255, 255};
  // Default: a dark column right of the cell, the cell itself pure colour.
  TextWindowSettings.shadow = 1;
  DrawCell("\x82\xA0", 10, 5, colour);
  for (int32_t y = 5; y < 9; ++y) {
    for (int32_t x = 10; x < 14; ++x) EXPECT_EQ(At(BackBuffer, x, y), colour);
    EXPECT_EQ(At(BackBuffer, 14, y), (Bgr{0, 0, 0}));
  }
  EXPECT_EQ(At(BackBuffer, 14, 9), kGround);
  // Offset 2, 3: the whole cell in black, drawn before the text.
  Fill(BackBuffer, kGround);
  ShadowOffset = {2, 3, 1};
  DrawCell("\x82\xA0", 10, 5, colour);
  EXPECT_EQ(At(BackBuffer, 13, 8), colour);           // text over shadow
  EXPECT_EQ(At(BackBuffer, 15, 11), (Bgr{0, 0, 0}));  // shadow only
  EXPECT_EQ(At(BackBuffer, 14, 5), kGround);          // no right-hand edge
  EXPECT_EQ(At(BackBuffer, 16, 12), kGround);
}

TEST_F(GlyphTest, DrawnCellMatchesTheComposedLayers) {
  // What the glyph draws onto a background must be what composition
  // redraws from the layers onto the same background.
  auto shape = [](uint32_t cp, int32_t w, int32_t h) {
    return std::vector<Rect>{{0, 0, w / 2, h}, {w / 2 + 1, 2, w, 5}, {4, h - 2, 7, h}};
  };
  struct Case {
    int32_t shadow, set, dx, dy;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0}, Case{1, 1, 2, 2}, Case{1, 1, -1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.shadow << c.set << c.dx << c.dy);
    UseShape(shape);
    TextWindowSettings.fontWidth = 7;
    TextWindowSettings.fontHeight = 6;
    TextWindowSettings.shadow = c.shadow;
    ShadowOffset = {c.dx, c.dy, c.set};
    ClearTextLayers();
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        uint8_t* p = BackBuffer.dib.Row(y) + 3 * size_t(x);
        p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 5), p[2] = uint8_t(x * y);
      }
    }
    Surface ground;
    ground.CreateSurface(64, 48, 24);
    ground.dib.bits = BackBuffer.dib.bits;
    DrawCell("\x82\xA0", 20, 10, {40, 200, 120});
    DrawCell("\x82\xA2", 27, 10, {40, 200, 120});
    DrawCell("\x82\xA4", 60, 44, {40, 200, 120});  // partly off the screen
    BlendTextLayers(0, 0, 63, 47, ground);
    EXPECT_EQ(ground.dib.bits, BackBuffer.dib.bits);
  }
}

TEST_F(GlyphTest, CellAtTheEdgeIsDrawnAsInTheMiddle) {
  // A cell whose shadow column falls off the screen takes the careful path;
  // its own pixels must come out the same.
  auto shape = [](uint32_t, int32_t w, int32_t h) {
    return std::vector<Rect>{{1, 0, w, 4}, {0, 5, 3, h}, {w - 2, 6, w, h}};
  };
  UseShape(shape);
  TextWindowSettings.fontWidth = 7;
  TextWindowSettings.fontHeight = 6;
  TextWindowSettings.shadow = 1;
  DrawCell("\x82\xA0", 10, 20, {30, 60, 250});
  DrawCell("\x82\xA0", 64 - 7, 20, {30, 60, 250});
  for (int32_t j = 0; j < 6; ++j) {
    for (int32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(At(BackBuffer, 57 + i, 20 + j), At(BackBuffer, 10 + i, 20 + j)) << i << "," << j;
      EXPECT_EQ(Cov(57 + i, 20 + j), Cov(10 + i, 20 + j));
      EXPECT_EQ(At(TextColorLayer, 57 + i, 20 + j), At(TextColorLayer, 10 + i, 20 + j));
    }
  }
}

TEST_F(GlyphTest, SingleBytesAndVerticalCells) {
  // Each character fills its own cell; single bytes take half of it.
  TextWindowSettings.fontWidth = TextWindowSettings.fontHeight = 6;
  auto covered = [](int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t x, int32_t y) {
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
  };
  struct Case {
    const char* what;
    const char* cell;
    bool vertical;
    int32_t x0, y0, w, h;  // the covered part of the 6 x 6 cell
  };
  // Only "a" draws; "b" is blank.
  UseShape([](uint32_t cp, int32_t w, int32_t h) {
    return cp == 'b' ? std::vector<Rect>{} : std::vector<Rect>{{0, 0, w, h}};
  });
  const Case cases[] = {
      {"two-byte across", "\x82\xA0", false, 0, 0, 6, 6},
      {"a alone across", "a", false, 0, 0, 3, 6},
      {"blank then a across", "ba", false, 3, 0, 3, 6},
      {"half-width katakana", "\xB1", false, 0, 0, 3, 6},
      {"two-byte down", "\x82\xA0", true, 0, 0, 6, 6},
      // Half-width cells lie turned: a over the top half of the column.
      {"a alone down", "a", true, 0, 0, 6, 3},
      {"blank then a down", "ba", true, 0, 3, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTextLayers();
    DrawCell(c.cell, 8, 8, {255, 255, 255}, c.vertical);
    for (int32_t y = 6; y < 16; ++y) {
      for (int32_t x = 6; x < 16; ++x) {
        EXPECT_EQ(Cov(x, y), covered(8 + c.x0, 8 + c.y0, c.w, c.h, x, y) ? 255 : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(GlyphTest, UprightCellsFollowTheColumnsScales) {
  // In a vertical font the column's width comes from fontWidth and the
  // step down from fontHeight: a cell shaped by its callback size.
  TextWindowSettings.fontWidth = 4;
  TextWindowSettings.fontHeight = 6;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  UseShape([&](uint32_t, int32_t w, int32_t h) {
    sizes.emplace_back(w, h);
    return std::vector<Rect>{{0, 0, 3, 3}};  // the first output pixel, full
  });
  DrawCell("\x82\xA0", 30, 20, {255, 255, 255}, true);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::make_pair(12, 18));
  EXPECT_EQ(Cov(30, 20), 255);
  EXPECT_EQ(Cov(31, 20), 0);
}

TEST_F(GlyphTest, SizesThatCannotDrawDrawNothing) {
  const std::vector<uint8_t> before = BackBuffer.dib.bits;
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 4}, {4, -26}, {200000, 26}, {26, 1 << 30}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    TextWindowSettings.fontWidth = w;
    TextWindowSettings.fontHeight = h;
    DrawCell("\x82\xA0", 10, 5, {255, 255, 255});
    DrawRubyText(10, 20, "\x82\xA0", true, 255, 255, 255);
    EXPECT_EQ(BackBuffer.dib.bits, before);
    EXPECT_EQ(Cov(10, 5), 0);
  }
}

TEST_F(GlyphTest, CellsAtTheScreenEdgeAreClipped) {
  TextWindowSettings.shadow = 1;
  for (auto [x, y] : {std::pair{62, 46}, {-2, -3}, {60, 10}, {INT32_MAX - 2, 0}, {INT32_MIN, INT32_MIN}}) {
    DrawCell("\x82\xA0", x, y, {255, 255, 255});
  }
  EXPECT_EQ(Cov(63, 47), 255);
  EXPECT_EQ(Cov(0, 0), 255);
  EXPECT_EQ(Cov(1, 0), 255);
  EXPECT_EQ(Cov(2, 0), 0);
  EXPECT_EQ(At(BackBuffer, 63, 10), (Bgr{255, 255, 255}));  // its shadow column is off the screen
  ShadowOffset = {5, 5, 1};
  DrawCell("\x82\xA0", 60, 44, {255, 255, 255});
  DrawCell("\x82\xA0", -8, -8, {255, 255, 255});
  SUCCEED();
}

TEST_F(GlyphTest, CanvasNeverShrinksAndCacheFollowsTheSource) {
  TextWindowSettings.fontWidth = TextWindowSettings.fontHeight = 26;
  CreateTextFont(false, false);
  EXPECT_GE(GlyphCanvas.dib.width, 78);
  EXPECT_GE(GlyphCanvas.dib.height, 78);
  TextWindowSettings.fontWidth = 4;
  TextWindowSettings.fontHeight = 40;
  CreateTextFont(false, false);
  EXPECT_GE(GlyphCanvas.dib.width, 78);
  EXPECT_GE(GlyphCanvas.dib.height, 120);
  TextWindowSettings.fontHeight = 4;
  // A new glyph source must not be served old coverage.
  DrawCell("\x82\xA0", 10, 5, {255, 255, 255});
  EXPECT_EQ(Cov(10, 5), 255);
  ClearTextLayers();
  platform::SetSyntheticGlyphSource(Dot(1, 1));  // without clearing the cell cache
  DrawCell("\x82\xA0", 10, 5, {255, 255, 255});
  EXPECT_EQ(Cov(10, 5), 63);
  EXPECT_EQ(Cov(11, 5), 0);
}

// ---- the rasteriser's own drawing ------------------------------------------------

TEST_F(GlyphTest, TextOutPlacesCellsAsWindowsDoes) {
  UseShape(platform::CodePointGlyph);
  platform::FontDesc desc;
  desc.height = 16;
  desc.width = 8;
  const platform::FontHandle across = platform::CreateFont(desc);
  desc.escapement = -900;
  desc.face = "@";
  const platform::FontHandle down = platform::CreateFont(desc);
  ASSERT_NE(across, 0u);
  const platform::TextMetrics m = platform::GetTextMetrics(across);
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.ascent, 14);
  EXPECT_EQ(m.descent, 2);
  EXPECT_EQ(m.aveCharWidth, 8);
  EXPECT_EQ(platform::GetTextExtent(across, "A \x82\xA0").cx, 8 + 8 + 16);
  EXPECT_EQ(platform::GetTextExtent(across, "I", platform::TextEncoding::Utf8).cx, 8);
  EXPECT_EQ(platform::GetTextExtent(across, "\xE3\x81\x82", platform::TextEncoding::Utf8).cx, 16);

  std::vector<uint8_t> px(40 * 40, 7);
  const platform::GlyphTarget target{px.data(), 40, 40, 40, 8};
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 40 + size_t(x)]; };
  // "A" is 0x41: left edge 1/8, top 0, margins 1/8 right and bottom. An
  // opaque cell is blackened first; elsewhere the target keeps its value.
  platform::TextOutOptions opaque;
  opaque.opaque = true;
  EXPECT_EQ(platform::TextOut(across, target, 2, 3, "A", opaque), 8);
  EXPECT_EQ(at(2, 3), 0);   // margin: blackened, not drawn
  EXPECT_EQ(at(3, 3), 255);
  EXPECT_EQ(at(8, 3), 255);
  EXPECT_EQ(at(9, 3), 0);
  EXPECT_EQ(at(3, 16), 255);
  EXPECT_EQ(at(3, 17), 0);
  EXPECT_EQ(at(10, 3), 7);  // outside the cell
  EXPECT_EQ(at(3, 19), 7);
  // Vertical: the position is the column's top-right; "A" lies turned.
  std::fill(px.begin(), px.end(), 0);
  platform::TextOut(down, target, 30, 0, "A");
  // Turned clockwise: the cell's top (y 0..) runs right to left from x 29;
  // its left margin (x 0) is the top row.
  EXPECT_EQ(at(29, 0), 0);
  EXPECT_EQ(at(29, 1), 255);
  EXPECT_EQ(at(29 - 13, 6), 255);
  EXPECT_EQ(at(29 - 14, 6), 0);
  EXPECT_EQ(at(29, 7), 0);
  // Drawing far outside, or into nothing, is clipped.
  platform::TextOut(across, target, -1000000, INT32_MAX - 4, "\x82\xA0\x82\xA0");
  platform::TextOut(across, platform::GlyphTarget{}, 0, 0, "A");
  platform::TextOut(across, target, INT32_MAX - 3, INT32_MAX, "AAAA", opaque);
  platform::TextOut(down, target, INT32_MIN, INT32_MAX - 3, "\x82\xA0\x82\xA0", opaque);
  platform::DeleteFont(across);
  platform::DeleteFont(down);
  EXPECT_EQ(platform::TextOut(across, target, 0, 0, "A"), 0);  // a deleted font draws nothing
}

TEST_F(GlyphTest, ShiftJisBytesDecodeAsTheCodePage) {
  // Each code point recorded as the source is asked for it.
  std::vector<uint32_t> asked;
  UseShape([&](uint32_t cp, int32_t, int32_t) {
    asked.push_back(cp);
    return std::vector<Rect>{};
  });
  platform::FontDesc desc;
  desc.height = 8;
  const platform::FontHandle font = platform::CreateFont(desc);
  std::vector<uint8_t> px(64 * 8);
  const platform::GlyphTarget target{px.data(), 64, 64, 8, 8};
  // ASCII, half-width katakana, a two-byte kanji, the yen-sign byte, a lead
  // byte without its trail at the end.
  platform::TextOut(font, target, 0, 0, std::string("a\xB1\x88\x9F\x5C\x7E\x01\x82", 8));
  EXPECT_EQ(asked, (std::vector<uint32_t>{'a', 0xFF71, 0x4E9C, 0x5C, 0x7E, 0xFFFD}));
  // Undefined bytes and pairs that do not convert are replaced, each cell
  // of its size; control bytes stay blank.
  asked.clear();
  EXPECT_EQ(platform::TextOut(font, target, 0, 0, std::string("\x80\xA0\xFD\x85\x40\x1F", 6)), 3 * 4 + 8 + 4);
  EXPECT_EQ(asked, (std::vector<uint32_t>{0xFFFD}));
  platform::DeleteFont(font);
}

// ---- ruby ----------------------------------------------------------------------

class RubyTest : public GlyphTest {
 protected:
  void SetUp() override {
    GlyphTest::SetUp();
    SetScreen(200, 100);
    // The defaults: font 26, automatic ruby 13 x 13.
    TextWindowSettings.fontWidth = TextWindowSettings.fontHeight = 26;
  }
  // Columns (or rows) where ruby ink lies along a line.
  std::vector<int32_t> CoveredAlong(bool vertical, int32_t fixed, int32_t from, int32_t to) {
    std::vector<int32_t> out;
    for (int32_t t = from; t < to; ++t) {
      if ((vertical ? Cov(fixed, t) : Cov(t, fixed)) == 255) out.push_back(t);
    }
    return out;
  }
};

std::vector<int32_t> Runs(std::initializer_list<std::pair<int32_t, int32_t>> runs) {
  std::vector<int32_t> out;
  for (auto [start, length] : runs) {
    for (int32_t i = 0; i < length; ++i) out.push_back(start + i);
  }
  return out;
}

TEST_F(RubyTest, FourCharactersOverTwoSpreadFourteenApart) {
  rubyBaseCentre = 65;
  DrawRubyText(40, 50, "\x82\xA0\x82\xA2\x82\xA4\x82\xA6", true, 255, 255, 255);
  // A line 13 high above the base; steps of 14 from start 0. The ruby
  // font's width 19 advances 38 canvas pixels, so the 13th column of each
  // cell is only partly covered.
  EXPECT_EQ(CoveredAlong(false, 37, 30, 110), Runs({{40, 12}, {54, 12}, {68, 12}, {82, 12}}));
  EXPECT_EQ(Cov(52, 37), 191);
  EXPECT_EQ(CoveredAlong(false, 36, 30, 110), std::vector<int32_t>{});
  EXPECT_EQ(CoveredAlong(false, 50, 30, 110), std::vector<int32_t>{});
  EXPECT_EQ(At(BackBuffer, 40, 37), (Bgr{255, 255, 255}));
  // Without recordCoverage only the screen changes.
  ClearTextLayers();
  Fill(BackBuffer, kGround);
  rubyBaseCentre = 13;  // step 26 / 3 = 8, start 0
  DrawRubyText(40, 50, "\x82\xA0", false, 0, 0, 255);
  EXPECT_EQ(Cov(40, 40), 0);
  EXPECT_EQ(At(BackBuffer, 40, 40), (Bgr{255, 0, 0}));
}

TEST_F(RubyTest, StepCentresANarrowReading) {
  // One character over a base centre of 40: step 80 / 3 = 26, start 6.
  rubyBaseCentre = 40;
  DrawRubyText(40, 50, "\x82\xA0", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(false, 40, 30, 110), Runs({{46, 12}}));
}

TEST_F(RubyTest, VerticalRubyStandsRightOfTheColumn) {
  verticalText = 1;
  rubyBaseCentre = 65;
  // Step (65 / 4) / 2 = 8, raised to the ruby height 13.
  DrawRubyText(100, 10, "\x82\xA0\x82\xA2\x82\xA4\x82\xA6", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(true, 126, 0, 100), Runs({{10, 12}, {23, 12}, {36, 12}, {49, 12}}));
  EXPECT_EQ(CoveredAlong(false, 20, 90, 150), Runs({{126, 13}}));
  // Larger centre: step (120 / 2) / 2 = 30, start (30 - 13) / 2 = 8.
  ClearTextLayers();
  rubyBaseCentre = 120;
  DrawRubyText(100, 10, "\x82\xA0\x82\xA2", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(true, 126, 0, 100), Runs({{18, 12}, {48, 12}}));
  // A single byte spreads as one character: step 40 / 2 = 20, start 3;
  // it lies turned, its advance of 19 canvas pixels down the column.
  ClearTextLayers();
  rubyBaseCentre = 40;
  DrawRubyText(100, 10, "a", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(true, 126, 0, 100), Runs({{13, 6}}));
}

TEST_F(RubyTest, ReadingsSplitIntoCells) {
  UseShape([](uint32_t cp, int32_t w, int32_t h) {
    return cp == 'b' ? std::vector<Rect>{} : std::vector<Rect>{{0, 0, w, h}};
  });
  rubyBaseCentre = 50;  // 3 bytes: step 100 / 4 = 25, start 6
  DrawRubyText(20, 50, "abc", true, 255, 255, 255);
  // "ab" a cell (only its left half inks), then "c" alone.
  EXPECT_EQ(CoveredAlong(false, 40, 0, 100), Runs({{26, 6}, {51, 6}}));
  // A single byte before a two-byte character stays alone.
  ClearTextLayers();
  rubyBaseCentre = 50;  // step 100 / 4 = 25
  DrawRubyText(20, 50, "a\x82\xA0", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(false, 40, 0, 100), Runs({{26, 6}, {51, 12}}));
  // Nothing to read draws nothing.
  ClearTextLayers();
  DrawRubyText(20, 50, "", true, 255, 255, 255);
  EXPECT_EQ(CoveredAlong(false, 40, 0, 100), std::vector<int32_t>{});
}

TEST_F(RubyTest, ShadowDarkensToAQuarterAndRubyIsClipped) {
  TextWindowSettings.shadow = 1;
  rubyBaseCentre = 13;  // step 26 / 3 = 8: cells overlap
  DrawRubyText(40, 50, "\x82\xA0", true, 255, 255, 255);
  EXPECT_EQ(At(BackBuffer, 51, 40), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(BackBuffer, 53, 40), (Bgr{uint8_t(kGround[0] >> 2), uint8_t(kGround[1] >> 2), uint8_t(kGround[2] >> 2)}));
  // At every edge of the screen, and far off it.
  rubyBaseCentre = 13;
  DrawRubyText(195, 25, "\x82\xA0", true, 255, 255, 255);
  rubyBaseCentre = 400;
  for (auto [x, y] : {std::pair{190, 5}, {-20, 100}, {-5, 3}, {INT32_MAX - 5, 50}, {10, INT32_MIN + 1}}) {
    DrawRubyText(x, y, "\x82\xA0\x82\xA0\x82\xA0", true, 255, 255, 255);
  }
  verticalText = 1;
  for (auto [x, y] : {std::pair{190, 5}, {180, 90}, {INT32_MAX - 5, 50}}) {
    DrawRubyText(x, y, "\x82\xA0\x82\xA0\x82\xA0", true, 255, 255, 255);
  }
  EXPECT_EQ(Cov(199, 12), 255);  // the clipped ruby at the right edge
}

TEST_F(RubyTest, IntoABitmapWithoutTheLayers) {
  Surface dib;
  dib.CreateSurface(60, 30, 24);
  rubyBaseCentre = 26;  // step 52 / 3 = 17, start 2
  DrawRubyTextToDib(dib, 0, 13, "\x82\xA0", 0, 255, 0);
  EXPECT_EQ(At(dib, 2, 0), (Bgr{0, 255, 0}));
  EXPECT_EQ(At(dib, 13, 12), (Bgr{0, 255, 0}));
  EXPECT_EQ(At(dib, 15, 0), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(dib, 2, 13), (Bgr{0, 0, 0}));
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(Cov(x, y), 0);
  }
  // Explicit sizes and a face of its own.
  RubySettings.fontWidth = 8;
  RubySettings.fontHeight = 10;
  Surface small;
  small.CreateSurface(60, 30, 24);
  rubyBaseCentre = 8;  // step 16 / 3 = 5
  DrawRubyTextToDib(small, 0, 20, "\x82\xA0", 255, 255, 255);
  EXPECT_EQ(At(small, 7, 10), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(small, 8, 10), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(small, 7, 19), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(small, 7, 20), (Bgr{0, 0, 0}));
}

}  // namespace
}  // namespace velm
