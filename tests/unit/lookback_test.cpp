// The lookback viewer in process on a 320x240 screen with synthetic glyphs:
// paging through ten stored pages by the wheel, the arrows and the keys,
// the sprite controls, closing, a golden page; and the lookback commands'
// results and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_loop.h"
#include "core/variables.h"
#include "golden.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "text/choice.h"
#include "text/glyph.h"
#include "text/lookback.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text_screen_world.h"

namespace velm {
namespace {

using platform::WindowPicture;

constexpr uint32_t kLookback = 0xFFFF40;
constexpr uint32_t kUpOn = 0xFF0000, kUpOff = 0x800000, kDownOn = 0x0000FF, kDownOff = 0x000080;
// The arrows are 12 x 12 at the window's right edge (315): the older one
// from y 4, the newer one up to y 235.
constexpr int32_t kArrowX = 309, kUpY = 10, kDownY = 229;

void Solid(Surface& s, uint32_t rgb) {
  s.ResetSurface();
  s.CreateSurface(12, 12, 24);
  s.FillSurfaceRect(0, 0, 12, 12, RgbToGdi(rgb));
  s.cellCount = 1;
  s.transMode = 3;
}

class LookbackTest : public test::TextScreenWorld {
 public:
  LookbackTest() {
    Solid(LookbackButtons.upOn, kUpOn);
    Solid(LookbackButtons.upOff, kUpOff);
    Solid(LookbackButtons.downOn, kDownOn);
    Solid(LookbackButtons.downOff, kDownOff);
    lookbackSound = "page.wav";
  }
  ~LookbackTest() override {
    LookbackRunDefaults();
    MenuSounds = MenuSoundsT{};
    for (Surface* s : {&LookbackButtons.upOn, &LookbackButtons.upOff, &LookbackButtons.downOn,
                       &LookbackButtons.downOff}) {
      s->ResetSurface();
    }
  }

  // Stored pages, oldest first.
  static void StorePages(const std::vector<std::string>& utf8) {
    lookbackEnabled = 1;
    ClearLog();
    for (const std::string& page : utf8) {
      AppendLogText(test::Sjis(page));
      CommitLogPage();
    }
  }
  // Ten pages: page k (1 the newest) holds k characters.
  static void TenPages() {
    std::vector<std::string> pages;
    for (int k = 10; k >= 1; --k) {
      std::string text;
      for (int i = 0; i < k; ++i) text += "あ";
      pages.push_back(text);
    }
    StorePages(pages);
  }

  // The characters the first line shows in the lookback colour.
  static int32_t CellsShown(int32_t line = 0) {
    int32_t cells = 0;
    for (int32_t c = 0; c < 10; ++c) cells += Probe(10 + 20 * c + 10, 10 + 24 * line + 10) == kLookback;
    return cells;
  }
  // What the window shows at `ms`: the page's characters and the two arrows.
  struct Seen {
    int32_t cells;
    uint32_t up, down;
  };
  void Record(uint32_t ms) {
    backend_.At(ms, [this] { seen_.push_back({CellsShown(), Probe(kArrowX, kUpY), Probe(kArrowX, kDownY)}); });
  }
  int PageSounds() const { return backend_.CountObserved("[sound] wave play page.wav"); }

  std::vector<Seen> seen_;
};

// The window's tint over the black screen where no arrow is drawn.
constexpr uint32_t kNoArrow = 0;

TEST_F(LookbackTest, TenPagesByTheWheelTheArrowsAndTheKeys) {
  TenPages();
  struct Step {
    const char* what;
    int32_t cells;  // the page shown
    uint32_t up, down;
  };
  std::vector<Step> steps;
  uint32_t t = 40;
  auto expect = [&](const char* what, int32_t page, uint32_t up, uint32_t down) {
    Record(t += 40);
    steps.push_back({what, page, up, down});
    t += 10;
  };
  expect("the newest page first; no newer arrow", 1, kUpOff, kNoArrow);
  backend_.Wheel(t, 1);
  expect("the wheel away goes back", 2, kUpOff, kDownOff);
  backend_.Wheel(t, 1);
  backend_.Wheel(t + 20, -1);
  expect("and towards comes forward", 2, kUpOff, kDownOff);
  Move(t, kArrowX, kUpY);
  expect("the pointer lights the older arrow", 2, kUpOn, kDownOff);
  backend_.Click(t, kArrowX, kUpY);
  expect("a click on it goes back", 3, kUpOn, kDownOff);
  Move(t, kArrowX, kDownY);
  backend_.Click(t + 10, kArrowX, kDownY);
  expect("a click on the newer arrow comes forward", 2, kUpOff, kDownOn);
  // Held, Page Up moves a page every 125 ms: at once, +125, +250.
  backend_.KeyDown(t, platform::VK_PRIOR);
  backend_.KeyUp(t + 300, platform::VK_PRIOR);
  t += 310;
  expect("Page Up held for 300 ms", 5, kUpOff, kDownOn);
  backend_.KeyDown(t, platform::VK_NEXT);
  backend_.KeyUp(t + 10, platform::VK_NEXT);
  expect("one press of Page Down", 4, kUpOff, kDownOn);
  for (int i = 0; i < 8; ++i) backend_.Wheel(t + 10 * i, 1);
  t += 80;
  expect("the oldest page: no older arrow, the wheel stops there", 10, kNoArrow, kDownOn);
  Move(t, 100, 100);
  expect("off the controls", 10, kNoArrow, kDownOff);
  backend_.Click(t, 100, 100);
  const uint32_t closedAt = t;

  EXPECT_EQ(LookbackView(), 1);
  EXPECT_GE(backend_.Elapsed(), closedAt);
  ASSERT_EQ(seen_.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    EXPECT_EQ(seen_[i].cells, steps[i].cells);
    if (steps[i].up != kNoArrow) EXPECT_EQ(seen_[i].up, steps[i].up);
    else EXPECT_NE(seen_[i].up & 0xFFFF00, kUpOff & 0xFFFF00);
    if (steps[i].down != kNoArrow) EXPECT_EQ(seen_[i].down, steps[i].down);
    else EXPECT_NE(seen_[i].down & 0x00FFFF, kDownOff & 0x00FFFF);
  }
  // 2, 3, 2, 3, 2, 3, 4, 5, 4, then six to the oldest.
  EXPECT_EQ(PageSounds(), 15);
  EXPECT_EQ(lookbackActive, 0);
  // The current page's layers are left as they were: empty.
  EXPECT_EQ(std::count(TextCoverage.begin(), TextCoverage.end(), 0), std::ptrdiff_t(TextCoverage.size()));
}

TEST_F(LookbackTest, WaysToCloseAndTheEmptyLog) {
  struct Case {
    const char* name;
    void (*input)(LookbackTest&);
    int32_t result;
  };
  const Case cases[] = {
      {"a right click", [](LookbackTest& t) { t.backend().RightClick(50); }, 1},
      {"Escape", [](LookbackTest& t) {
         t.backend().KeyDown(50, platform::VK_ESCAPE);
         t.backend().KeyUp(80, platform::VK_ESCAPE);
       }, 1},
      {"a left click beside the controls", [](LookbackTest& t) { t.ClickAt(50, 100, 100); }, 1},
      {"a reset from the menu", [](LookbackTest& t) { t.backend().At(50, [] { menuResetRequested = 1; }); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorePages({"あい"});
    StartClock();
    backend_.Forget();
    menuResetRequested = 0;
    c.input(*this);
    EXPECT_EQ(LookbackView(), c.result);
    EXPECT_GE(backend_.Elapsed(), 50u);
    EXPECT_EQ(lookbackActive, 0);
  }
  // Nothing stored: the warning, and 0 at once.
  menuResetRequested = 0;
  lookbackEnabled = 1;
  ClearLog();
  MenuSounds.warning = "warn.wav";
  StartClock();
  backend_.Forget();
  EXPECT_EQ(LookbackView(), 0);
  EXPECT_EQ(backend_.CountObserved("[sound] wave play warn.wav"), 1);
  EXPECT_EQ(backend_.Elapsed(), 0u);
}

TEST_F(LookbackTest, SpriteControlsShowOnlyWhatThePageOffers) {
  for (int32_t n : {5, 6}) {
    Surface& s = SpriteTable.surface[n];
    s.ResetSurface();
    s.CreateSurface(24, 12, 24);
    s.cellCount = 2;
    s.transMode = 3;
    SpriteTable.x[n] = 200;
    SpriteTable.y[n] = n == 5 ? 20 : 200;
  }
  LookbackSprites = LookbackSpritesT{1, 5, 6};
  StorePages({"い", "あ"});
  struct State {
    int32_t visible5, cell5, visible6, cell6;
  };
  std::vector<State> states;
  auto record = [&](uint32_t ms) {
    backend_.At(ms, [&] {
      states.push_back({SpriteTable.visible[5], SpriteTable.surface[5].cell, SpriteTable.visible[6],
                        SpriteTable.surface[6].cell});
    });
  };
  record(40);
  Move(50, 205, 25);
  record(90);
  // The edge of the cell still counts.
  backend_.Click(100, 212, 32);
  record(150);
  Move(160, 205, 205);
  record(200);
  backend_.RightClick(210);
  EXPECT_EQ(LookbackView(), 1);
  ASSERT_EQ(states.size(), 4u);
  const State want[] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(states[i].visible5, want[i].visible5);
    EXPECT_EQ(states[i].cell5, want[i].cell5);
    EXPECT_EQ(states[i].visible6, want[i].visible6);
    EXPECT_EQ(states[i].cell6, want[i].cell6);
  }
  EXPECT_EQ(SpriteTable.visible[5], 0);
  EXPECT_EQ(SpriteTable.visible[6], 0);
  for (int32_t n : {5, 6}) SpriteTable.surface[n].ResetSurface();
}

// A full line followed by a line feed leaves no empty line; '\' breaks too,
// ruby stands over its base, and a lone last byte is drawn alone.
TEST_F(LookbackTest, GoldenPage) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);
  ClearGlyphCoverageCache();
  RubySettings.on = 1;
  StorePages({"あいうえおかきくけこ\nさし(昔/むかし)す\\せ。そ\x82"});
  backend_.At(60, [] { test::ExpectMatchesGolden(Picture(), "tests/unit/golden/lookback_page_320x240.png"); });
  backend_.RightClick(80);
  EXPECT_EQ(LookbackView(), 1);
  RubySettings = RubySettingsT{};
}

TEST_F(LookbackTest, ALineFeedAfterAFullLineIsDropped) {
  StorePages({"あいうえおかきくけこ\nさ"});
  int32_t second = -1, third = -1;
  backend_.At(60, [&] {
    second = CellsShown(1);
    third = CellsShown(2);
  });
  backend_.RightClick(80);
  EXPECT_EQ(LookbackView(), 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 0);
}

// Vertical text runs down from the rightmost column; a line feed starts the
// column to its left.
TEST_F(LookbackTest, AVerticalPage) {
  verticalText = 1;
  StorePages({"あい\nう"});
  uint32_t first = 0, second = 0, next = 0, empty = 0;
  backend_.At(60, [&] {
    first = Probe(200, 20);
    second = Probe(200, 44);
    next = Probe(180, 20);
    empty = Probe(160, 20);
  });
  backend_.RightClick(80);
  EXPECT_EQ(LookbackView(), 1);
  verticalText = 0;
  EXPECT_EQ(first, kLookback);
  EXPECT_EQ(second, kLookback);
  EXPECT_EQ(next, kLookback);
  EXPECT_NE(empty, kLookback);
}

// Pages as the log may hold them after odd text: unclosed ruby groups,
// stray marks, lone lead bytes. Each is shown and the viewer closes.
TEST_F(LookbackTest, OddPagesAreDrawnAndNeverReadPast) {
  RubySettings.on = 1;
  for (const char* page : {"(", "(/", "()", ")\x82\xa0", "(\x82\xa0/", "\x82\xa0(\x82\xa2/\x82\xa4", "\x82",
                           "\x82\x82\x82", "/)\n\\\n"}) {
    SCOPED_TRACE(page);
    StorePages({});
    lookbackEnabled = 1;
    AppendLogText(page);
    CommitLogPage();
    StartClock();
    backend_.Forget();
    backend_.RightClick(50);
    EXPECT_EQ(LookbackView(), 1);
  }
  RubySettings = RubySettingsT{};
}

}  // namespace
}  // namespace velm
