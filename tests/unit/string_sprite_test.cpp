// String images and string sprites with synthetic glyphs: the cells and
// their sizes, the page layout (line breaks, wraps, the page's end), the
// colour-half rule, clipping to the cell, and golden pictures.
#include "text/string_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/sprite_commands.h"
#include "golden.h"
#include "graphics/surface.h"
#include "graphics_test_util.h"
#include "platform/glyphs.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text_world.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;
using test::Sjis;

constexpr Bgr kWhite{255, 255, 255}, kBlack{0, 0, 0}, kMagenta{255, 0, 255};

// Text layout here is driven by globals, so the constructor puts them into a known small page and
// the destructor puts back those that tests change. Glyphs come from a synthetic source that fills
// the whole cell, which makes one pixel at a cell's centre enough to tell whether a character was
// drawn there. The coverage cache is cleared whenever the source changes, or glyphs cached from
// the earlier source could be drawn again.
class StringSpriteTest : public ::testing::Test {
 protected:
  StringSpriteTest() {
    platform::SetSyntheticGlyphSource(platform::FullCellGlyph);
    ClearGlyphCoverageCache();
    test::ResetTextWorld();
    CreateGlyphCanvas();
    SpriteFontSettings = SpriteFontSettingsT{};
    // A small page: 4 cells of 12 x 12 a line, 3 lines 14 apart, no shadow.
    TextWindowSettingsT& s = TextWindowSettings;
    s.charsPerLine = 4;
    s.lines = 3;
    s.fontWidth = s.fontHeight = 12;
    s.charAdvance = 12;
    s.lineAdvance = 14;
    s.bold = 0;
    s.shadow = 0;
    textFontFace.clear();
  }
  ~StringSpriteTest() override {
    platform::SetSyntheticGlyphSource({});
    ClearGlyphCoverageCache();
    verticalText = 0;
    ShadowOffset = ShadowOffsetT{};
    RubySettings = RubySettingsT{};
  }

  // As a member it is built before the constructor's body runs and destroyed after the
  // destructor's, so both bodies work with the backend scope alive.
  test::BackendScope scope_;

  // The page's mask: which of the cells' centres are inked.
  std::vector<std::string> InkedCells(const std::string& text, int32_t columns, int32_t rows) {
    Surface mask;
    // Room for five columns and three rows of samples: the last one is at x = 12 * 4 + 6 = 54 and
    // y = 14 * 2 + 6 = 34.
    mask.CreateSurface(60, 60, 24);
    RenderStringToDib(mask, Sjis(text), 0, 1);
    std::vector<std::string> grid;
    for (int32_t r = 0; r < rows; ++r) {
      std::string line;
      // Adding 6 reaches the middle of a 12-pixel cell, while rows step by the 14-pixel line
      // advance. Column 1 of row 2 is read at (18, 34). Ink is black in the mask.
      for (int32_t c = 0; c < columns; ++c) line += PixelAt(mask, 12 * c + 6, 14 * r + 6) == kBlack ? '#' : '.';
      grid.push_back(line);
    }
    return grid;
  }
};

// Both halves of every cell as a picture, cells one below the other.
platform::WindowPicture Picture(const std::vector<const Surface*>& rows) {
  platform::WindowPicture p;
  for (const Surface* s : rows) {
    p.width = std::max(p.width, s->dib.width);
    p.height += s->dib.height;
  }
  // Surfaces narrower than the widest one leave this grey to their right, which keeps their edges
  // visible in the picture.
  p.pixels.assign(size_t(p.width) * size_t(p.height), 0x404040);
  int32_t top = 0;
  for (const Surface* s : rows) {
    for (int32_t y = 0; y < s->dib.height; ++y) {
      for (int32_t x = 0; x < s->dib.width; ++x) {
        const Bgr c = PixelAt(*s, x, y);
        // PixelAt gives blue, green, red; the picture wants red in the high byte, so {0, 0, 255}
        // becomes 0xFF0000.
        p.pixels[size_t(top + y) * size_t(p.width) + size_t(x)] = uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
      }
    }
    top += s->dib.height;
  }
  return p;
}

TEST_F(StringSpriteTest, PageLayoutBreaksWrapsAndEndsWithThePage) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> inked;
  };
  // The page has 4 x 3 = 12 cells, so the text of 15 characters loses its last three. In the case
  // of a break after a wrap, taking both would leave line two empty and push お to line three.
  const Case cases[] = {
      {"a backslash breaks the line", "あい\\う", {"##..", "#...", "...."}},
      {"a line feed too", "あ\nい", {"#...", "#...", "...."}},
      {"the fifth character wraps", "あいうえお", {"####", "#...", "...."}},
      {"a break right after a wrap makes no empty line", "あいうえ\\お", {"####", "#...", "...."}},
      {"。 never begins a line: the character before it goes along", "あいうえ。", {"###.", "##..", "...."}},
      {"the page ends after its last line", "あいうえおかきくけこさしすせそ", {"####", "####", "####"}},
      {"breaks past the last line draw nothing", "あ\\\\\\い", {"#...", "....", "...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InkedCells(c.text, 4, 3), c.inked);
  }
  // Nothing lands beyond the fourth cell of a line.
  EXPECT_EQ(InkedCells("あいうえおかきくけこさしすせそ", 5, 3),
            (std::vector<std::string>{"####.", "####.", "####."}));
  // Without the rules the line breaks by its width alone.
  kinsokuOff = 1;
  EXPECT_EQ(InkedCells("あいうえ。", 4, 3), (std::vector<std::string>{"####", "#...", "...."}));
  // The destructor does not restore this flag, so it goes back here before another test lays out
  // text.
  kinsokuOff = 0;
}

// In this mode lines is the length of a column and charsPerLine the number of columns. In the
// first text あいう fill the rightmost column, え starts the next one, and the break sends お to the
// top of the third. The second text has 14 characters for 12 cells, so two are dropped.
TEST_F(StringSpriteTest, VerticalPagesRunDownAndThenLeft) {
  verticalText = 1;
  // Columns of 3 cells (lines), 4 columns from the right.
  EXPECT_EQ(InkedCells("あいうえ\\お", 4, 3), (std::vector<std::string>{".###", "...#", "...#"}));
  // The last column ends the page.
  EXPECT_EQ(InkedCells("あいうえおかきくけこさしすせ", 4, 3), (std::vector<std::string>{"####", "####", "####"}));
}

TEST_F(StringSpriteTest, TheColourHalfTakesTheGlyphOnlyWhereAChannelIsZero) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);
  ClearGlyphCoverageCache();
  const std::string text = Sjis("あ");
  Surface white, red;
  white.CreateSurface(30, 20, 24);
  red.CreateSurface(30, 20, 24);
  RenderStringToDib(white, text, 0xFFFFFF, 0);
  RenderStringToDib(red, text, 0xFF0000, 0);
  int32_t solid = 0, dimmed = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      // White has no zero channel, so the glyph must leave no trace in this half.
      EXPECT_EQ(PixelAt(white, x, y), kWhite) << x << "," << y;
      const Bgr c = PixelAt(red, x, y);
      // Green and blue are zero in 0xFF0000 and must stay so; the glyph may only change how strong
      // the red is.
      EXPECT_EQ(c[1], 0);
      EXPECT_EQ(c[0], 0);
      solid += c[2] == 255;
      dimmed += c[2] > 0 && c[2] < 255;
    }
  }
  EXPECT_GT(dimmed, 0) << "glyph edges are the colour times the coverage";
  // The one glyph can touch at most its 12 x 12 cell, so the other 600 - 144 = 456 pixels are full
  // red. Being greater than that means some pixels inside the cell are full red too.
  EXPECT_GT(solid, 30 * 20 - 12 * 12);
}

TEST_F(StringSpriteTest, TheShadowDefaultsToOnePixelRightAndDarkensTheMask) {
  TextWindowSettings.shadow = 1;
  Surface mask;
  mask.CreateSurface(30, 20, 24);
  RenderStringToDib(mask, Sjis("あ"), 0, 1);
  EXPECT_EQ(ShadowOffset.x, 1);
  EXPECT_EQ(ShadowOffset.y, 0);
  // The default offset is filled in without being marked as set by the script.
  EXPECT_EQ(ShadowOffset.set, 0);
  // The glyph covers x 0 to 11, so its copy one pixel to the right adds just column 12.
  EXPECT_EQ(PixelAt(mask, 12, 5), kBlack) << "the shadow column";
  EXPECT_EQ(PixelAt(mask, 13, 5), kWhite);
  // The colour half: the shadow blackens first, then the glyph takes it.
  Surface image;
  image.CreateSurface(30, 20, 24);
  RenderStringToDib(image, Sjis("あ"), 0xFFFFFF, 0);
  // The glyph takes back columns 0 to 11 in white, and only the shadow's column 12 stays black.
  EXPECT_EQ(PixelAt(image, 12, 5), kBlack);
  EXPECT_EQ(PixelAt(image, 11, 5), kWhite);
  EXPECT_EQ(PixelAt(image, 13, 5), kWhite);
}

// Every writer stays within the target's first cell: a target of two cells
// whose second one is magenta must keep it so.
TEST_F(StringSpriteTest, EverythingIsClippedToTheCell) {
  struct Case {
    const char* name;
    std::function<void(Surface&)> render;
  };
  const std::string text = Sjis("あいうえおか(漢字/かんじ)");
  // Draws the mask first and then the colour half into the same cell, so both paths are held to
  // the clip.
  const auto page = [&](Surface& s) {
    RenderStringToDib(s, text, 0, 1);
    RenderStringToDib(s, text, 0xFF0000, 0);
  };
  const Case cases[] = {
      {"type 2 at the cell's edge",
       [&](Surface& s) {
         RenderGlyphString(s, text, 0xFF0000, 16, 16, 11, 0, true, true, "", kOutlinedGlyphs);
         RenderGlyphString(s, text, kMaskColour, 16, 16, 11, 0, true, true, "", kOutlinedGlyphs);
       }},
      {"type 1", [&](Surface& s) { RenderGlyphString(s, text, 0xFF0000, 16, 16, 11, 0, true, true, "", 1); }},
      {"oversampled, shadow far off",
       [&](Surface& s) {
         ShadowOffset = ShadowOffsetT{25, 30, 1};
         // The pair of offsets sends the shadow past the right and bottom edges and then past the
         // left and top ones, since each side needs its own clipping.
         RenderGlyphString(s, text, 0xFF0000, 16, 16, 11, 0, true, true, "", 0);
         ShadowOffset = ShadowOffsetT{-25, -30, 1};
         RenderGlyphString(s, text, kMaskColour, 16, 16, 11, 0, true, true, "", 0);
       }},
      {"glyphs larger than the cell",
       [&](Surface& s) { RenderGlyphString(s, text, 0x00FF00, 90, 90, 90, 0, false, true, "", 0); }},
      {"a page with its shadow far off",
       [&](Surface& s) {
         TextWindowSettings.shadow = 1;
         ShadowOffset = ShadowOffsetT{40, 50, 1};
         page(s);
         ShadowOffset = ShadowOffsetT{-40, -50, 1};
         page(s);
       }},
      {"tall ruby",
       [&](Surface& s) {
         RubySettings.on = 1;
         RubySettings.fontWidth = 30;
         RubySettings.fontHeight = 40;
         TextWindowSettings.shadow = 1;
         page(s);
       }},
      {"ruby above the first line",
       [&](Surface& s) {
         RubySettings.on2 = 1;
         page(s);
       }},
      {"vertical with ruby",
       [&](Surface& s) {
         verticalText = 1;
         RubySettings.on = 1;
         TextWindowSettings.shadow = 1;
         page(s);
       }},
      {"a wide font on a narrow page",
       [&](Surface& s) {
         TextWindowSettings.fontWidth = 50;
         TextWindowSettings.charAdvance = 50;
         page(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    s.CreateSurface(2 * 40, 30, 24);
    s.transMode = 1;
    s.cellCount = 1;
    // The target is 80 x 30, two cells of 40. With magenta laid down first, a write at x 40 or
    // beyond shows as a changed pixel.
    test::FillBgr(s, kMagenta);
    c.render(s);
    for (int32_t y = 0; y < 30; ++y) {
      // ASSERT stops at the first stray pixel; otherwise one bad case could report up to 40 * 30 =
      // 1200 failures.
      for (int32_t x = 40; x < 80; ++x) ASSERT_EQ(PixelAt(s, x, y), kMagenta) << x << "," << y;
    }
    // The cases change globals, so each must start afresh: the shadow offset of -40, -50 would
    // otherwise carry over into the ruby cases.
    ShadowOffset = ShadowOffsetT{};
    RubySettings = RubySettingsT{};
    verticalText = 0;
    TextWindowSettings.shadow = 0;
    TextWindowSettings.fontWidth = TextWindowSettings.charAdvance = 12;
  }
}

TEST_F(StringSpriteTest, StringImagesHaveOneCellPerColourBesideTheirMask) {
  // Three colours, 13 x 12 cells: 6 bytes x 12 / 2 + nothing more.
  const int32_t colours[kMaxStringImageColours] = {0xFF0000, 0x00FF00, 0x0000FF, -1};
  Surface s;
  RenderStringSprite(s, colours, Sjis("あいう"), 0, 1);
  ASSERT_TRUE(s.HasImage());
  // Each colour has a colour half and a mask half, each 36 wide: 2 * 36 * 3 = 216.
  EXPECT_EQ(s.dib.width, 2 * 36 * 3);
  EXPECT_EQ(s.dib.height, 12);
  // These are in blue, green, red order, so the first entry is the red of 0xFF0000.
  const Bgr expected[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A colour and its mask take 72 pixels together, and 18 is the middle of a half. For i = 1 the
    // samples are at x 90 and, in the mask, 126.
    EXPECT_EQ(PixelAt(s, 72 * i + 18, 6), expected[i]) << "the text in the cell's colour";
    EXPECT_EQ(PixelAt(s, 72 * i + 36 + 18, 6), kBlack) << "the mask's text";
  }
  // Where no text is: black over a white mask (a shadow column is left over).
  TextWindowSettings.shadow = 1;
  RenderStringSprite(s, colours, Sjis("あ"), 0, 1);
  EXPECT_EQ(s.dib.width, 2 * 13 * 3);
  // With its shadow a half is 13 wide, so x 12 is the shadow column of the first colour half and x
  // 25 that of its mask.
  EXPECT_EQ(PixelAt(s, 12, 6), kBlack);
  EXPECT_EQ(PixelAt(s, 13 + 12, 6), kBlack) << "the shadow darkens the mask";
  TextWindowSettings.shadow = 0;

  // Fewer than the list's 11 colours end with -1; none makes no image.
  const int32_t none[kMaxStringImageColours] = {-1};
  // The surface still holds the image made above, so this also checks that an empty list removes
  // it.
  RenderStringSprite(s, none, Sjis("あ"), 0, 1);
  EXPECT_FALSE(s.HasImage());
}

TEST_F(StringSpriteTest, StringImageSizes) {
  struct Case {
    const char* name;
    bool spriteFont;
    // Left as {}, a shadow falls one pixel to the right; a final 1 makes the given x and y count.
    ShadowOffsetT offset;
    int32_t shadow, type;
    int32_t width, height;  // of one half cell
  };
  // Text "あい": 4 bytes. Window font 12 x 12, advance 12; sprite font 10 x
  // 16, advance 8.
  const Case cases[] = {
      {"window font", false, {}, 0, 0, 24, 12},
      {"window font, shadow", false, {}, 1, 0, 25, 12},
      {"window font, offsets only when positive", false, {-3, 4, 1}, 1, 0, 24, 16},
      {"window font, type 2", false, {}, 0, 2, 26, 14},
      {"sprite font: advance smaller than its width", true, {}, 0, 0, 16 + 2, 16},
      {"sprite font, signed offsets", true, {-3, 4, 1}, 1, 0, 15, 20},
      {"sprite font, type 2 and shadow", true, {}, 1, 2, 21, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowOffset = c.offset;
    TextWindowSettings.shadow = c.shadow;
    // The shadow flag goes into both the window's and the sprite font's settings, so it holds
    // whichever font the case uses.
    SpriteFontSettings = c.spriteFont ? SpriteFontSettingsT{"", 10, 16, 8, 18, 0, c.shadow} : SpriteFontSettingsT{};
    const int32_t colours[kMaxStringImageColours] = {0xFFFFFF, -1};
    Surface s;
    RenderStringSprite(s, colours, Sjis("あい"), c.type, 1);
    ASSERT_TRUE(s.HasImage());
    EXPECT_EQ(s.dib.width, 2 * c.width);
    EXPECT_EQ(s.dib.height, c.height);
  }
  // The sized tag: advance 10 for glyphs 14 wide: 4 x 10 / 2 + 4; offsets signed.
  ShadowOffset = ShadowOffsetT{-2, 3, 1};
  TextWindowSettings.shadow = 1;
  SpriteFontSettings = SpriteFontSettingsT{};
  // Zero is black and counts as a colour; only -1 ends the list, so there are two cells.
  const int32_t colours[kMaxStringImageColours] = {0xFFFFFF, 0, -1};
  Surface s;
  RenderStringSpriteSized(s, colours, Sjis("あい"), 14, 15, 10, 0);
  EXPECT_EQ(s.dib.width, 2 * 2 * (20 + 4 - 2));
  EXPECT_EQ(s.dib.height, 15 + 3);
}

TEST_F(StringSpriteTest, GoldenStringSprites) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);
  ClearGlyphCoverageCache();
  TextWindowSettingsT& t = TextWindowSettings;
  t.charsPerLine = 6;
  t.lines = 3;
  t.lineAdvance = 16;
  t.shadow = 1;
  RubySettings.on = 1;
  const int32_t colours[] = {0xFF4020, 0xFFFFFF};
  // Six characters of 12 plus 3 make w 75, and three lines of 16 plus 2 make h 50. Each surface is
  // then 2 halves * 75 * 2 colours = 300 wide.
  const int32_t w = 6 * 12 + 1 + 2, h = 3 * 16 + 2;
  const std::string text = Sjis("ab(漢字/かんじ)です。\\次(行/ぎょう)へ");
  Surface horizontal;
  horizontal.CreateSurface(2 * w * 2, h, 24);
  DrawStringSpriteCells(horizontal, text, colours, w, h);

  verticalText = 1;
  Surface vertical;
  vertical.CreateSurface(2 * w * 2, h, 24);
  // t refers to the global settings, so these changes reach the drawing call below.
  t.lines = 4;
  t.charsPerLine = 4;
  DrawStringSpriteCells(vertical, Sjis("縦(書/か)き\\の字"), colours, w, h);
  // Must be cleared before the tag images, which are rendered with the same globals; shadow and
  // ruby stay on for them.
  verticalText = 0;

  // The tag's three glyph types, two colours each.
  const int32_t tagColours[kMaxStringImageColours] = {0x20C0FF, 0xFF2020, -1};
  Surface types[3];
  for (int32_t type = 0; type < 3; ++type) RenderStringSprite(types[type], tagColours, Sjis("名前ab"), type, 1);

  // The surfaces are stacked in this order, so reordering them changes the picture compared with
  // the golden file.
  test::ExpectMatchesGolden(Picture({&horizontal, &vertical, &types[0], &types[1], &types[2]}),
                            "tests/unit/golden/string_sprites.png");
}

}  // namespace
}  // namespace velm
