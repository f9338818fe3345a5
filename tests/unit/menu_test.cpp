// The menu model: building, naming items by command or position, check
// marks, the bar a window shows and its frame, and the text form tests read.
#include "platform/menu.h"

#include <gtest/gtest.h>

#include "core/sjis_text.h"
#include "platform/backend.h"
#include "platform/event_script.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "test_backend.h"

namespace velm::platform {
namespace {

// Builds a small menu tree before each test and checks what the menu functions do to it. Tests
// change the tree through handles or through the bar, then read it back with DescribeMenu,
// FindMenuItem or GetMenuItems. Later tests hang the bar on a window and follow how its height
// moves between outer frame and client area, in window mode and full screen. The last test drives
// an event script whose clicks land on the bar or below it.
class MenuTest : public ::testing::Test {
 protected:
  // 画面 { FULL, WINDOW(x) }, SKIP, CD { sub { ON(x), OFF } }
  void SetUp() override {
    bar = CreateMenu();
    screen = CreatePopupMenu();
    AppendMenu(screen, MF_STRING, 40002, SJ("フルスクリーン"));
    AppendMenu(screen, MF_STRING | MF_CHECKED, 40003, SJ("ウィンドウ"));
    AppendMenu(bar, MF_POPUP, screen, SJ("画面"));
    AppendMenu(bar, MF_STRING, 40006, SJ("選択肢まで進む"));
    cd = CreatePopupMenu();
    play = CreatePopupMenu();
    AppendMenu(play, MF_STRING | MF_CHECKED, 40021, SJ("オン"));
    AppendMenu(play, MF_STRING, 40022, SJ("オフ"));
    // The separator takes position 0 of cd, so the play popup sits at position 1, where the delete
    // test looks for it.
    AppendMenu(cd, MF_SEPARATOR, 0, "");
    AppendMenu(cd, MF_POPUP, play, SJ("CD-DA再生"));
    AppendMenu(bar, MF_POPUP, cd, "CD-DA");
  }

  test::BackendScope scope;
  MenuHandle bar = 0, screen = 0, cd = 0, play = 0;
};

TEST_F(MenuTest, DescribeShowsTheTreeWithChecksAndIdentifiers) {
  EnableMenuItem(bar, 40006, MF_BYCOMMAND | MF_GRAYED);
  // Two spaces are added per level. A popup's line has neither check box nor identifier, and the
  // grayed mark follows the identifier.
  EXPECT_EQ(DescribeMenu(bar),
            "画面\n"
            "  [ ] フルスクリーン (40002)\n"
            "  [x] ウィンドウ (40003)\n"
            "[ ] 選択肢まで進む (40006) (grayed)\n"
            "CD-DA\n"
            "  ----\n"
            "  CD-DA再生\n"
            "    [x] オン (40021)\n"
            "    [ ] オフ (40022)\n");
  EXPECT_EQ(DescribeMenu(0), "");
}

TEST_F(MenuTest, CheckByCommandSearchesPopupsAndAnswersThePreviousState) {
  struct Case {
    uint32_t id;
    uint32_t flags;
    int32_t previous;
  };
  // The rows share one menu, so their order matters: 40003 starts checked, the first row answers
  // that and clears it, and the second then answers unchecked.
  const Case cases[] = {
      {40003, MF_BYCOMMAND | MF_UNCHECKED, int32_t(MF_CHECKED)},
      {40003, MF_BYCOMMAND | MF_UNCHECKED, int32_t(MF_UNCHECKED)},
      {40002, MF_BYCOMMAND | MF_CHECKED, int32_t(MF_UNCHECKED)},
      {40022, MF_BYCOMMAND | MF_CHECKED, int32_t(MF_UNCHECKED)},  // two levels down
      {40099, MF_BYCOMMAND | MF_CHECKED, kNoMenuItem},
      {0, MF_BYCOMMAND | MF_CHECKED, kNoMenuItem},  // a separator's 0 is no command
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckMenuItem(bar, c.id, c.flags), c.previous) << c.id;
  }
  EXPECT_TRUE(FindMenuItem(bar, 40002)->flags & MF_CHECKED);
  EXPECT_FALSE(FindMenuItem(bar, 40003)->flags & MF_CHECKED);
  EXPECT_TRUE(FindMenuItem(bar, 40022)->flags & MF_CHECKED);
  // By position names an item of that menu only.
  EXPECT_EQ(CheckMenuItem(screen, 1, MF_BYPOSITION | MF_CHECKED), int32_t(MF_UNCHECKED));
  // screen holds two items at positions 0 and 1, so 2 is the first position past its end.
  EXPECT_EQ(CheckMenuItem(screen, 2, MF_BYPOSITION | MF_CHECKED), kNoMenuItem);
  EXPECT_EQ(CheckMenuItem(0, 40002, MF_CHECKED), kNoMenuItem);
}

TEST_F(MenuTest, TheFirstOfTwoItemsWithOneIdentifierWins) {
  MenuHandle extra = CreatePopupMenu();
  AppendMenu(extra, MF_STRING, 40002, "again");
  // extra joins the bar after screen, so a search in item order meets screen's 40002 first.
  AppendMenu(bar, MF_POPUP, extra, "extra");
  CheckMenuItem(bar, 40002, MF_CHECKED);
  EXPECT_TRUE(GetMenuItems(screen)[0].flags & MF_CHECKED);
  EXPECT_FALSE(GetMenuItems(extra)[0].flags & MF_CHECKED);
}

TEST_F(MenuTest, InsertBeforeAnItemOrAtAPositionAndPastTheEndAppends) {
  // Font items go before the default one, wherever it sits.
  MenuHandle fonts = CreatePopupMenu();
  AppendMenu(fonts, MF_STRING | MF_CHECKED, 40004, SJ("デフォルト"));
  AppendMenu(bar, MF_POPUP, fonts, SJ("フォント"));
  // The call names bar, but 40004 lives in fonts, so A goes into that popup, directly before the
  // default item.
  EXPECT_TRUE(InsertMenu(bar, 40004, MF_BYCOMMAND | MF_STRING, 100, "A"));
  EXPECT_TRUE(InsertMenu(fonts, 0, MF_BYPOSITION | MF_STRING, 101, "B"));
  EXPECT_TRUE(InsertMenu(fonts, 99, MF_BYPOSITION | MF_STRING, 102, "C"));
  // An unknown command appends to the menu named.
  EXPECT_TRUE(InsertMenu(fonts, 55555, MF_BYCOMMAND | MF_STRING, 103, "D"));
  EXPECT_EQ(DescribeMenu(fonts),
            "[ ] B (101)\n[ ] A (100)\n[x] デフォルト (40004)\n[ ] C (102)\n[ ] D (103)\n");
  EXPECT_EQ(GetMenuItemCount(bar), 4);  // the bar itself got nothing
}

TEST_F(MenuTest, DeletingAPopupItemDestroysThePopup) {
  EXPECT_TRUE(DeleteMenu(cd, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(play));
  // 40021 existed only inside play, so a search from the bar must no longer reach it.
  EXPECT_EQ(FindMenuItem(bar, 40021), nullptr);
  EXPECT_TRUE(DeleteMenu(bar, 40002, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(screen), 1);
  EXPECT_FALSE(DeleteMenu(bar, 40002, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(bar, 7, MF_BYPOSITION));
}

TEST_F(MenuTest, BadHandlesAndSelfNestingAreRefused) {
  EXPECT_FALSE(AppendMenu(12345, MF_STRING, 1, "x"));
  EXPECT_FALSE(AppendMenu(bar, MF_POPUP, 12345, "x"));
  // A menu inside itself would give a walk down the popups no end.
  EXPECT_FALSE(AppendMenu(screen, MF_POPUP, screen, "x"));
  EXPECT_EQ(GetMenuItemCount(12345), -1);
  EXPECT_EQ(GetSubMenu(bar, 1), 0u);   // a command item
  EXPECT_EQ(GetSubMenu(bar, -1), 0u);
  EXPECT_EQ(GetSubMenu(bar, 0), screen);
  EXPECT_TRUE(GetMenuItems(12345).empty());
}

TEST_F(MenuTest, TheBarTakesItsRowFromTheClientAreaAndDestroyingItTakesItOff) {
  WindowDesc desc;
  desc.outerWidth = 320;
  desc.outerHeight = 240;
  WindowHandle w = CreateWindow(desc);
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  int32_t cw, ch;
  GetClientSize(w, cw, ch);
  EXPECT_EQ(cw, 320);
  // The bar's row comes out of the 240 outer rows. AdjustWindowRect below works the other way,
  // from a client size to the outer size that leaves room for the bar.
  EXPECT_EQ(ch, 240 - kMenuBarHeight);
  Rect outer = AdjustWindowRect(Rect{0, 0, 320, 240}, true);
  EXPECT_EQ(outer.Height(), 240 + kMenuBarHeight);

  // Destroying the bar clears it from the window and destroys its popups too, so screen's handle
  // stops being valid.
  DestroyMenu(bar);
  EXPECT_EQ(GetMenu(w), 0u);
  EXPECT_FALSE(IsMenu(screen));
  GetClientSize(w, cw, ch);
  EXPECT_EQ(ch, 240);
  EXPECT_FALSE(SetMenu(w, bar));   // gone
  EXPECT_FALSE(SetMenu(999, 0));   // no such window
}

TEST_F(MenuTest, InFullScreenTheBarLiesOverThePicture) {
  WindowDesc desc;
  desc.outerWidth = 320;
  desc.outerHeight = 240 + kMenuBarHeight;
  desc.hasMenu = true;
  WindowHandle w = CreateWindow(desc);
  SetMenu(w, bar);
  ASSERT_TRUE(ChangeDisplayToFullScreen(320, 240, 0));
  MoveWindow(w, 0, 0, 320, 240, true);
  // Taking the bar off and putting it on again while full screen must leave the client height at
  // 240, where window mode would subtract kMenuBarHeight.
  SetMenu(w, 0);
  SetMenu(w, bar);  // the pointer came to the top
  int32_t cw, ch;
  GetClientSize(w, cw, ch);
  EXPECT_EQ(ch, 240);
  ASSERT_TRUE(RestoreDisplayMode());
  // Window mode again: the bar is above the client area.
  Rect outer = AdjustWindowRect(Rect{0, 0, 320, 240}, true);
  MoveWindow(w, 10, 10, outer.Width(), outer.Height(), true);
  GetClientSize(w, cw, ch);
  EXPECT_EQ(ch, 240);
  EXPECT_FALSE(DisplayIsFullScreen());
}

TEST_F(MenuTest, ADestroyedWindowShowsNoBarAndItsHandleIsNotInherited) {
  WindowDesc desc;
  desc.outerWidth = 100;
  desc.outerHeight = 100;
  WindowHandle w = CreateWindow(desc);
  SetMenu(w, bar);
  DestroyWindow(w);
  EXPECT_EQ(GetMenu(w), 0u);
  EXPECT_TRUE(IsMenu(bar));  // the menu outlives the window, as on Windows
}

// FireOnWait needs a sink. The script here takes no screenshot, so the override can simply answer
// failure with an error text.
class NoShots : public EventSink {
 public:
  bool WriteScreenshot(const std::string&, std::string& error) override {
    error = "none";
    return false;
  }
};

TEST_F(MenuTest, TheEventScriptDumpsTheBarAndClicksOnItAsTheBarsOwnMessages) {
  WindowDesc desc;
  desc.outerWidth = 320;
  desc.outerHeight = 240;
  desc.hasMenu = true;
  WindowHandle w = CreateWindow(desc);
  test::TempDir dir;
  EventScript script;
  std::string error;
  ASSERT_TRUE(script.LoadText("menudump before.txt\nclick 10 -5\nclick 10 5\nshowboxes\n", dir.path(), error))
      << error;
  NoShots sink;
  // Without a bar the dump says so, and y -5 is no one's.
  script.FireOnWait(0, sink);
  EXPECT_EQ(dir.Read("before.txt"), "no menu\n");
  // The first FireOnWait ran the dump, so the bar goes on before the next two run the clicks.
  SetMenu(w, bar);
  script.FireOnWait(0, sink);
  script.FireOnWait(0, sink);
  std::vector<uint32_t> kinds;
  Message m;
  while (TakeQueuedMessage(m, 0, 0, 0)) kinds.push_back(m.message);
  // The click at y -5 falls on the bar and gives the non-client trio; the one at y 5 gives the
  // client trio, in the same move, down, up order.
  const std::vector<uint32_t> expected = {ui::WM_NCMOUSEMOVE, ui::WM_NCLBUTTONDOWN, ui::WM_NCLBUTTONUP,
                                          WM_MOUSEMOVE,       WM_LBUTTONDOWN,       WM_LBUTTONUP};
  EXPECT_EQ(kinds, expected);
  // `showboxes` runs without a wait, as `answer` does.
  EXPECT_TRUE(script.ShowBoxes());
  EXPECT_TRUE(script.Finished());

  std::string bad;
  EXPECT_FALSE(script.LoadText("showboxes now\n", dir.path(), bad));
  EXPECT_EQ(bad, "line 1: 'showboxes' takes no arguments, not 1");
  EXPECT_FALSE(script.LoadText("menudump\n", dir.path(), bad));
}

}  // namespace
}  // namespace velm::platform
