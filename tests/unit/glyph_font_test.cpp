// The rasteriser with the installed Japanese fonts: properties that hold
// for any reasonable outline, not exact pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sjis_text.h"
#include "platform/glyphs.h"

namespace velm {
namespace {

using platform::FontDesc;
using platform::FontHandle;

// Draws text into small canvases of one byte per pixel and reduces each picture to the box and
// number of its inked pixels, so that position, proportion and weight can be checked without
// fixing the exact outline. Tests that need real faces skip themselves when the IPA fonts are
// missing. The last test swaps in a synthetic glyph source instead, and so runs anywhere.
bool HaveIpaFonts() { return platform::ResolvedFamily(SJ("ＭＳ ゴシック")) == "IPAGothic"; }

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave only the helper, and the test would go on.
#define REQUIRE_FONTS() \
  if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed"

// Pixels start at zero, meaning no ink, and the rows follow each other without padding.
struct Canvas {
  int32_t width, height;
  std::vector<uint8_t> pixels;
  Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
  // The target points into this canvas's own pixels, so the canvas must outlive any drawing
  // through it. The width appears twice because the row pitch equals the visible width.
  platform::GlyphTarget Target() { return {pixels.data(), width, width, height, 8}; }
  uint8_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The box starts inside out, with the minimums at INT32_MAX and the maximums at -1, so the first
// inked pixel sets all four sides.
struct Ink {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
  int64_t count = 0;
  // Both ends are inclusive: left 10 and right 12 make 3. With no ink the result is a large
  // negative number, so emptiness has to be judged by count.
  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return bottom - top + 1; }
};

Ink InkOf(const Canvas& c) {
  Ink ink;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      // Pixels below half coverage do not count, which keeps faint edges from widening the box.
      if (c.At(x, y) < 128) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// A font in the text window's shape: cell height 78, half-width advance 39.
FontHandle TextFont(const char* face, bool vertical, int32_t weight = 0) {
  FontDesc desc;
  desc.face = face;
  desc.height = 78;
  desc.width = 39;
  // Escapement is in tenths of a degree, so -900 turns the line to run downwards.
  desc.escapement = vertical ? -900 : 0;
  desc.weight = weight;
  desc.fixedPitch = true;
  return platform::CreateFont(desc);
}

// The ink is measured over the whole canvas, not just this text, so each measurement needs a fresh
// canvas.
Ink Draw(FontHandle font, int32_t x, int32_t y, const char* text, Canvas& canvas) {
  platform::TextOut(font, canvas.Target(), x, y, text);
  return InkOf(canvas);
}

TEST(GlyphFontTest, WindowsFacesResolveToTheIpaFonts) {
  REQUIRE_FONTS();
  EXPECT_EQ(platform::ResolvedFamily(SJ("ＭＳ ゴシック")), "IPAGothic");
  EXPECT_EQ(platform::ResolvedFamily(SJ("ＭＳ Ｐゴシック")), "IPAPGothic");
  EXPECT_EQ(platform::ResolvedFamily(SJ("ＭＳ 明朝")), "IPAMincho");
  EXPECT_EQ(platform::ResolvedFamily(SJ("ＭＳ Ｐ明朝")), "IPAPMincho");
  // Names match whatever their case, a leading "@" does not change the family, and an empty name
  // falls back to the gothic face.
  EXPECT_EQ(platform::ResolvedFamily("ms gothic"), "IPAGothic");
  EXPECT_EQ(platform::ResolvedFamily(SJ("@ＭＳ 明朝")), "IPAMincho");
  EXPECT_EQ(platform::ResolvedFamily(""), "IPAGothic");
  // A face that is not installed still gives one that shows kana.
  EXPECT_EQ(platform::ResolvedFamily("No Such Face").rfind("IPA", 0), 0u);
}

TEST(GlyphFontTest, SizesKeepTheCellMeaning) {
  REQUIRE_FONTS();
  const FontHandle font = TextFont(SJ("ＭＳ ゴシック"), false);
  const platform::TextMetrics m = platform::GetTextMetrics(font);
  EXPECT_EQ(m.height, 78);
  EXPECT_EQ(m.ascent + m.descent, 78);
  EXPECT_EQ(m.aveCharWidth, 39);
  // Full width advances twice the width, half-width katakana and ASCII once.
  EXPECT_EQ(platform::GetTextExtent(font, SJ("あ")).cx, 78);
  // 0xB1 is a single-byte katakana in Shift_JIS, so the two characters take 39 + 39 = 78.
  EXPECT_EQ(platform::GetTextExtent(font, "A\xB1").cx, 78);
  EXPECT_EQ(platform::GetTextExtent(font, SJ("漢字a")).cx, 78 * 2 + 39);
  platform::DeleteFont(font);
}

TEST(GlyphFontTest, AInksInsideItsCell) {
  REQUIRE_FONTS();
  for (const char* face : {SJ("ＭＳ ゴシック"), SJ("ＭＳ 明朝")}) {
    const FontHandle font = TextFont(face, false);
    Canvas canvas(200, 200);
    const Ink ink = Draw(font, 50, 60, SJ("あ"), canvas);
    // This is an ASSERT because the box means nothing when no pixel is inked.
    ASSERT_GT(ink.count, 300) << face;
    EXPECT_GE(ink.left, 50);
    EXPECT_LT(ink.right, 50 + 78);
    EXPECT_GE(ink.top, 60);
    EXPECT_LT(ink.bottom, 60 + 78);
    // Most of the cell in both directions: a sign that both scales apply.
    EXPECT_GT(ink.Width(), 78 / 2);
    EXPECT_GT(ink.Height(), 78 / 2);
    platform::DeleteFont(font);
  }
}

TEST(GlyphFontTest, SquareCellsDrawSquareGlyphs) {
  // The em fills the cell as it does in the faces the scripts name: a
  // square stays square, across and down.
  REQUIRE_FONTS();
  for (bool vertical : {false, true}) {
    const FontHandle font = TextFont(vertical ? SJ("@ＭＳ ゴシック") : SJ("ＭＳ ゴシック"), vertical);
    Canvas canvas(200, 200);
    // A vertical column hangs to the left of its position, so it starts at x 150 and covers 72 to
    // 149. At x 10 most of it would fall off the canvas.
    const Ink ink = Draw(font, vertical ? 150 : 10, 10, SJ("■"), canvas);
    // The tolerance of 0.04 leaves room for rounding at the edges: on a square of 70 pixels it is
    // a little under 3.
    EXPECT_NEAR(double(ink.Height()) / ink.Width(), 1.0, 0.04) << ink.Width() << "x" << ink.Height();
    EXPECT_GT(ink.Width(), 78 / 2);
    platform::DeleteFont(font);
  }
}

TEST(GlyphFontTest, BytesWithoutACharacterShowOne) {
  // A lone lead byte: the face has no replacement character, so a question
  // mark stands for it in a half-width cell.
  REQUIRE_FONTS();
  const FontHandle font = TextFont(SJ("ＭＳ ゴシック"), false);
  Canvas lone(200, 200), mark(200, 200);
  // TextOut returns the advance, and 39 is one half-width cell.
  EXPECT_EQ(platform::TextOut(font, lone.Target(), 10, 10, "\x82"), 39);
  platform::TextOut(font, mark.Target(), 10, 10, "?");
  // Two blank canvases would also be equal, so the comparison below needs this proof that
  // something was drawn.
  EXPECT_GT(InkOf(lone).count, 50);
  EXPECT_EQ(lone.pixels, mark.pixels);
  platform::DeleteFont(font);
}

TEST(GlyphFontTest, WidthScalesOnItsOwnAxis) {
  REQUIRE_FONTS();
  FontDesc narrow;
  narrow.face = SJ("ＭＳ ゴシック");
  narrow.height = 78;
  narrow.width = 20;
  const FontHandle font = platform::CreateFont(narrow);
  Canvas canvas(200, 200);
  const Ink ink = Draw(font, 10, 10, SJ("あ"), canvas);
  // A full-width character is twice the width of 20, so it must end before x 50, while the height
  // still follows the cell of 78.
  EXPECT_LT(ink.right, 10 + 40);
  EXPECT_GT(ink.Height(), 78 / 2);
  platform::DeleteFont(font);
}

TEST(GlyphFontTest, VerticalFormsStandUprightAndHalfWidthLiesTurned) {
  REQUIRE_FONTS();
  const FontHandle across = TextFont(SJ("ＭＳ ゴシック"), false);
  const FontHandle down = TextFont(SJ("@ＭＳ ゴシック"), true);

  Canvas h(200, 200);
  const Ink bar = Draw(across, 10, 10, SJ("ー"), h);
  EXPECT_GT(bar.Width(), bar.Height());

  // The column's top-right is the position; it runs down from there.
  Canvas v(200, 200);
  const Ink upright = Draw(down, 150, 10, SJ("ー"), v);
  EXPECT_GT(upright.Height(), upright.Width());
  // The cell reaches 78 pixels to the left of x 150, and x 150 itself is already outside it.
  EXPECT_GE(upright.left, 150 - 78);
  EXPECT_LT(upright.right, 150);
  EXPECT_GE(upright.top, 10);
  EXPECT_LT(upright.bottom, 10 + 78);

  // Half-width letters are turned a quarter clockwise: "I" lies across.
  Canvas turned(200, 200);
  const Ink i = Draw(down, 150, 10, "I", turned);
  EXPECT_GT(i.Width(), i.Height());
  // The letter lies on its side, but its advance down the column is still the half-width 39.
  EXPECT_EQ(platform::GetTextExtent(down, "I").cx, 39);

  // Full-width letters stand as they do across: the long stroke of "ト"
  // is upright, on the left.
  for (FontHandle font : {across, down}) {
    Canvas c(200, 200);
    const Ink to = Draw(font, font == down ? 150 : 10, 10, SJ("ト"), c);
    int32_t bestX = -1, best = 0;
    // The column with the most ink is taken for the long stroke. On a tie the leftmost wins,
    // because only a larger count replaces the best.
    for (int32_t x = to.left; x <= to.right; ++x) {
      int32_t n = 0;
      for (int32_t y = to.top; y <= to.bottom; ++y) n += c.At(x, y) >= 128;
      if (n > best) best = n, bestX = x;
    }
    EXPECT_LT(bestX, to.left + to.Width() / 2);
    EXPECT_GT(best, to.Height() * 8 / 10);
  }
  platform::DeleteFont(across);
  platform::DeleteFont(down);
}

TEST(GlyphFontTest, WeightSevenHundredIsBolder) {
  REQUIRE_FONTS();
  const FontHandle regular = TextFont(SJ("ＭＳ ゴシック"), false, 0);
  const FontHandle bold = TextFont(SJ("ＭＳ ゴシック"), false, 700);
  Canvas c1(200, 200), c2(200, 200);
  const Ink r = Draw(regular, 10, 10, SJ("永"), c1);
  const Ink b = Draw(bold, 10, 10, SJ("永"), c2);
  // Integer arithmetic for ten per cent more ink: 1000 regular pixels would require more than 1100
  // bold ones.
  EXPECT_GT(b.count, r.count * 11 / 10);
  EXPECT_NE(platform::FontIdentity(regular), platform::FontIdentity(bold));
  platform::DeleteFont(regular);
  platform::DeleteFont(bold);
}

TEST(GlyphFontTest, FaceListJudgesPitchBySpacing) {
  REQUIRE_FONTS();
  const std::vector<platform::FontFaceInfo> faces = platform::EnumJapaneseFaces();
  // Returns a pointer into faces, or null if the name is not listed. The ASSERTs below must
  // therefore come before the pointers are used.
  auto find = [&](const std::string& name) -> const platform::FontFaceInfo* {
    for (const auto& f : faces) {
      if (f.face == name) return &f;
    }
    return nullptr;
  };
  const auto* gothic = find(SJ("IPAゴシック"));
  const auto* pgothic = find(SJ("IPA Pゴシック"));
  ASSERT_NE(gothic, nullptr);
  ASSERT_NE(pgothic, nullptr);
  EXPECT_TRUE(gothic->fixedPitch);
  EXPECT_TRUE(gothic->trueType);
  EXPECT_FALSE(pgothic->fixedPitch);
  ASSERT_NE(find(std::string("@") + SJ("IPAゴシック")), nullptr);
  // Every family once.
  EXPECT_EQ(std::count_if(faces.begin(), faces.end(), [](const auto& f) { return f.face == SJ("IPAゴシック"); }),
            1);
  // A listed name can be asked for again.
  EXPECT_EQ(platform::ResolvedFamily(SJ("IPA Pゴシック")), "IPAPGothic");
}

TEST(GlyphFontTest, MenuTextHasGreyEdges) {
  REQUIRE_FONTS();
  FontDesc desc;
  desc.face = SJ("ＭＳ Ｐゴシック");
  desc.height = 14;
  const FontHandle font = platform::CreateFont(desc);
  const platform::TextCoverageImage image = platform::RenderTextCoverage(font, "ファイル(F)");
  EXPECT_EQ(image.height, 14);
  EXPECT_GT(image.width, 40);
  ASSERT_EQ(image.coverage.size(), size_t(image.width) * 14);
  const auto grey = std::count_if(image.coverage.begin(), image.coverage.end(),
                                  [](uint8_t v) { return v > 0 && v < 255; });
  EXPECT_GT(grey, 20);
  // Without anti-aliasing, two levels only.
  Canvas canvas(120, 20);
  platform::TextOutOptions twoLevel;
  twoLevel.antialias = false;
  twoLevel.encoding = platform::TextEncoding::Utf8;
  // The text is UTF-8 here, unlike the Shift_JIS strings elsewhere, so the encoding has to be
  // given. The advance must equal the width of the coverage image, so both ways of drawing agree
  // on the measure.
  EXPECT_EQ(platform::TextOut(font, canvas.Target(), 0, 0, "ファイル(F)", twoLevel), image.width);
  // An untouched canvas would pass the two-level check below, so ink is required first.
  EXPECT_GT(InkOf(canvas).count, 20);
  EXPECT_TRUE(std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint8_t v) { return v == 0 || v == 255; }));
  platform::DeleteFont(font);
}

// Opaque cells that lie wholly off the target, on any side and either
// direction, must leave it untouched.
TEST(GlyphFontTest, OpaqueCellsOffTheTargetFillNothing) {
  platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
  struct Case {
    int32_t escapement, x, y;
  };
  // The y of 2 lies inside the 20 x 20 canvas, so only x keeps the text off it. "AB" is 16 pixels
  // long, so from -100 it ends before -84. The column at -5 covers -21 to -6, which just misses
  // the left edge.
  for (const Case& c : {Case{0, 100, 2}, Case{0, -100, 2}, Case{-900, 100, 2}, Case{-900, -5, 2}}) {
    FontDesc desc;
    desc.height = 16;
    desc.width = 8;
    desc.escapement = c.escapement;
    const FontHandle font = platform::CreateFont(desc);
    ASSERT_NE(font, 0u);
    Canvas canvas(20, 20);
    // 0x55 is neither empty nor full coverage, so a stray background fill would show up as clearly
    // as stray ink.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), uint8_t(0x55));
    platform::TextOutOptions opaque;
    opaque.opaque = true;
    platform::TextOut(font, canvas.Target(), c.x, c.y, "AB", opaque);
    EXPECT_TRUE(std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint8_t v) { return v == 0x55; }))
        << "escapement " << c.escapement << " at " << c.x;
    platform::DeleteFont(font);
  }
  // The glyph source is global, so it is put back, or later tests would draw full cells instead of
  // real outlines.
  platform::SetSyntheticGlyphSource({});
}

}  // namespace
}  // namespace velm
