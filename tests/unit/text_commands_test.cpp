// The text and text-window commands in process, on a 320x240 screen with
// synthetic glyphs: what each leaves in the text state, the window's
// geometry and look, the pixels a recomposition shows, the cursor
// positions they report, and every fatal error they raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/variables.h"
#include "graphics/alpha.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "text/glyph.h"
#include "text/string_sprite.h"
#include "text/text.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"
#include "text_world.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

// Positions in the drawing tests are picked against this size: the grey window ends at (239, 179),
// so (260, 200) lies outside it but still on the screen.
constexpr int32_t kW = 320, kH = 240;

// Every cell a solid block, so a text pixel is the text colour.
std::vector<platform::Rect> Solid(uint32_t, int32_t w, int32_t h) { return {platform::Rect{0, 0, w, h}}; }

// What the commands set, at the values of a run's start.
void ResetTextCommandWorld() {
  // The commands write to globals, so a value left by one script would still be there for the next
  // case and could satisfy its check. The shared reset goes first, then the further globals these
  // tests read or set.
  test::ResetTextWorld();
  defaultFontFace = kInitialDefaultFontFace;
  characterType = 0;
  windowBehindSprites = 0;
  TextSpeedRange = TextSpeedRangeT{};
  StandingImages.baseline = 0;
  // texton turns on the visible flag of its window chips; clearing the flags keeps one test's
  // sprites out of another's picture.
  for (int32_t n = 0; n < kSpriteCount; ++n) SpriteTable.visible[n] = 0;
  eraseTextWindow2 = 0;
  DirtyRect = DirtyRectT{};
}

// The fixture builds a screen and a window for each test and hands the globals back afterwards.
// Within one test nothing is reset between two scripts, so a Define can prepare what a following
// Main uses.
class TextCommandsTest : public test::InterpreterTest {
 protected:
  TextCommandsTest() : cwd_(dir_.path()) {
    test::ResetArchiveWorld();
    imageSources = DefaultImageSources();
    // The calls that create the surfaces take no size, so the screen size has to stand before
    // them.
    ScreenSize = ScreenSizeT{kW, kH};
    CreateScreenSurfaces();
    CreateGlyphCanvas();
    CreateTextColorLayer();
    // The glyph cache is emptied after every change of source, here and in the destructor, so that
    // coverage made from the previous source is not drawn again.
    platform::SetSyntheticGlyphSource(Solid);
    ClearGlyphCoverageCache();
    ResetEffectTable();
    ResetEffectSpeed();
    GraphicsResetState();
    ResetTextCommandWorld();
    platform::WindowDesc desc;
    // Painting copies the back buffer to the window's picture between BeginPaint and EndPaint; any
    // other message just gets 0.
    desc.proc = [](platform::WindowHandle w, uint32_t m, platform::WParam, platform::LParam) -> platform::LResult {
      if (m == platform::WM_PAINT) {
        platform::BeginPaint(w);
        PaintBackBuffer(platform::GetWindowPicture(w));
        platform::EndPaint(w);
      }
      return 0;
    };
    // The window is created by its outer size, so the wanted 320x240 picture area is turned into
    // an outer rectangle first.
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kW, kH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
  }
  // The globals outlive the fixture. Glyph source, text layers, log and screen size therefore go
  // back to an empty state before the next test in the same process builds its own.
  ~TextCommandsTest() override {
    platform::SetSyntheticGlyphSource({});
    ClearGlyphCoverageCache();
    ResetTextCommandWorld();
    TextColorLayer.ResetSurface();
    TextCoverage.clear();
    textLayerWidth = textLayerHeight = 0;
    lookbackEnabled = 0;
    ConstructTextLog();
    ScreenSize = ScreenSizeT{};
    test::ResetArchiveWorld();
  }

  // Runs the lines as the body of *start. What an earlier Define or Main left stays in force: the
  // colour table test sets a colour in one call and writes with it in the next.
  void Main(const std::string& text) {
    Script("*start\n" + text + "\n");
    Run();
  }
  // Starts at *define with 1 as the second argument, where Main takes the defaults of Run.
  // Definition commands such as textgosub and windowchip go through here.
  void Define(const std::string& text) {
    Script("*define\n" + text + "\n");
    Run("define", 1);
  }
  // For a script that must end in a fatal error. The box it returns carries the title and the
  // message the caller compares.
  test::RecordedBox MainError(const std::string& text) {
    Script("*start\n" + text + "\n");
    return RunToError();
  }
  test::RecordedBox DefineError(const std::string& text) {
    Script("*define\n" + text + "\n");
    return RunToError("define", 1);
  }

  // A 24-bit BMP of one colour in the game folder.
  void Block(const std::string& name, int32_t w, int32_t h, Bgr c) {
    Surface s;
    test::Make24(s, w, h, c);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
    // image. The file lands in the test's own folder, so scripts name it without a path.
    ASSERT_TRUE(s.dib.SaveDibFile(dir_ / name));
  }

  // The screen under the window as one colour, on BackBuffer and NextImage.
  static void Backdrop(Bgr c) {
    // All three surfaces get the same colour, so pixels outside the text window come out as the
    // backdrop whichever of them a recomposition starts from.
    test::FillBgr(BackBuffer, c);
    test::FillBgr(NextImage, c);
    test::FillBgr(BackgroundSurface, c);
  }

  // The engine keeps its texts in Shift-JIS while the literals here are UTF-8; results are
  // converted before they are compared.
  static std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

  // Must stay declared before cwd_: members are built in declaration order and cwd_ takes this
  // folder's path. Destruction runs the other way round, so cwd_ ends while the folder object
  // still exists.
  test::TempDir dir_;
  test::CurrentDirScope cwd_;
};

// The opposite direction of Utf8, for text handed straight to an engine function instead of
// through a script.
std::string S(const std::string& utf8) { return test::Sjis(utf8); }

// ---- what each command leaves ----------------------------------------------------

struct StateCase {
  const char* script;  // UTF-8
  // Runs after the script has ended and reads the globals it left.
  std::function<void()> check;
};

// Each script runs once in either block, with a reset before each pass, so the main pass cannot
// succeed on what the define pass left behind.
TEST_F(TextCommandsTest, CommandsOfEitherBlockLeaveTheirState) {
  // A reference, not a copy: the checks run long after the table is built and must see the
  // settings as their own script left them.
  const RubySettingsT& r = RubySettings;
  const StateCase cases[] = {
      // rubyon without arguments: half the text size and the text face;
      // blanks, tabs, a separator or a comment still count as none.
      {"rubyon", [&] { EXPECT_EQ((std::vector{r.on, r.on2, r.fontWidth, r.fontHeight}), (std::vector{1, 0, -1, -1})); }},
      {"rubyon \t", [&] { EXPECT_EQ(r.fontWidth, -1); }},
      {"rubyon : mov %1, 7", [&] { EXPECT_EQ((std::vector{r.fontWidth, NumVariables[1]}), (std::vector{-1, 7})); }},
      {"rubyon ;10,10", [&] { EXPECT_EQ(r.fontWidth, -1); }},
      {"rubyon 10,12", [&] {
         EXPECT_EQ((std::vector{r.fontWidth, r.fontHeight}), (std::vector{10, 12}));
         EXPECT_EQ(r.fontFace, "");
       }},
      {"rubyon 5+5, 10, \"ｆａｃｅ\"", [&] {
         // The width is an expression, so 5+5 is worked out to 10 before the comma.
         EXPECT_EQ(r.fontWidth, 10);
         EXPECT_EQ(Utf8(r.fontFace), "ｆａｃｅ");
       }},
      {"rubyon 8,8,\"a\" : rubyon", [&] { EXPECT_EQ(r.fontFace, "") << "the automatic form takes the text face"; }},
      {"rubyon2 9,9", [&] { EXPECT_EQ((std::vector{r.on, r.on2, r.fontWidth}), (std::vector{0, 1, 9})); }},
      {"rubyon : rubyon2 : rubyoff", [&] { EXPECT_EQ((std::vector{r.on, r.on2}), (std::vector{0, 0})); }},
      {"linkcolor #102030, #405060", [] {
         // A colour is kept as one number with red highest, as it is written: #102030 becomes
         // 0x102030. The Bgr pixels of the drawing tests have blue first.
         EXPECT_EQ(LinkColors.normal, 0x102030);
         EXPECT_EQ(LinkColors.active, 0x405060);
       }},
      {"mojitype 3", [] { EXPECT_EQ(characterType, 3); }},
      {"setcolor 255,#a0b0c0", [] { EXPECT_EQ(TextColorTable[255], 0xA0B0C0); }},
      // The byte where "#" belongs is passed over, whatever it is.
      {"setcolor 1, x0a0b0c", [] { EXPECT_EQ(TextColorTable[1], 0x0A0B0C); }},
      {"setcolor 2,#112233 : mov %1, 1", [] { EXPECT_EQ(NumVariables[1], 1); }},
      {"shadedistance 2,-3", [] {
         EXPECT_EQ((std::vector{ShadowOffset.x, ShadowOffset.y, ShadowOffset.set}), (std::vector{2, -3, 1}));
       }},
      {"texec", [] { EXPECT_EQ(TextCursor.line, 0) << "nothing is pending"; }},
      {"font2bmp \"face\", 16, 32 : mov %1, 1", [] { EXPECT_EQ(NumVariables[1], 1); }},
  };
  for (const StateCase& c : cases) {
    for (int defineMode : {1, 0}) {
      SCOPED_TRACE(std::string(c.script) + (defineMode ? " (define)" : " (main)"));
      ResetTextCommandWorld();
      // Several cases put a mov behind the command to show that parsing went on after it. A value
      // still there from the previous pass would make that check succeed by itself.
      std::fill(std::begin(NumVariables), std::end(NumVariables), 0);
      if (defineMode) {
        Define(c.script);
      } else {
        Main(c.script);
      }
      c.check();
    }
  }
}

TEST_F(TextCommandsTest, DefineBlockCommandsLeaveTheirState) {
  const StateCase cases[] = {
      {"textgosub *TG", [] {
         // The label is stored without its star and in lower case: *TG becomes tg.
         EXPECT_STREQ(HookLabels.textgosub, "tg");
         EXPECT_EQ(HookFlags.textgosubOn, 1);
         EXPECT_EQ(HookFlags.pretextgosubOn, 0);
       }},
      {"pretextgosub *pre", [] {
         EXPECT_STREQ(HookLabels.pretextgosub, "pre");
         EXPECT_EQ(HookFlags.pretextgosubOn, 1);
       }},
      {"mode_ext", [] {}},
      {"zenkakko", [] { EXPECT_EQ(bracketTags, 1); }},
      {"addkinsoku \"ぁ\", \"＜\"", [] {
         // addkinsoku appends to the defaults, so ぁ and ＜ come last in their lists.
         EXPECT_EQ(Utf8(KinsokuRules.noLineStart), "、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』ぁ");
         EXPECT_EQ(Utf8(KinsokuRules.noLineEnd), "（［｛「『＜");
       }},
      {"setkinsoku \"ぁ\", \"\"", [] {
         // setkinsoku replaces both lists, and an empty text leaves an empty list, not the
         // defaults.
         EXPECT_EQ(Utf8(KinsokuRules.noLineStart), "ぁ");
         EXPECT_EQ(KinsokuRules.noLineEnd, "");
       }},
      {"windowchip 5 : windowchip 7", [] { EXPECT_EQ(WindowChips.sprites, (std::vector<int32_t>{5, 7})); }},
      {"linepage", [] { EXPECT_EQ(linePageMode, 1); }},
      {"linepage2 3", [] { EXPECT_EQ((std::vector{linePage2Mode, clickstrLines, linePageMode}), (std::vector{1, 3, 0})); }},
      {"pagetag", [] { EXPECT_EQ(pageTagMode, 1); }},
      {"windowback", [] { EXPECT_EQ(windowBehindSprites, 1); }},
      {"defaultspeed 80, 20, 5", [] {
         EXPECT_EQ((std::vector<int32_t>(TextSpeedDefaults, TextSpeedDefaults + 3)), (std::vector{80, 20, 5}));
       }},
      {"settextspeed 10, 200", [] { EXPECT_EQ((std::vector{TextSpeedRange.min, TextSpeedRange.max}), (std::vector{10, 200})); }},
      {"clickstr \"。」\", 2", [] {
         EXPECT_EQ(Utf8(clickstrChars), "。」");
         // The same number that linepage2 sets with its argument.
         EXPECT_EQ(clickstrLines, 2);
       }},
      {"defaultfont \"ＭＳ 明朝\"", [] { EXPECT_EQ(Utf8(defaultFontFace), "ＭＳ 明朝"); }},
      {"underline 470", [] { EXPECT_EQ(StandingImages.baseline, 470); }},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.script);
    // Needed between cases: linepage2 expects linePageMode to be 0 right after the linepage case
    // has set it to 1.
    ResetTextCommandWorld();
    test::ResetInterpreterWorld();
    Define(c.script);
    c.check();
  }
}

// The fields have their sizes: a longer text is cut on a character
// boundary, and the chip table keeps its first 1000 entries.
TEST_F(TextCommandsTest, TextsLongerThanTheirFieldsAreCutOnACharacterBoundary) {
  const std::string a300(300, 'a');
  // 253 single bytes and then two-byte characters: byte 255 would split one.
  const std::string straddle = std::string(253, 'b') + "ああ";
  // The limits count Shift-JIS bytes, in which あ takes two, not the three it has in this source
  // file.
  Define("defaultfont \"" + a300 + "\"");
  EXPECT_EQ(defaultFontFace.size(), 255u);
  // 253 + 2 = 255 fills the field exactly, and the second あ is left off.
  Define("defaultfont \"" + straddle + "\"");
  EXPECT_EQ(defaultFontFace.size(), 255u) << "the first あ fits whole";
  // 254 + 2 = 256 is one byte too many, so the cut goes back to 254 instead of keeping half a
  // character.
  Define("defaultfont \"" + std::string(254, 'b') + "ああ\"");
  EXPECT_EQ(defaultFontFace.size(), 254u) << "the あ across the limit is dropped whole";
  Define("clickstr \"" + std::string(400, 'c') + "\", 1");
  EXPECT_EQ(clickstrChars.size(), 255u);
  Main("font \"" + a300 + "\" : rubyon 1,1,\"" + a300 + "\"");
  EXPECT_EQ(selectedFontFace.size(), 255u);
  EXPECT_EQ(RubySettings.fontFace.size(), 255u);

  std::string many;
  // Each round adds the text expression "ああ" and a plus sign; 160 rounds of four bytes make 640.
  for (int i = 0; i < 160; ++i) many += "\"ああ\"+";
  // The last plus sign still needs an operand, and the empty text adds nothing to the length.
  many += "\"\"";
  // 640 bytes each time; appended to the defaults, still 511 at most.
  Define("setkinsoku " + many + ", " + many);
  // With two-byte characters alone the 511 bytes cannot be filled: 255 characters make 510, and
  // one more would be split.
  EXPECT_EQ(KinsokuRules.noLineStart.size(), 510u);
  EXPECT_EQ(KinsokuRules.noLineEnd.size(), 510u);
  // addkinsoku appends to what is there, so the full list from setkinsoku has to make way for the
  // defaults first.
  RestoreKinsokuDefaults();
  // The one-byte x makes the length odd, so the limit can be met exactly: 20 default characters
  // are 40 bytes, plus 1 for x, plus 235 characters of 2 bytes, gives 511.
  Define("addkinsoku \"x\" + " + many + ", \"\"");
  EXPECT_EQ(KinsokuRules.noLineStart.size(), 511u);

  // Five chips more than the table holds. Its last entry stays 1000, so the surplus is dropped and
  // does not push out earlier entries.
  std::string chips = "for %1 = 1 to 1005 : windowchip %1 : next";
  Define(chips);
  ASSERT_EQ(WindowChips.sprites.size(), 1000u);
  EXPECT_EQ(WindowChips.sprites.back(), 1000);
}

// ---- errors ----------------------------------------------------------------------

struct ErrorCase {
  const char* script;
  // Chooses the block the script runs in: true for *define, false for *start.
  bool define;
  const char* title;
  const char* message;
};

TEST_F(TextCommandsTest, EveryMisuseIsItsOwnFatalError) {
  const ErrorCase cases[] = {
      {"linkcolor 102030,#405060", true, "エラー", "linkcolor命令の第一引数はリンク部分の#カラー指定です。"},
      {"linkcolor #102030, 405060", true, "エラー", "linkcolor命令の第ニ引数はアクティブ時の#カラー指定です。"},
      {"linkcolor #10203,#405060", true, "構文エラー", "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"setcolor 256,#ff0000", true, "エラー", "setcolorの番号は0-255です"},
      {"setcolor -1,#ff0000", false, "エラー", "setcolorの番号は0-255です"},
      {"setcolor 1,", true, "構文エラー", "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"setcolor 1 #ff0000", true, "構文エラー", "コンマが必要なところにコンマが有りません。"},
      {"setcursor 2,\"c.bmp\",0,0", false, "エラー", "カーソルは０（通常）と１（クリック消去用）です。"},
      {"abssetcursor -1,\"c.bmp\",0,0", false, "エラー", "カーソルは０（通常）と１（クリック消去用）です。"},
      {"ispage 1", false, "構文エラー", "ispageの引数は数字変数です。"},
      {"getcursorpos 1,%2", false, "構文エラー", "getcurposの第１，２引数は数字変数です。"},
      {"getcursorpos %1,2", false, "構文エラー", "getcurposの第１，２引数は数字変数です。"},
      {"getnextline $1,%2", false, "構文エラー", "getnextlineの第１，２引数は数字変数です。"},
      {"kinsoku yes", false, "エラー", "kinsoku命令にはonかoffを指定してください。"},
      {"kinsoku", false, "エラー", "kinsoku命令にはonかoffを指定してください。"},
      {"setwindow 8,16,-1,3,24,24,0,2,20,1,1,#999999,0,0,319,239", false, "エラー",
       "setwindowの縦横文字数指定が間違っています。"},
      {"setwindow3 8,16,20,-1,24,24,0,2,20,1,1,#999999,0,0,319,239", false, "エラー",
       "setwindowの縦横文字数指定が間違っています。"},
      {"br : br : br : br : br : br : br : br : br : br : br : br : br : br : br : br", false, "エラー",
       "文字が枠をはみ出してしまいました。"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    // A script that ends in an error may have done part of its work, so each case starts from a
    // reset.
    ResetTextCommandWorld();
    const test::RecordedBox box = c.define ? DefineError(c.script) : MainError(c.script);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
  }
}

// ---- the cursor --------------------------------------------------------------------

TEST_F(TextCommandsTest, CursorPositionsFollowTheWindowGeometryInBothDirections) {
  struct Case {
    const char* script;
    // In pixels. Horizontally, locate 3,2 gives 21 + 3 * 26 = 99 and 16 + 2 * 28 = 72. Vertically
    // the lines run from right to left, so x is 21 + 20 * 26 = 541 and y is 16 + 3 * 28 = 100.
    int32_t x, y;
  };
  // The reset window: (21, 16), 23 cells by 16 lines, advances 26 and 28.
  const Case cases[] = {
      {"locate 3,2 : getcursorpos %1,%2", 99, 72},
      {"locate 0,0 : getcursorpos %1 , %2", 21, 16},
      {"locate 3,2 : tateyoko 1 : getcursorpos %1,%2", 99, 72},  // mid-page: not vertical yet
      {"tateyoko 1 : locate 3,2 : getcursorpos %1,%2", 21 + (23 - 2 - 1) * 26, 16 + 3 * 28},
      {"locate 3,2 : getnextline %1,%2", 21, 16 + 3 * 28},
      {"tateyoko 1 : locate 3,2 : getnextline %1,%2", 21, 16 + 3 * 28},
      {"locate 3,2 : getcursorpos %3,%4", 50, 72},  // %3 has a limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ResetTextCommandWorld();
    std::fill(std::begin(NumVariables), std::end(NumVariables), 0);
    ClearIntLimits();
    // Limits %3 to 0 through 50: the x of 99 is stored as 50, while %4 has no limit and takes 72
    // unchanged.
    SetIntLimit(3, 0, 50);
    Main(c.script);
    // The case with the limit writes to %3 and %4, the others to %1 and %2.
    const bool limited = std::string(c.script).find("%3") != std::string::npos;
    EXPECT_EQ(NumVariables[limited ? 3 : 1], c.x);
    EXPECT_EQ(NumVariables[limited ? 4 : 2], c.y);
  }
}

TEST_F(TextCommandsTest, TateyokoTakesEffectAtOnceOnAnEmptyPageElseAtTheNextPage) {
  Main("tateyoko 1");
  EXPECT_EQ(verticalText, 1);
  EXPECT_EQ(verticalTextPending, 1);

  ResetTextCommandWorld();
  // Moving the cursor is enough for the page to count as begun, even though no text was written.
  Main("locate 1,0 : tateyoko 1");
  EXPECT_EQ(verticalText, 0);
  EXPECT_EQ(verticalTextPending, 1);
  // The page wait of the next text takes the pending direction.
  skipMode = 1;
  // After the C++ escapes the script text ends in a single backslash, the page wait. No click is
  // supplied for it; skipMode is on instead.
  Main("puttext \"あ\\\"");
  EXPECT_EQ(verticalText, 1);
}

// ---- the page and the text ---------------------------------------------------------

TEST_F(TextCommandsTest, ATableColourSetInTheDefineBlockColoursTextInTheMainScript) {
  TextWindowSettingsT& s = TextWindowSettings;
  // The first cell covers 10 to 29 in both directions, so pixel (15, 15) lies inside the first
  // character. The white window colour leaves the picture under it as it is.
  s.x = 10, s.y = 10, s.charsPerLine = 10, s.lines = 6;
  s.fontWidth = s.fontHeight = 20, s.charAdvance = 20, s.lineAdvance = 24;
  s.windowColor = 0xFFFFFF, s.shadow = 0, s.speed = 0;
  Define("setcolor 0,#ff0000");
  // &0 inside the text switches to entry 0 of the colour table.
  Main("puttext \"&0あ\"");
  EXPECT_EQ((std::vector{TextColor.red, TextColor.green, TextColor.blue}), (std::vector{255, 0, 0}));
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), (Bgr{0, 0, 255}));
}

TEST_F(TextCommandsTest, PutTextAndBrWriteThePageAndTheLog) {
  TextWindowSettings.speed = 0;
  Main("mov $1, \"い\" : puttext \"あ\" + $1 + \"/\" : br : puttext \"う\"");
  EXPECT_EQ(Utf8(TextLog.pageText), "あい\nう\n");
  EXPECT_EQ(TextCursor.line, 2);
  EXPECT_EQ(TextCursor.column, 0);
  Main("textcommit");
  ASSERT_FALSE(TextLog.pages.empty());
  EXPECT_EQ(Utf8(TextLog.pages.back()), "あい\nう\n");
  EXPECT_EQ(TextLog.pageText, "");
}

TEST_F(TextCommandsTest, TextclearCommitsAndClearsThePageButKeepsItsTextButtons) {
  TextWindowSettings.speed = 0;
  // The angle brackets make あ a text button and do not reach the log. The font command comes after
  // the text, so its face is still waiting when the page is cleared.
  Main("puttext \"<あ>い\" : font \"次\"");
  ASSERT_EQ(TextButtonTable.count, 1);
  const int32_t next = nextTextButton;
  // Makes sure there is drawn text; otherwise the check for an empty layer after textclear would
  // prove nothing.
  ASSERT_TRUE(std::any_of(TextCoverage.begin(), TextCoverage.end(), [](uint8_t c) { return c > 0; }));
  Main("textclear");
  EXPECT_EQ(TextCursor.line, 0);
  EXPECT_EQ(TextCursor.column, 0);
  EXPECT_TRUE(std::all_of(TextCoverage.begin(), TextCoverage.end(), [](uint8_t c) { return c == 0; }));
  ASSERT_FALSE(TextLog.pages.empty());
  EXPECT_EQ(Utf8(TextLog.pages.back()), "あい\n");
  // Clearing begins a new page, and that is when a chosen face comes into use.
  EXPECT_EQ(Utf8(textFontFace), "次");
  EXPECT_EQ(TextButtonTable.count, 1);
  EXPECT_EQ(nextTextButton, next);
  EXPECT_EQ(textWindowShown, 1);
  EXPECT_EQ(textWindowDrawn, 1);
}

TEST_F(TextCommandsTest, TexecEndsTheWaitHandedToTheTextgosubRoutine) {
  struct Case {
    int32_t kind, atLineEnd, column;
    int32_t line, columnAfter;
    bool committed;
  };
  const Case cases[] = {
      {1, 0, 3, 0, 0, true},   // a page wait: the new page
      {0, 1, 3, 2, 0, false},  // a click wait at the line's end: its line break
      {0, 1, 0, 1, 0, false},  // ... not at the start of a line
      {0, 0, 3, 1, 3, false},  // a click wait inside the line: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at line end " << c.atLineEnd << " column " << c.column);
    ResetTextCommandWorld();
    // Gives the page some text, so that a page wait has something to commit to the log.
    AppendLogText(S("あ"));
    const size_t pagesBefore = TextLog.pages.size();
    TextCursor = TextCursorT{c.column, 1};
    // The pending wait is set by hand, as if the textgosub routine had just been entered, so texec
    // can be tested without running one.
    textgosubPending = 1;
    textgosubKind = c.kind;
    textGosubAtLineEnd = c.atLineEnd;
    Main("texec");
    EXPECT_EQ(textgosubPending, 0);
    EXPECT_EQ(TextCursor.line, c.line);
    EXPECT_EQ(TextCursor.column, c.columnAfter);
    EXPECT_EQ(TextLog.pages.size(), pagesBefore + (c.committed ? 1 : 0));
    // A second texec has nothing pending.
    Main("texec");
    EXPECT_EQ(TextCursor.line, c.line);
  }
}

TEST_F(TextCommandsTest, TheTextgosubRoutineSeesClickAndPageWaitsThroughIspage) {
  TextWindowSettings.speed = 0;
  // Each call stores ispage into the next variable, from %10 on.
  Define("textgosub *tg");
  // %%1 is the variable whose number is in %1. The click wait @ stores 0 in %10, the page wait
  // stores 1 in %11, and %1 ends at 12 after two calls. The goto keeps the script from running
  // into the routine at its end.
  Main("mov %1, 10\nあいう@えお\\\nか\ngoto *fin\n*tg\nispage %%1 : inc %1 : texec : return\n*fin");
  EXPECT_EQ(NumVariables[10], 0);
  EXPECT_EQ(NumVariables[11], 1);
  EXPECT_EQ(NumVariables[1], 12);
  EXPECT_EQ(TextCursor.line, 1) << "the page wait's texec began a new page";
}

// ---- showing and hiding ------------------------------------------------------------

// A window of 10 x 6 cells in (0, 0) - (239, 179), tinted grey, on a light
// backdrop; text in solid blocks of its colour.
void GreyWindow() {
  TextWindowSettingsT& s = TextWindowSettings;
  s.x = 10, s.y = 10, s.charsPerLine = 10, s.lines = 6;
  s.fontWidth = s.fontHeight = 20, s.charAdvance = 20, s.lineAdvance = 24;
  s.windowColor = 0x808080, s.shadow = 0, s.speed = 0;
  s.windowLeft = 0, s.windowTop = 0, s.windowRight = 239, s.windowBottom = 179;
}

constexpr Bgr kBackdrop{200, 200, 200};
// The window colour 0x80 is 128 and the backdrop 200. Taking the value from the engine's table
// makes the expected pixel agree with its rounding.
const uint8_t kTint = AlphaTable[128][200];
const Bgr kTinted{kTint, kTint, kTint};
constexpr Bgr kWhite{255, 255, 255};

TEST_F(TextCommandsTest, TexthideKeepsTheBackgroundAndLeavesTextOutOfEveryRecomposition) {
  GreyWindow();
  Backdrop(kBackdrop);
  Main("puttext \"あ\"");
  ASSERT_EQ(PixelAt(BackBuffer, 15, 15), kWhite);
  ASSERT_EQ(PixelAt(BackBuffer, 100, 100), kTinted);
  Main("texthide");
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kTinted) << "the text went, the window stays";
  EXPECT_EQ(PixelAt(BackBuffer, 260, 200), kBackdrop);
  // Text shown while hidden is drawn and goes into the layers ...
  Main("puttext \"い\"");
  EXPECT_EQ(PixelAt(BackBuffer, 15, 39), kWhite);
  // ... but a recomposition leaves it out until textshow.
  ComposeRect(nullptr);
  // ComposeRect comes first and the effect after it; BackBuffer is looked at once both have run.
  RunEffect(1, 0, std::string(), nullptr);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 39), kTinted);
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kTinted);
  // Both texts return, including the one written while text was hidden.
  Main("textshow");
  EXPECT_EQ(textHidden, 0);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kWhite);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 39), kWhite);
}

TEST_F(TextCommandsTest, TextoffAndTextonTakeTheWindowAndItsChipsOffAndOn) {
  GreyWindow();
  Backdrop(kBackdrop);
  Define("windowchip 4 : windowchip 2000");
  // erasetextwindow 0 would keep the window up, so textoff has to override the flag and then put
  // it back to 0.
  Main("puttext \"あ\" : erasetextwindow 0 : textoff");
  EXPECT_EQ(eraseTextWindow, 0) << "forced only for the call";
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(SpriteTable.visible[4], 0);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kBackdrop);
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kBackdrop);
  Main("texton");
  EXPECT_EQ(SpriteTable.visible[4], 1);
  EXPECT_EQ(textWindowShown, 1);
  EXPECT_EQ(textWindowDrawn, 1);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kWhite) << "the page's text comes back with it";
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kTinted);
  // Right and bottom are inclusive: 0 to 239 is 240 pixels, and a width taken as right minus left
  // would miss this corner.
  EXPECT_EQ(PixelAt(BackBuffer, 239, 179), kTinted) << "the effect reaches the inclusive corner";
}

TEST_F(TextCommandsTest, TextmodeHidesAShownWindowFirst) {
  GreyWindow();
  Backdrop(kBackdrop);
  // The text brings the window up first, so that textmode 0 has one to hide.
  Main("puttext \"あ\" : textmode 0");
  EXPECT_EQ(textMode, 0);
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kBackdrop);
  // Text mode is still 0 from the run before, which is what makes this text an error.
  const test::RecordedBox box = MainError("puttext \"あ\"");
  EXPECT_EQ(box.title, "エラー！");
  EXPECT_EQ(test::Message(box), "textmodeが非表示設定なのに文字を書こうとしました。");
}

// With no speed menu item set, textspeeddefault gives -1. An indent of 2147483647 is stored as
// 10000, the upper bound.
TEST_F(TextCommandsTest, MainScriptSettingsLeaveTheirState) {
  const StateCase cases[] = {
      {"locate 4,5", [] { EXPECT_EQ((std::vector{TextCursor.column, TextCursor.line}), (std::vector{4, 5})); }},
      {"textspeed -1", [] { EXPECT_EQ(TextWindowSettings.speed, -1); }},
      {"textspeed 5 : textspeeddefault", [] { EXPECT_EQ(TextWindowSettings.speed, -1); }},
      {"textspeeddefault", [] {}},
      {"erasetextwindow 0", [] { EXPECT_EQ((std::vector{eraseTextWindow, eraseTextWindow2}), (std::vector{0, 0})); }},
      {"erasetextwindow 2", [] { EXPECT_EQ((std::vector{eraseTextWindow, eraseTextWindow2}), (std::vector{1, 1})); }},
      {"erasetextwindow 2 : erasetextwindow 1", [] {
         // Value 2 sets both flags, so going back to 1 has to clear the second one again.
         EXPECT_EQ((std::vector{eraseTextWindow, eraseTextWindow2}), (std::vector{1, 0}));
       }},
      {"kinsoku off", [] { EXPECT_EQ(kinsokuOff, 1); }},
      {"kinsoku OFF : kinsoku on", [] { EXPECT_EQ(kinsokuOff, 0); }},
      {"indent 2", [] { EXPECT_EQ(indentCount, 2); }},
      {"indent 2147483647", [] { EXPECT_EQ(indentCount, 10000); }},
      {"setfont \"ｆ\"", [] {
         EXPECT_EQ(Utf8(selectedFontFace), "ｆ");
         EXPECT_EQ(textFontFace, "") << "the face in use changes at the next page";
       }},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.script);
    ResetTextCommandWorld();
    Main(c.script);
    c.check();
  }
  ResetTextCommandWorld();
  // With a speed menu item chosen, textspeeddefault gives that item's number, 40, in place of the
  // -1 in the table above.
  textSpeedMenuItem = 1;
  Main("textspeeddefault");
  EXPECT_EQ(TextWindowSettings.speed, 40);
}

TEST_F(TextCommandsTest, SetcursorAndAbssetcursorLoadTheCursorImages) {
  Block("c0.bmp", 12, 10, {1, 2, 3});
  Block("c1.bmp", 30, 8, {4, 5, 6});
  Main("setcursor 0, \"c0.bmp\", 4, -2 : abssetcursor 1, \":c/3,0,0;c1.bmp\", 300, 200");
  // setcursor marks its position as relative, abssetcursor as absolute; negative offsets are kept.
  EXPECT_EQ((std::vector{ClickGlyph.relative[0], ClickGlyph.x[0], ClickGlyph.y[0]}), (std::vector{1, 4, -2}));
  EXPECT_EQ((std::vector{ClickGlyph.relative[1], ClickGlyph.x[1], ClickGlyph.y[1]}), (std::vector{0, 300, 200}));
  EXPECT_EQ(ClickGlyph.spec[0], "c0.bmp");
  EXPECT_EQ(ClickGlyph.spec[1], ":c/3,0,0;c1.bmp");
  EXPECT_EQ(ClickGlyph.surface[0].dib.width, 12);
  // The /3 in the image text divides the 30 pixels of c1.bmp into three cells of 10.
  EXPECT_EQ(ClickGlyph.surface[1].SurfaceCellWidth(), 10);
}

// ---- the window ------------------------------------------------------------------

TEST_F(TextCommandsTest, SetwindowDefinesTheGeometryAndTheLookAndClearsThePage) {
  TextWindowSettings.speed = 0;
  Main("puttext \"あ\" : locate 2,1");
  ASSERT_EQ(textWindowShown, 1);
  // The two numbers after the font size are gaps added to it: 24 + 0 = 24 from character to
  // character and 24 + 2 = 26 from line to line.
  Main("setwindow 8,16,20,3,24,24,0,2,30,0,1,#123456,4,5,300,200");
  const TextWindowSettingsT& s = TextWindowSettings;
  EXPECT_EQ((std::vector{s.x, s.y, s.charsPerLine, s.lines}), (std::vector{8, 16, 20, 3}));
  EXPECT_EQ((std::vector{s.fontWidth, s.fontHeight, s.charAdvance, s.lineAdvance}), (std::vector{24, 24, 24, 26}));
  EXPECT_EQ((std::vector{s.speed, s.bold, s.shadow}), (std::vector{30, 0, 1}));
  EXPECT_EQ(s.windowColor, 0x123456);
  EXPECT_EQ((std::vector{s.windowLeft, s.windowTop, s.windowRight, s.windowBottom}), (std::vector{4, 5, 300, 200}));
  EXPECT_EQ(textWindowShown, 0) << "the window comes back with the next text";
  EXPECT_EQ((std::vector{TextCursor.column, TextCursor.line}), (std::vector{0, 0}));
  EXPECT_TRUE(TextLog.pages.empty()) << "the log was cleared";
  EXPECT_EQ(TextLog.pageText, "");
  // Characters 24 pixels apart, lines 26.
  Main("locate 2,1 : getcursorpos %1,%2");
  EXPECT_EQ(NumVariables[1], 8 + 2 * 24);
  EXPECT_EQ(NumVariables[2], 16 + 26);
}

TEST_F(TextCommandsTest, Setwindow3KeepsTheLog) {
  TextWindowSettings.speed = 0;
  Main("puttext \"あ\" : textcommit");
  ASSERT_EQ(TextLog.pages.size(), 1u);
  // The same geometry goes to both commands, so the lost log can only come from the difference
  // between setwindow3 and setwindow.
  Main("setwindow3 8,16,20,3,24,24,0,2,0,0,0,#999999,0,0,319,239");
  EXPECT_EQ(TextLog.pages.size(), 1u);
  Main("setwindow 8,16,20,3,24,24,0,2,0,0,0,#999999,0,0,319,239");
  EXPECT_TRUE(TextLog.pages.empty());
}

TEST_F(TextCommandsTest, AnImageLookSizesTheWindowByItsCell) {
  Block("win.bmp", 120, 40, {10, 20, 30});
  Main("setwindow 8,208,20,1,24,24,0,2,0,0,0,\":c/2,0,0;win.bmp\",0,200");
  const TextWindowSettingsT& s = TextWindowSettings;
  // A window colour of -1 marks a window drawn from an image.
  EXPECT_EQ(s.windowColor, -1);
  EXPECT_EQ(s.windowImage, ":c/2,0,0;win.bmp");
  // Two cells share the 120 pixels, so one is 60 wide and 40 high. From (0, 200) the inclusive
  // corner is 0 + 60 - 1 = 59 and 200 + 40 - 1 = 239.
  EXPECT_EQ((std::vector{s.windowLeft, s.windowTop, s.windowRight, s.windowBottom}), (std::vector{0, 200, 59, 239}));
  // A colour look afterwards frees the image.
  Main("setwindow 8,16,20,3,24,24,0,2,0,0,0,#999999,0,0,319,239");
  EXPECT_FALSE(windowSurface.HasImage());
}

TEST_F(TextCommandsTest, Setwindow2RecomposesTheWindowOnceWithItsNewLook) {
  GreyWindow();
  Backdrop(kBackdrop);
  Block("pane.bmp", 40, 30, {0, 200, 0});
  Main("puttext \"あ\"");
  ASSERT_EQ(PixelAt(BackBuffer, 100, 100), kTinted);
  // The same tint again is not applied over the old window.
  Main("setwindow2 #808080");
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kTinted);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kWhite);
  EXPECT_EQ(PixelAt(BackBuffer, 260, 200), kBackdrop);
  Main("setwindow2 #ffffff");
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kBackdrop) << "a white window leaves the picture";
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kWhite);
  EXPECT_EQ(textWindowShown, 1);
  EXPECT_EQ(textWindowDrawn, 1);
  // An image look keeps the rectangle.
  Main("setwindow2 \":c;pane.bmp\"");
  const TextWindowSettingsT& s = TextWindowSettings;
  EXPECT_EQ(s.windowColor, -1);
  EXPECT_EQ((std::vector{s.windowLeft, s.windowTop, s.windowRight, s.windowBottom}), (std::vector{0, 0, 239, 179}));
  // (30, 25) is inside the image but just right of the first character, which ends at 29. (100,
  // 100) is in the window but beyond the image, so the backdrop shows there without a tint.
  EXPECT_EQ(PixelAt(BackBuffer, 30, 25), (Bgr{0, 200, 0}));
  EXPECT_EQ(PixelAt(BackBuffer, 100, 100), kBackdrop);
  EXPECT_EQ(PixelAt(BackBuffer, 15, 15), kWhite) << "the text is composed over the image";
}

}  // namespace
}  // namespace velm
