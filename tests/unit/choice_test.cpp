// In-window items, choices and the yes/no question in process on a 320x240
// screen with synthetic glyphs: where items stand and how they wrap, what
// the pointer, the keys and the buttons choose, and the sounds on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_loop.h"
#include "text/choice.h"
#include "text/string_sprite.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text_screen_world.h"

namespace velm {
namespace {

constexpr uint32_t kRed = 0xFF0000;

class ChoiceTest : public test::TextScreenWorld {
 public:
  ~ChoiceTest() override {
    menuMode = 0;
    menuShaded = 0;
    kinsokuOff = 0;
    TextItemRunDefaults();
    ChoiceRunDefaults();
    MenuSounds = MenuSoundsT{};
  }
  // The cell of column c, line l of the text area carries the colour.
  // The left half: a half-width character fills only that.
  static bool Inked(int32_t c, int32_t l, uint32_t colour = kRed) {
    return Probe(10 + 20 * c + 5, 10 + 24 * l + 10) == colour;
  }
  void Key(uint32_t ms, uint32_t vk, uint32_t ch = 0) {
    backend_.KeyDown(ms, vk, ch);
    backend_.KeyUp(ms + 10, vk);
  }
};

struct Cell {
  int32_t column, line;
};

TEST_F(ChoiceTest, ColumnItemsWrapByTheLineBreakRules) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    Cell start;
    int32_t drawn;
    Cell end;
    std::vector<Cell> inked, blank;
    bool rulesOff = false;
  };
  const Case cases[] = {
      {"three characters", "あいう", {0, 0}, 3, {0, 1}, {{0, 0}, {2, 0}}, {{3, 0}}},
      {"from column 2 of line 3", "あい", {2, 3}, 2, {0, 4}, {{2, 3}, {3, 3}}, {{1, 3}, {4, 3}}},
      {"spaces and tabs between cells take no room", "ab \tcd", {0, 0}, 2, {0, 1}, {{0, 0}, {1, 0}}, {{2, 0}}},
      {"a last byte alone takes a cell", "abc", {0, 0}, 2, {0, 1}, {{1, 0}}, {{2, 0}}},
      {"twelve characters wrap after ten", "あいうえおかきくけこさし", {0, 0}, 10, {0, 2}, {{9, 0}, {1, 1}}, {{2, 1}}},
      {"a character that may not begin a line takes its neighbour along", "あいうえおかきくけこ。", {0, 0}, 10,
       {0, 2}, {{8, 0}, {0, 1}, {1, 1}}, {{9, 0}, {2, 1}}},
      {"one that may not end a line goes with the next (and the look ends)", "あいうえおかきくけ「あい", {0, 0}, 10,
       {0, 2}, {{8, 0}, {0, 1}, {2, 1}}, {{9, 0}, {3, 1}}},
      {"the rules off", "あいうえおかきくけこ。", {0, 0}, 10, {0, 2}, {{9, 0}, {0, 1}}, {{1, 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsResetState();
    kinsokuOff = c.rulesOff ? 1 : 0;
    int32_t x = c.start.column, y = c.start.line;
    EXPECT_EQ(DrawTextItem(test::Sjis(c.text).c_str(), ItemPlace::Column, x, y, int32_t(kRed)), c.drawn);
    EXPECT_EQ(x, c.end.column);
    EXPECT_EQ(y, c.end.line);
    for (const Cell& cell : c.inked) EXPECT_TRUE(Inked(cell.column, cell.line)) << cell.column << "," << cell.line;
    for (const Cell& cell : c.blank) EXPECT_FALSE(Inked(cell.column, cell.line)) << cell.column << "," << cell.line;
  }
}

TEST_F(ChoiceTest, AbsoluteItemsStandAtThePixelZeroIncluded) {
  int32_t x = 0, y = 40;
  EXPECT_EQ(DrawTextItem(test::Sjis("あ").c_str(), ItemPlace::Absolute, x, y, int32_t(kRed)), 0);
  EXPECT_EQ(Probe(5, 45), kRed);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 40);
  // A cell wholly outside the window is passed over; the next one stands
  // where it belongs.
  x = -30;
  y = 100;
  DrawTextItem(test::Sjis("あい").c_str(), ItemPlace::Absolute, x, y, int32_t(kRed));
  EXPECT_EQ(Probe(5, 105), kRed);
  // An empty window draws nothing.
  TextWindowSettings.windowRight = TextWindowSettings.windowLeft - 1;
  x = 0;
  y = 0;
  EXPECT_EQ(DrawTextItem(test::Sjis("あい").c_str(), ItemPlace::Column, x, y, int32_t(kRed)), 0);
  EXPECT_FALSE(Inked(0, 0));
}

// Plain text (mojitype 1) and plain text with a black outline (2), here in
// menu mode over a white screen that is not recomposed.
TEST_F(ChoiceTest, PlainAndOutlinedItems) {
  menuMode = 1;
  menuShaded = 1;
  constexpr uint32_t kWhite = 0xFFFFFF;
  auto draw = [](int32_t type) {
    NextImage.FillSurfaceRect(0, 0, kScreenW, kScreenH, RgbToGdi(kWhite));
    characterType = type;
    int32_t x = 100, y = 100;
    DrawTextItem(test::Sjis("あ").c_str(), ItemPlace::Absolute, x, y, int32_t(kRed));
    characterType = 0;
  };
  // The cell from x 100, 26 wide: the character fills it; the cell's
  // other pixels come from the screen below.
  draw(1);
  EXPECT_EQ(Probe(110, 127), kWhite);
  EXPECT_EQ(Probe(100, 110), kRed);
  EXPECT_EQ(Probe(125, 110), kRed);
  // One pixel further right and down, ringed in black.
  draw(2);
  EXPECT_EQ(Probe(100, 110), 0u);
  EXPECT_EQ(Probe(101, 110), kRed);
  EXPECT_EQ(Probe(126, 110), kRed);
  EXPECT_EQ(Probe(127, 110), 0u);
}

// Items of the choice at lines 0..2; the pointer inside column 0's cells.
constexpr int32_t kItemX = 15;
constexpr int32_t ItemY(int32_t i) { return 10 + 24 * i + 5; }

TEST_F(ChoiceTest, ChoiceModeByPointerKeysAndButtons) {
  struct Case {
    const char* name;
    void (*input)(ChoiceTest&);
    int32_t result;
  };
  const Case cases[] = {
      {"a click on the second", [](ChoiceTest& t) { t.ClickAt(50, kItemX, ItemY(1)); }, 1},
      {"a click beside the items, then on the third",
       [](ChoiceTest& t) {
         t.ClickAt(50, 200, ItemY(1));
         t.ClickAt(100, kItemX, ItemY(2));
       },
       2},
      {"Down from nothing lit is the first",
       [](ChoiceTest& t) {
         t.Move(40, 300, 200);
         t.Key(50, platform::VK_DOWN);
         t.backend().Click(100, 0, 0);
       },
       0},
      {"Up from nothing lit is the last",
       [](ChoiceTest& t) {
         t.Move(40, 300, 200);
         t.Key(50, platform::VK_UP);
         t.backend().Click(100, 0, 0);
       },
       2},
      {"the wheel opens the backlog, then a click",
       [](ChoiceTest& t) {
         t.backend().Wheel(50, 1);
         t.ClickAt(100, kItemX, ItemY(0));
       },
       0},
  };
  SelectSounds = SelectSoundsT{"in.wav", "over.wav", "click.wav"};
  const std::vector<std::string> items = {test::Sjis("あか"), test::Sjis("あお"), test::Sjis("きいろ")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartClock();
    backend_.Forget();
    scope_.backend.observed.clear();
    GraphicsResetState();
    c.input(*this);
    EXPECT_EQ(SelectWait(items, 0, 0), c.result);
    EXPECT_EQ(backend_.CountObserved("[sound] wave play in.wav"), 1);
    EXPECT_EQ(backend_.CountObserved("[sound] wave play click.wav"), 1);
    EXPECT_GE(backend_.CountObserved("[sound] wave play over.wav"), 1);
    // The chosen item is left in the off colour.
    EXPECT_EQ(Probe(10 + 10, 10 + 24 * c.result + 10), uint32_t(SelectColors.off));
  }
  EXPECT_EQ(backend_.CountObserved("[lookback] view"), 1);
}

TEST_F(ChoiceTest, MenuModeCentresTheItemsOnTheShadedScreen) {
  menuMode = 1;
  MenuSounds.cancel = "cancel.wav";
  const std::vector<std::string> five(5, test::Sjis("あいう"));
  // The middle one of five stands at h / 2; the items span x 121..198.
  ClickAt(50, 200, 125);
  ClickAt(80, 122, 125);
  EXPECT_EQ(SelectWait(five, 0, 0), 2);
  StartClock();
  backend_.Forget();
  ClickAt(50, 122, 64 + 27);
  EXPECT_EQ(SelectWait(five, 0, 0), 0);
  StartClock();
  backend_.Forget();
  backend_.RightClick(50);
  EXPECT_EQ(SelectWait(five, 0, 0), -1);
  EXPECT_EQ(backend_.CountObserved("[sound] wave play cancel.wav"), 1);
  // A menu reset ends the wait with 0.
  StartClock();
  backend_.Forget();
  backend_.At(50, [] { menuResetRequested = 1; });
  EXPECT_EQ(SelectWait(five, 0, 0), 0);
}

TEST_F(ChoiceTest, TheYesNoQuestion) {
  // "はい　" from x 56, "いいえ" from x 212, both on the line from y 148.
  struct Case {
    const char* name;
    void (*input)(ChoiceTest&);
    int32_t result;
    uint32_t atLeast;  // elapsed ms when it returns
  };
  const Case cases[] = {
      {"a click on yes", [](ChoiceTest& t) { t.ClickAt(50, 60, 150); }, 1, 50},
      {"a click on no", [](ChoiceTest& t) { t.ClickAt(50, 289, 175); }, 0, 50},
      {"a click beside both, then on no",
       [](ChoiceTest& t) {
         t.ClickAt(50, 150, 150);
         t.ClickAt(90, 212, 148);
       },
       0, 90},
      {"a right click", [](ChoiceTest& t) { t.backend().RightClick(50); }, -1, 50},
      {"Escape, once released",
       [](ChoiceTest& t) {
         t.backend().KeyDown(50, platform::VK_ESCAPE);
         t.backend().KeyUp(120, platform::VK_ESCAPE);
       },
       -1, 120},
      {"Left with nothing lit goes to yes",
       [](ChoiceTest& t) {
         t.Move(40, 5, 5);
         t.Key(50, platform::VK_LEFT);
         t.backend().Click(100, 0, 0);
       },
       1, 100},
      {"Right goes to no, Enter takes it",
       [](ChoiceTest& t) {
         t.Move(40, 5, 5);
         t.Key(50, platform::VK_RIGHT);
         t.Key(100, platform::VK_RETURN, '\r');
       },
       0, 100},
  };
  menuMode = 1;
  MenuSounds.yes = "yes.wav";
  MenuSounds.no = "no.wav";
  int yes = 0, no = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartClock();
    backend_.Forget();
    menuShaded = 0;
    c.input(*this);
    EXPECT_EQ(ConfirmYesNo(test::Sjis("よろしいですか？")), c.result);
    EXPECT_GE(backend_.Elapsed(), c.atLeast);
    yes += c.result == 1;
    no += c.result == 0;
    EXPECT_EQ(menuShaded, 1);
  }
  EXPECT_EQ(backend_.CountObserved("[sound] wave play yes.wav"), yes);
  EXPECT_EQ(backend_.CountObserved("[sound] wave play no.wav"), no);
}

}  // namespace
}  // namespace velm
