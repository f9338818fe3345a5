// The text display in process on a 320x240 screen with synthetic glyphs:
// display lines against the state they leave (colour, speed, variables,
// cursor, log bytes, text buttons), pacing on virtual time with the
// presents it makes, the waits, and a golden page.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "golden.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "platform/glyphs.h"
#include "platform/png_writer.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"
#include "text_world.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

constexpr int32_t kW = 320, kH = 240;

// Passes everything to the fixture's backend and counts the presents.
class CountingBackend : public platform::Backend {
 public:
  explicit CountingBackend(test::TestBackend& inner) : inner_(inner) {}
  int presents = 0;
  uint32_t Now() override { return inner_.Now(); }
  void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
  void PumpInput() override { inner_.PumpInput(); }
  bool OnEmptyPoll() override { return inner_.OnEmptyPoll(); }
  int DisplayBitsPerPixel() override { return inner_.DisplayBitsPerPixel(); }
  void DesktopSize(int32_t& w, int32_t& h) override { inner_.DesktopSize(w, h); }
  void WindowCreated(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowChanged(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowDestroyed(platform::WindowHandle) override {}
  void Present(platform::WindowHandle, const platform::WindowPicture&) override { ++presents; }
  int MessageBox(platform::WindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t type) override {
    return inner_.MessageBox(owner, text, title, type);
  }
  void Observe(const std::string& kind, const std::string& text) override {
    kindsAtText.push_back(textgosubKind);
    inner_.Observe(kind, text);
  }
  // textgosubKind as each display line began.
  std::vector<int32_t> kindsAtText;
  [[noreturn]] void Exit(int code) override { throw test::ProcessExit{code}; }

 private:
  test::TestBackend& inner_;
};

// Each character a frame with a bar whose place depends on the code point,
// so that pictures tell characters apart.
std::vector<platform::Rect> Blocks(uint32_t cp, int32_t w, int32_t h) {
  const int32_t t = std::max(1, w / 8);
  const int32_t bar = int32_t(cp % 5) * (h - 3 * t) / 5 + t;
  return {platform::Rect{0, 0, w, t}, platform::Rect{0, h - t, w, h}, platform::Rect{0, 0, t, h},
          platform::Rect{w - t, 0, w, h}, platform::Rect{t, bar, w - t, bar + t}};
}

// A window of 10 cells by 6 lines that fits the small screen.
void SmallWindow() {
  test::ResetTextWorld();
  TextWindowSettingsT& s = TextWindowSettings;
  s.x = 10;
  s.y = 10;
  s.charsPerLine = 10;
  s.lines = 6;
  s.fontWidth = s.fontHeight = 20;
  s.charAdvance = 20;
  s.lineAdvance = 24;
}

class TextDisplayTest : public test::InterpreterTest {
 protected:
  TextDisplayTest() : counting_(scope_.backend) {
    platform::SetBackend(&counting_);
    ScreenSize = ScreenSizeT{kW, kH};
    CreateScreenSurfaces();
    CreateGlyphCanvas();
    CreateTextColorLayer();
    platform::SetSyntheticGlyphSource(Blocks);
    ClearGlyphCoverageCache();
    ResetEffectTable();
    GraphicsResetState();
    test::ResetTextWorld();
    platform::WindowDesc desc;
    // Paints as the main window does.
    desc.proc = [](platform::WindowHandle w, uint32_t m, platform::WParam wp, platform::LParam) -> platform::LResult {
      if (m == platform::WM_PAINT) {
        platform::BeginPaint(w);
        PaintBackBuffer(platform::GetWindowPicture(w));
        platform::EndPaint(w);
      }
      // What the text display reads of the last message.
      enginePtr->lastMessage = int32_t(m);
      if (m == platform::WM_CHAR) enginePtr->inputX = int32_t(wp);
      return 0;
    };
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kW, kH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    SmallWindow();
  }
  ~TextDisplayTest() override {
    platform::SetSyntheticGlyphSource({});
    ClearGlyphCoverageCache();
    skipMode = 0;
    ScreenSize = ScreenSizeT{};
    test::ResetTextWorld();
    TextColorLayer.ResetSurface();
    TextCoverage.clear();
    textLayerWidth = textLayerHeight = 0;
    lookbackEnabled = 0;
    ConstructTextLog();
    platform::SetBackend(&scope_.backend);
  }

  static void Show(const std::string& utf8) { ShowText(test::Sjis(utf8).c_str()); }
  // The fatal box of showing a line.
  test::RecordedBox ShowToError(const std::string& utf8) {
    return test::ExpectFatal(scope_, [&] { Show(utf8); });
  }
  static std::string LogPage() { return TextLog.pageText; }
  uint32_t Clock() const { return scope_.backend.clock; }

  CountingBackend counting_;
};

std::string S(const std::string& utf8) { return test::Sjis(utf8); }

struct LineCase {
  const char* name;
  std::string line;       // UTF-8
  std::string log;        // UTF-8: the page being written afterwards
  int32_t column, line_;  // the cursor afterwards
  std::function<void()> setup = [] {};
  std::function<void()> check = [] {};
};

TEST_F(TextDisplayTest, DisplayLinesAgainstTheStateTheyLeave) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  const TextWindowSettingsT& s = TextWindowSettings;
  const LineCase cases[] = {
      {"two characters and the line end", "あい", "あい\n", 0, 1},
      {"half-width letters share a cell", "ab/", "ab", 1, 0},
      {"a single byte before a two-byte character is a cell alone", "aあ/", "aあ", 2, 0},
      {"a lone last byte is drawn and the line ends", "abc", "abc\n", 0, 1},
      {"blanks neither draw nor advance", "あ い\t/", "あい", 2, 0},
      {"a colour", "#ff8000あ", "あ\n", 0, 1, [] {},
       [] {
         EXPECT_EQ((std::vector<int32_t>{TextColor.red, TextColor.green, TextColor.blue}),
                   (std::vector<int32_t>{255, 128, 0}));
       }},
      {"a table colour", "&3あ", "あ\n", 0, 1, [] { TextColorTable[3] = 0x102030; },
       [] { EXPECT_EQ(TextColor.green, 0x20); }},
      {"a table colour out of range keeps the colour", "&300あ", "あ\n", 0, 1, [] {},
       [] { EXPECT_EQ(TextColor.red, 255); }},
      {"a speed", "!s5あ", "あ\n", 0, 1, [] {}, [&] { EXPECT_EQ(s.speed, 5); }},
      {"a speed without digits is instant", "!sあ", "あ\n", 0, 1, [] {}, [&] { EXPECT_EQ(s.speed, 0); }},
      {"the default speed is the menu's", "!sdあ", "あ\n", 0, 1, [] {}, [&] { EXPECT_EQ(s.speed, -1); }},
      {"the default speed with a speed menu", "!sdあ", "あ\n", 0, 1, [] { textSpeedMenuItem = 1; },
       [&] { EXPECT_EQ(s.speed, 40); }},
      {"an unknown bang is dropped", "!xあ", "xあ\n", 0, 1},
      {"timed waits leave nothing", "あ!w10い!d10う", "あいう\n", 0, 1},
      {"a number in braces", "{%10,5}あ", "あ\n", 0, 1, [] {}, [] { EXPECT_EQ(NumVariables[10], 5); }},
      {"several entries in braces", "{%10,-7, $3,文字,\n%11,+2}あ", "あ\n", 0, 1, [] {},
       [] {
         EXPECT_EQ(NumVariables[10], -7);
         EXPECT_EQ(std::string(StrVariables[3].view()), S("文字"));
         EXPECT_EQ(NumVariables[11], 2);
       }},
      {"the whole 32-bit range in braces", "{%10,-2147483648,%11,2147483647}あ", "あ\n", 0, 1, [] {},
       [] {
         EXPECT_EQ(NumVariables[10], INT32_MIN);
         EXPECT_EQ(NumVariables[11], INT32_MAX);
       }},
      {"braces end at the line's end", "あ{%10,9", "あ\n", 0, 1, [] {}, [] { EXPECT_EQ(NumVariables[10], 9); }},
      {"a variable out of range is not written", "{%5000,1}あ", "あ\n", 0, 1},
      {"a slash continues the line", "あ/", "あ", 1, 0},
      {"underscore takes the wait behind it", "あ_@い", "あい\n", 0, 1, [] {}, [] { EXPECT_EQ(clickGlyphShown, 0); }},
      {"a click wait places the cursor at the pen", "あ@", "あ\n", 0, 1, [] {},
       [&] {
         EXPECT_EQ(clickGlyphShown, 1);
         EXPECT_EQ(ClickGlyph.screenX, s.x + s.charAdvance);
         EXPECT_EQ(ClickGlyph.screenY, s.y);
         EXPECT_EQ(waitGlyphKind, 0);
       }},
      {"an absolute cursor", "あ@", "あ\n", 0, 1,
       [] {
         ClickGlyph.relative[0] = 0;
         ClickGlyph.x[0] = 7;
         ClickGlyph.y[0] = 9;
       },
       [] { EXPECT_EQ(ClickGlyph.screenX, 7); }},
      {"click page mode passes the wait", "あ@", "あ\n", 0, 1, [] { clickPageMode = 1; },
       [] { EXPECT_EQ(clickGlyphShown, 0); }},
      {"a page wait commits and clears", "あい\\う", "う\n", 0, 1, [] {},
       [] {
         ASSERT_EQ(TextLog.pages.size(), 1u);
         EXPECT_EQ(TextLog.pages[0], S("あい"));
         EXPECT_EQ(clickGlyphShown, 2);
         EXPECT_EQ(waitGlyphKind, 1);
       }},
      {"a page wait at the end leaves the cursor at the top", "あ\\", "", 0, 0},
      {"a ruby group is logged with its reading", "(漢字/かんじ)です", "(漢字/かんじ)です\n", 0, 1},
      {"a reading longer than its base moves the column on", "(字/かんじ)/", "(字/かんじ)", 1, 0, [] {},
       [] { EXPECT_EQ(rubyBaseCentre, 10 + 3 * 20 / 2); }},
      {"a wrap without an indent logs nothing", "ああああああああああい", "ああああああああああい\n", 0, 2},
      {"a wrap with an indent logs the line feed and the spaces", "ああああああああああい",
       "ああああああああああ\n　い\n", 0, 2, [] { indentCount = 1; }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    NumVariables[10] = NumVariables[11] = 0;
    c.setup();
    Show(c.line);
    EXPECT_EQ(LogPage(), S(c.log));
    EXPECT_EQ(TextCursor.column, c.column);
    EXPECT_EQ(TextCursor.line, c.line_);
    c.check();
  }
}

// "表" is 0x95 0x5C: paired with a single byte before it, its trail byte
// would be read as a page wait.
TEST_F(TextDisplayTest, ASingleByteNeverTakesALeadByte) {
  const std::string line = "a" + S("表") + "b";
  ShowText(line.c_str());
  EXPECT_EQ(LogPage(), line + "\n");
  EXPECT_TRUE(TextLog.pages.empty()) << "no page wait";
  EXPECT_EQ(clickGlyphShown, 0);
  EXPECT_EQ(TextCursor.line, 1);
  // A lone last byte is drawn in a cell of its own and the line ends as
  // usual; so does a lone lead byte.
  ShowText("abc");
  int inked = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      inked += *TextCoverageAt(TextWindowSettings.x + 20 + x, TextWindowSettings.y + 24 + y) > 0;
    }
  }
  EXPECT_GT(inked, 0) << "the cell of the lone c";
  ShowText("\x82\xa0\x82");
  EXPECT_EQ(LogPage(), line + "\nabc\n\x82\xa0\x82\n");
  EXPECT_EQ(TextCursor.line, 3);
}

TEST_F(TextDisplayTest, TextButtonsAndTheirNumbers) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  const TextWindowSettingsT& s = TextWindowSettings;
  Show("<5はい>と<いいえ>");
  ASSERT_EQ(TextButtonTable.count, 2);
  const TextButtonT& yes = TextButtonTable.buttons[0];
  EXPECT_EQ(yes.number, 5);
  EXPECT_EQ(yes.label, S("はい"));
  EXPECT_EQ(yes.startX, s.x);
  EXPECT_EQ(yes.startY, s.y);
  EXPECT_EQ(yes.endX, s.x + 2 * s.charAdvance - 1);
  const TextButtonT& no = TextButtonTable.buttons[1];
  EXPECT_EQ(no.number, 5) << "a numbered button sets the next number to itself";
  EXPECT_EQ(no.label, S("いいえ"));
  EXPECT_EQ(no.startX, s.x + 3 * s.charAdvance);
  EXPECT_EQ(LogPage(), S("はいといいえ\n")) << "the label is logged, the markup is not";
  // The label is drawn in the link colour, and the colour comes back.
  EXPECT_EQ(PixelAt(TextColorLayer, s.x + 1, s.y + 1), (Bgr{0, 255, 255}));
  EXPECT_EQ(PixelAt(TextColorLayer, s.x + 2 * s.charAdvance + 1, s.y + 1), (Bgr{255, 255, 255}));

  // A new page starts the automatic numbers again.
  Show("\\<あ><い>");
  ASSERT_EQ(TextButtonTable.count, 2);
  EXPECT_EQ(TextButtonTable.buttons[0].number, 1);
  EXPECT_EQ(TextButtonTable.buttons[1].number, 2);
}

TEST_F(TextDisplayTest, ALabelOverTwoLines) {
  const TextWindowSettingsT& s = TextWindowSettings;
  // Begins in the last cell of the first line, ends on the next one.
  TextCursor.column = 9;
  Show("<あい>");
  ASSERT_EQ(TextButtonTable.count, 1);
  EXPECT_EQ(TextButtonTable.buttons[0].startX, s.x + 9 * s.charAdvance);
  EXPECT_EQ(TextButtonTable.buttons[0].endX, s.x + s.charAdvance - 1);
  // Ends exactly at the end of a line: the right edge of the text area.
  ClearTextPage();
  TextCursor.column = 8;
  Show("<あい>");
  EXPECT_EQ(TextButtonTable.buttons[0].endX, s.x + s.charAdvance * s.charsPerLine - 1);
  // Without its ">" the label runs to the line's end.
  ClearTextPage();
  Show("<うえ");
  EXPECT_EQ(TextButtonTable.count, 0);
  ClearTextPage();
  Show("<7うえ");
  EXPECT_EQ(nextTextButton, 7);
}

TEST_F(TextDisplayTest, FatalLines) {
  struct Case {
    const char* name;
    std::string line;
    std::string title, message;
    std::function<void()> setup = [] {};
  };
  const Case cases[] = {
      {"a slash in the middle", "あ/い", "エラー", "表示文中の、/の次は改行文字でなければなりません。"},
      {"braces without an entry", "{x}", "エラー", "表示文中の{}の指定が間違っています。"},
      {"an entry without its comma", "{%1 5}", "エラー", "表示文中の{}の指定が間違っています。"},
      {"a bad colour", "#12345あ", "構文エラー",
       "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"text while textmode is off", "あ", "エラー！", "textmodeが非表示設定なのに文字を書こうとしました。",
       [] { textMode = 0; }},
      {"a cell outside the window", "あ", "エラー！", "文字がウィンドウからはみ出ました",
       [] { TextWindowSettings.windowRight = 25; }},
      {"a cell outside the screen", "あ", "エラー！", "文字がウィンドウからはみ出ました",
       [] { TextWindowSettings.y = kH - 20; }},
      {"a line past the last", "あ", "エラー", "文字が枠をはみ出してしまいました。", [] { TextCursor.line = 5; }},
      {"a wrap past the last line", "ああああああああああい", "エラー", "文字が枠をはみ出してしまいました。",
       [] { TextCursor.line = 5; }},
      {"a textgosub wait on a full stack", "あ@", "スタックエラー", "textgosub処理のせいでスタックが溢れました。",
       [] {
         HookFlags.textgosubOn = 1;
         CallStack.depth = 1000;
       }},
      {"a ruby group that wraps on the last line", "ああああああああ(漢字/かんじ)", "エラー",
       "文字が枠をはみ出してしまいました。", [] { TextCursor.line = 5; }},
      {"a wrap past the last column of vertical text", "ああああああ。", "エラー", "文字が枠をはみ出してしまいました。",
       [] {
         verticalText = verticalTextPending = 1;
         TextCursor.line = 9;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    c.setup();
    const test::RecordedBox box = ShowToError(c.line);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(test::Message(box), c.message);
    HookFlags = HookFlagsT{};
    CallStack.depth = 0;
  }
}

TEST_F(TextDisplayTest, SixteenLinesEndAtTheLastUnlessThePageEnds) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  TextWindowSettings = TextWindowSettingsT{};
  ScreenSize = ScreenSizeT{kW, kH};
  TextWindowSettings.fontWidth = TextWindowSettings.fontHeight = 4;
  TextWindowSettings.charAdvance = 4;
  TextWindowSettings.lineAdvance = 5;
  TextWindowSettings.windowRight = kW;
  TextWindowSettings.windowBottom = kH;
  for (int i = 0; i < 15; ++i) Show("あ");
  EXPECT_EQ(TextCursor.line, 15);
  Show("あ\\");
  EXPECT_EQ(TextCursor.line, 0) << "a page wait at the end of line 15 starts a new page";
  for (int i = 0; i < 15; ++i) Show("あ");
  EXPECT_EQ(test::Message(ShowToError("あ")), "文字が枠をはみ出してしまいました。");
}

TEST_F(TextDisplayTest, VerticalTextBeginsInTheRightmostColumn) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  const TextWindowSettingsT& s = TextWindowSettings;
  verticalTextPending = 1;
  Show("あい@");
  EXPECT_EQ(verticalText, 1);
  EXPECT_EQ(ClickGlyph.screenX, s.x + (s.charsPerLine - 1) * s.charAdvance);
  EXPECT_EQ(ClickGlyph.screenY, s.y + 2 * s.lineAdvance);
  // A column holds `lines` cells: the seventh wraps into the next column.
  Show("かきくけこさし@");
  EXPECT_EQ(ClickGlyph.screenX, s.x + (s.charsPerLine - 3) * s.charAdvance);
  EXPECT_EQ(ClickGlyph.screenY, s.y + s.lineAdvance);
  // Taken only on an empty page.
  verticalTextPending = 0;
  Show("す");
  EXPECT_EQ(verticalText, 1);
}

// One present per cell while paced; an instant line shows the window once.
TEST_F(TextDisplayTest, PacingOnVirtualTime) {
  Show("あ");  // brings the window on
  TextWindowSettings.speed = 20;
  counting_.presents = 0;
  uint32_t before = Clock();
  Show("いうえ");
  EXPECT_EQ(counting_.presents, 3);
  EXPECT_GE(Clock() - before, 60u);
  EXPECT_LT(Clock() - before, 90u);

  TextWindowSettings.speed = 0;
  counting_.presents = 0;
  before = Clock();
  Show("おかき");
  EXPECT_EQ(counting_.presents, 1) << "speed 0: the window rectangle once, at the end";
  EXPECT_EQ(Clock(), before) << "no time passes";

  // The menu's speed for -1: middle (10 ms), fast (instant).
  TextWindowSettings.speed = -1;
  counting_.presents = 0;
  before = Clock();
  Show("くけ");
  EXPECT_GE(Clock() - before, 20u);
  EXPECT_EQ(counting_.presents, 2);
  textSpeedMenu = 2;
  counting_.presents = 0;
  Show("こ");
  EXPECT_EQ(counting_.presents, 1);
}

// A click or Enter hurries the rest of the line; the left flag stays set,
// so the next lines hurry at their first handled message too.
TEST_F(TextDisplayTest, AClickOrEnterHurriesTheLine) {
  for (const bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "enter" : "click");
    SmallWindow();
    ClickFlags = ClickFlagsT{};
    engine_.lastMessage = 0;
    Show("あ");
    TextWindowSettings.speed = 100;
    const uint32_t start = Clock();
    bool sent = false;
    scope_.backend.onPumpInput = [&] {
      if (sent || Clock() - start < 150) return;
      sent = true;
      platform::Message m;
      m.window = engine_.window;
      if (enter) {
        m.message = platform::WM_CHAR;
        m.wParam = 13;
      } else {
        ClickFlags.left = 1;
        m.message = platform::WM_LBUTTONUP;
      }
      platform::PostInputMessage(m);
    };
    Show("いうえおかき");
    const uint32_t took = Clock() - start;
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 250u) << "the rest of the line is shown at once";
    EXPECT_EQ(LogPage(), S("あ\nいうえおかき\n"));
    scope_.backend.onPumpInput = nullptr;
    EXPECT_EQ(skipToPageEnd, 0);
  }
  ClickFlags = ClickFlagsT{};
}

TEST_F(TextDisplayTest, ClickSkipPageSkipsToThePageWait) {
  Show("あ");
  TextWindowSettings.speed = 100;
  clickSkipPageMode = 1;
  scope_.backend.onPumpInput = [&] {
    if (!ClickFlags.left) {
      ClickFlags.left = 1;
      platform::Message m;
      m.window = engine_.window;
      m.message = platform::WM_LBUTTONUP;
      platform::PostInputMessage(m);
    }
  };
  Show("いう");
  scope_.backend.onPumpInput = nullptr;
  EXPECT_EQ(skipToPageEnd, 1);
  // Click waits pass and nothing is paced until the page wait.
  const uint32_t start = Clock();
  Show("えお@かき");
  EXPECT_EQ(clickGlyphShown, 0);
  EXPECT_EQ(Clock(), start);
  skipMode = 1;
  Show("く\\");
  EXPECT_EQ(skipToPageEnd, 0);
  EXPECT_EQ(clickGlyphShown, 2);
}

TEST_F(TextDisplayTest, SkipModeDoesNotPace) {
  TextWindowSettings.speed = 500;
  skipMode = 1;
  const uint32_t start = Clock();
  Show("あいう");
  EXPECT_EQ(Clock(), start);
  skipMode = 0;
}

// With textgosub each wait goes to the routine, which returns into the text.
TEST_F(TextDisplayTest, TextgosubTakesEachWait) {
  Script("*start\ngoto *main\n*tg\nreturn\n*main\nあいう@えお\\\nか@\n");
  SetLabelField(HookLabels.textgosub, "tg");
  HookFlags.textgosubOn = 1;
  counting_.kindsAtText.clear();
  EXPECT_EQ(Run(), (std::vector<std::string>{"あいう@", "えお\\", "か@"}));
  // What `ispage` tells the routine: 0 after the click wait, 1 after the page wait.
  EXPECT_EQ(counting_.kindsAtText, (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(textgosubPending, 1);
  EXPECT_EQ(textgosubKind, 0);
  EXPECT_EQ(textGosubAtLineEnd, 1) << "the cursor stood on the line feed after the last wait";
  EXPECT_EQ(clickGlyphShown, 0) << "the routine, not the display, waits";
  EXPECT_TRUE(TextLog.pages.empty()) << "texec, not the page wait, ends the page";
  EXPECT_EQ(checkpointEnabled, 0);
}

// Which cells of the page hold ink, one string per line ('#' inked), each
// without its empty cells at the end, the empty lines at the end left out.
// Horizontal cells are read in their top half and vertical ones in their
// right half, where no ruby reading reaches.
std::vector<std::string> InkedCells() {
  const TextWindowSettingsT& s = TextWindowSettings;
  const bool vertical = verticalText != 0;
  const int32_t lines = vertical ? s.charsPerLine : s.lines;
  const int32_t cells = vertical ? s.lines : s.charsPerLine;
  std::vector<std::string> page;
  for (int32_t ln = 0; ln < lines; ++ln) {
    std::string row;
    for (int32_t col = 0; col < cells; ++col) {
      const int32_t x = vertical ? s.x + (s.charsPerLine - ln - 1) * s.charAdvance + s.fontWidth / 2
                                 : s.x + col * s.charAdvance;
      const int32_t y = vertical ? s.y + col * s.lineAdvance : s.y + ln * s.lineAdvance;
      const int32_t w = vertical ? s.fontWidth / 2 : s.fontWidth;
      const int32_t h = vertical ? s.fontHeight : s.fontHeight / 2;
      bool ink = false;
      for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
          const uint8_t* c = TextCoverageAt(x + i, y + j);
          ink |= c && *c;
        }
      }
      row += ink ? '#' : '.';
    }
    row.erase(row.find_last_not_of('.') + 1);
    page.push_back(row);
  }
  while (!page.empty() && page.back().empty()) page.pop_back();
  return page;
}

// Ten cells to a line (six to a vertical column) and the rules of every run.
TEST_F(TextDisplayTest, WhereLinesBreak) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> cells;
    std::function<void()> setup = [] {};
  };
  const std::string longRun = "あ" + [] {
    std::string r;
    for (int i = 0; i < 12; ++i) r += "ー";
    return r;
  }() + "/";
  const Case cases[] = {
      {"a character that may not begin a line takes the one before it along", "ああああああああああ。/",
       {"#########", "##"}},
      {"kinsoku off: the width alone", "ああああああああああ。/", {"##########", "#"}, [] { kinsokuOff = 1; }},
      {"a character that may not end a line goes with the next", "あああああああああ（あ/", {"#########", "##"}},
      {"rules of the script's own", "あああああああああいう/", {"#########", "##"},
       [] { KinsokuRules.noLineStart = S("う"); }},
      {"an indented line", "ああああああああああ。/", {"#########", ".##"}, [] { indentCount = 1; }},
      {"a run longer than a line is broken once, not at every character", longRun, {"###", "##########"}},
      {"the same with an indent", longRun, {"####", ".#########"}, [] { indentCount = 1; }},
      {"a ruby base that would not fit goes to the next line whole", "ああああああああ(漢字/かんじ)/",
       {"########", "##"}},
      {"vertical: a base is kept whole by the rules", "あああああ(漢字/かんじ)/", {"#####", "##"},
       [] { verticalTextPending = 1; }},
      {"vertical with kinsoku off: the base is split", "あああああ(漢字/かんじ)/", {"######", "#"},
       [] {
         verticalTextPending = 1;
         kinsokuOff = 1;
       }},
      {"vertical: a character that may not begin a column", "ああああああ。/", {"#####", "##"},
       [] { verticalTextPending = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    indentCount = 0;
    c.setup();
    Show(c.line);
    EXPECT_EQ(InkedCells(), c.cells);
  }
  indentCount = 0;
  verticalTextPending = 0;
}

// "(字/ふりがな)": a reading two cells wide over a base of one moves the
// base half the difference on, and what follows by the whole of it.
TEST_F(TextDisplayTest, ALongReadingCentresItsBase) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const auto inkAt = [](int32_t x, int32_t y) { return *TextCoverageAt(x, y) > 0; };
  Show("(字/ふりがな)あ/");
  EXPECT_FALSE(inkAt(s.x + 9, s.y));
  EXPECT_TRUE(inkAt(s.x + 10, s.y)) << "the base at half the extra 20";
  EXPECT_FALSE(inkAt(s.x + 39, s.y));
  EXPECT_TRUE(inkAt(s.x + 40, s.y)) << "the next character a whole cell on";
  EXPECT_EQ(rubyBaseCentre, 20 + 3 * s.charAdvance / 2);
  EXPECT_EQ(TextCursor.column, 3);
  EXPECT_EQ(LogPage(), S("(字/ふりがな)あ"));

  // Near the line's end the group goes to the next line first.
  SmallWindow();
  Show("あああああああ(字/ふりがなを)/");
  EXPECT_EQ(TextCursor.line, 1);
  EXPECT_EQ(TextCursor.column, 2);
  EXPECT_TRUE(inkAt(s.x + 15, s.y + s.lineAdvance));
  EXPECT_FALSE(inkAt(s.x + 14, s.y + s.lineAdvance));

  // Vertically the base moves down, and no wrap is made at the group.
  SmallWindow();
  verticalTextPending = 1;
  Show("(字/ふりがな)/");
  const int32_t column = s.x + (s.charsPerLine - 1) * s.charAdvance;
  EXPECT_FALSE(inkAt(column + 15, s.y + 9));
  EXPECT_TRUE(inkAt(column + 15, s.y + 10));
  EXPECT_EQ(TextCursor.column, 2);
  verticalTextPending = 0;
}

// Where the pen goes after a wrap: the next cell, moved for ruby.
TEST_F(TextDisplayTest, ThePenAfterAWrap) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  const TextWindowSettingsT& s = TextWindowSettings;
  struct Case {
    const char* name;
    std::string line;
    int64_t x, y;  // from the window's first cell
    std::function<void()> setup = [] {};
  };
  const Case cases[] = {
      {"horizontal", "ああああああああああい@", 20, 24},
      {"horizontal with ruby", "ああああああああああい@", 20, 24 + 24 - 20, [] { RubySettings.on = 1; }},
      {"horizontal with ruby over the line", "(あ/あ)ああああああああああ@", 20, (24 + 10) + 10,
       [] { RubySettings.on2 = 1; }},
      {"vertical", "あああああああ@", 22 * 8, 24,
       [] {
         verticalTextPending = 1;
         TextWindowSettings.charAdvance = 22;
       }},
      {"vertical with ruby", "あああああああ@", 22 * 8 + 20 - 22, 24,
       [] {
         verticalTextPending = 1;
         TextWindowSettings.charAdvance = 22;
         RubySettings.on = 1;
       }},
  };
  // The click wait ends at once.
  skipMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    c.setup();
    Show(c.line);
    EXPECT_EQ(ClickGlyph.screenX, s.x + c.x);
    EXPECT_EQ(ClickGlyph.screenY, s.y + c.y);
  }
  skipMode = 0;
  verticalTextPending = 0;
}

// `clickstr "。",2` on a window of 16 lines: a click wait behind "。" on
// lines 0..13, a page wait on 14 and 15, each handed to `textgosub` here.
// A line shown without its script offsets (`puttext`) hands the wait on
// from where the script stands.
TEST_F(TextDisplayTest, ClickstrWaitsByLine) {
  Script("*tg\nreturn\n");
  SetLabelField(HookLabels.textgosub, "tg");
  HookFlags.textgosubOn = 1;
  TextWindowSettingsT& s = TextWindowSettings;
  s.lines = 16;
  s.fontHeight = 10;
  s.lineAdvance = 12;
  clickstrChars = S("。");
  struct Case {
    int32_t line, clickstrLines, kind;
  };
  const Case cases[] = {{0, 2, 0}, {13, 2, 0}, {14, 2, 1}, {15, 2, 1}, {15, 0, 0}, {0, 16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ", clickstr lines " << c.clickstrLines);
    clickstrLines = c.clickstrLines;
    TextCursor = TextCursorT{0, c.line};
    textgosubPending = -1;
    CallStack.depth = 0;
    scriptCursor = 3;
    Show("あ。い");
    EXPECT_EQ(textgosubPending, 1);
    EXPECT_EQ(textgosubKind, c.kind);
    ASSERT_EQ(CallStack.depth, 1);
    EXPECT_EQ(CallStack.entries[0], 3);
    EXPECT_EQ(TextCursor.column, 2) << "the rest of the line is not shown";
  }
}

// What the automatic waits do to a line of the script with the textgosub
// hook: each wait ends the line there, and the routine's return shows the
// rest of it, from the script byte just behind the character, as a line of
// its own.
TEST_F(TextDisplayTest, ClickstrWaitsInTheScript) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> shown;
    std::function<void()> setup = [] {};
  };
  const Case cases[] = {
      {"a wait behind the character", "あ。い", {"あ。い", "い"}},
      {"a run waits after its last character", "あ。。い", {"あ。。い", "い"}},
      {"a run of two characters of the list", "！？あ", {"！？あ", "あ"}},
      {"an underscore before the character suppresses it", "あ_。い", {"あ_。い"}},
      {"a wait of the line behind it is the only one", "。@い", {"。@", "い"}},
      {"at the line's end", "あ。", {"あ。"}},
      {"a number put in behind the character", "あ。%0え", {"あ。１２３え", "１２３え"}},
      {"a string put in behind the character", "あ。$0え", {"あ。かなえ", "かなえ"}},
      // A value cannot be entered half way, and from its start the wait
      // would come round again: a wait inside it resumes behind it.
      {"a character inside a string put in", "あ$1え", {"あか。なえ", "え"},
       [] { StrVariables[1].Assign(std::string_view(S("か。な"))); }},
      {"a string put in that begins with the character", "あ$1え", {"あ。なえ", "え"},
       [] { StrVariables[1].Assign(std::string_view(S("。な"))); }},
      {"a string put in that ends with the character", "あ$1え", {"あか。え", "え"}},
      {"the next string put in is shown whole", "$1$0", {"か。かな", "かな"}},
      {"a character inside a number put in", "あ%0え", {"あ１２３え", "え"}, [] { clickstrChars = S("２"); }},
      {"the page wait of linepage", "あ。い", {"あ。い\\", "い\\"}, [] { linePageMode = 1; }},
      {"a wait passed over leaves the line whole", "あ。い", {"あ。い"}, [] { clickPageMode = 1; }},
      {"as it does skipping to the page's end", "あ。い", {"あ。い"}, [] { skipToPageEnd = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    // Ten calls of the routine are more than any line here makes: a line
    // that waits at the same place for ever stops there and fails.
    Script("*start\ngoto *main\n*tg\ninc %9\nif %9>10 goto *runaway\nreturn\n*main\n" + c.line +
           "\n*runaway\n");
    SetLabelField(HookLabels.textgosub, "tg");
    HookFlags.textgosubOn = 1;
    clickstrChars = S("。！？");
    NumVariables[0] = 123;
    NumVariables[9] = 0;
    StrVariables[0].Assign(std::string_view(S("かな")));
    StrVariables[1].Assign(std::string_view(S("か。")));
    linePageMode = 0;
    scope_.backend.observed.clear();
    c.setup();
    EXPECT_EQ(Run(), c.shown);
  }
  linePageMode = 0;
}

// Without the hook the inserted wait is waited for in the line (skip mode
// ends it at once), the page wait on the last lines starting a new page.
TEST_F(TextDisplayTest, ClickstrWaitsInTheLine) {
  const TextWindowSettingsT& s = TextWindowSettings;
  skipMode = 1;
  clickstrChars = S("。");
  clickstrLines = 1;
  Show("あ。@い。");
  EXPECT_EQ(clickGlyphShown, 1);
  EXPECT_EQ(ClickGlyph.screenX, s.x + 4 * s.charAdvance) << "a wait of the line does not hold off a later one";
  EXPECT_EQ(TextCursor.line, 1);
  // An underscore behind the character is for the one after it.
  clickGlyphShown = 0;
  Show("あ。_い");
  EXPECT_EQ(clickGlyphShown, 1);
  EXPECT_EQ(ClickGlyph.screenX, s.x + 2 * s.charAdvance);
  EXPECT_EQ(TextCursor.line, 2);
  // Line 5 of 6: a page wait, and the line ends on the new page without a
  // line break, where it would have run out of lines.
  TextCursor.line = 5;
  Show("あ。");
  EXPECT_EQ(clickGlyphShown, 2);
  ASSERT_EQ(TextLog.pages.size(), 1u);
  EXPECT_EQ(TextLog.pages[0], S("あ。い。\nあ。い\nあ。"));
  EXPECT_EQ(TextCursor.line, 0);
  EXPECT_EQ(TextCursor.column, 0);
  skipMode = 0;
  clickstrLines = 0;
}

TEST_F(TextDisplayTest, FontFaceChangesFromTheNextPage) {
  // Skip mode: the waits return at once and leave their cursor shown.
  skipMode = 1;
  selectedFontFace = "face A";
  ClearTextPage();
  EXPECT_EQ(textFontFace, "face A");
  selectedFontFace = "face B";
  Show("あ@い");
  EXPECT_EQ(textFontFace, "face A");
  Show("\\");
  EXPECT_EQ(textFontFace, "face B");
}

TEST_F(TextDisplayTest, TheWindowComesOnWithTheFirstText) {
  TextWindowSettings.windowColor = 0x808080;
  test::FillBgr(BackgroundSurface, Bgr{200, 200, 200});
  EXPECT_EQ(textWindowShown, 0);
  Show("あ");
  EXPECT_EQ(textWindowShown, 1);
  EXPECT_EQ(textWindowDrawn, 1);
  // The window tints the background; the screen shows it.
  EXPECT_EQ(PixelAt(BackBuffer, 300, 200), (Bgr{100, 100, 100}));
  const platform::WindowPicture& picture = platform::GetWindowPicture(engine_.window);
  ASSERT_EQ(picture.width, kW);
  ASSERT_EQ(picture.height, kH);
  EXPECT_EQ(picture.pixels[size_t(200) * kW + 300], 0x646464u);
  // HideTextWindow composes the screen without it.
  HideTextWindow();
  EXPECT_EQ(textWindowShown, 0);
  EXPECT_EQ(PixelAt(BackBuffer, 300, 200), (Bgr{200, 200, 200}));
}

// The text drawn into BackBuffer equals what composition redraws from the
// layers, with each shadow style.
TEST_F(TextDisplayTest, DrawnTextAndComposedTextAgree) {
  struct Case {
    const char* name;
    int32_t shadow;
    ShadowOffsetT offset;
  };
  const Case cases[] = {{"no shadow", 0, {}}, {"edge shadow", 1, {}}, {"offset shadow", 1, {2, 3, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallWindow();
    TextWindowSettings.shadow = c.shadow;
    TextWindowSettings.windowColor = 0xC0E0FF;
    ShadowOffset = c.offset;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) test::SetPixel(BackgroundSurface, x, y, Bgr{uint8_t(x), uint8_t(y), 90});
    }
    Show("#ff4000あい&0う");
    Show("abcいdef");
    ComposeRect(nullptr);
    size_t differing = 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) differing += PixelAt(NextImage, x, y) != PixelAt(BackBuffer, x, y);
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(TextDisplayTest, GoldenPage) {
  TextWindowSettingsT& s = TextWindowSettings;
  s.windowColor = 0x8090A0;
  s.windowLeft = 4;
  s.windowTop = 4;
  s.windowRight = kW - 5;
  s.windowBottom = kH - 5;
  s.y = 20;
  RubySettings.on = 1;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      test::SetPixel(BackgroundSurface, x, y, Bgr{uint8_t(255 - y), uint8_t(x * 3 / 4), uint8_t(60 + y / 2)});
    }
  }
  TextColorTable[1] = 0x40FF40;
  Show("むかし(昔/むかし)、#ff8080あるab/");
  Show("ところに&1<おじいさん>と");
  ShadowOffset = ShadowOffsetT{2, 2, 1};
  Show("おばあさんが、!s0いました。");

  test::ExpectScreenMatchesGolden(kW, kH, "tests/unit/golden/text_page_320x240.png");
}

}  // namespace
}  // namespace velm
