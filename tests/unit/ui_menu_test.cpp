// The UI kit's window menu: keyboard and mouse use of the bar and its
// popups, the modal loop that keeps the window's timer and posted messages
// going, and what the frame shows while a menu is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/sjis_text.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/glyphs.h"
#include "platform/menu.h"
#include "platform/ui/menu_bar.h"
#include "test_backend.h"

namespace velm::platform {
namespace {

struct Seen {
  std::vector<uint32_t> commands;
  int timers = 0;
  int users = 0;   // WM_USER messages dispatched
  int keys = 0;    // key messages that reached the procedure
};
Seen* seen = nullptr;

LResult RecordingProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (!seen) return 0;
  if (message == WM_COMMAND) seen->commands.push_back(LoWord(wParam));
  if (message == WM_TIMER) ++seen->timers;
  if (message == WM_USER) ++seen->users;
  if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ++seen->keys;
  return DefWindowProc(window, message, wParam, lParam);
}

// One step of what a player does while the menu is open: a message, or a
// number of empty looks at the queue to let time pass.
struct Step {
  Message message;
  int idlePumps = 0;
};

class UiMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSyntheticGlyphSource(FullCellGlyph);
    ui::ResetKitText();
    seen = &seen_;
    WindowDesc desc;
    desc.proc = RecordingProc;
    desc.outerWidth = 400;
    desc.outerHeight = 300 + kMenuBarHeight;
    desc.hasMenu = true;
    desc.visible = true;
    window = CreateWindow(desc);
    // 画面 { FULL, WINDOW(x) } | SKIP | CD-DA { ----, CD-DA再生 { ON(x), OFF } } | 表示 { PAGE (grayed), DEF }
    bar = CreateMenu();
    screen = CreatePopupMenu();
    AppendMenu(screen, MF_STRING, 40002, SJ("フルスクリーン"));
    AppendMenu(screen, MF_STRING | MF_CHECKED, 40003, SJ("ウィンドウ"));
    AppendMenu(bar, MF_POPUP, screen, SJ("画面"));
    AppendMenu(bar, MF_STRING, 40006, SJ("選択肢まで進む"));
    MenuHandle cd = CreatePopupMenu(), play = CreatePopupMenu();
    AppendMenu(play, MF_STRING | MF_CHECKED, 40021, SJ("オン"));
    AppendMenu(play, MF_STRING, 40022, SJ("オフ"));
    AppendMenu(cd, MF_SEPARATOR, 0, "");
    AppendMenu(cd, MF_POPUP, play, SJ("CD-DA再生"));
    AppendMenu(bar, MF_POPUP, cd, "CD-DA");
    MenuHandle view = CreatePopupMenu();
    AppendMenu(view, MF_STRING | MF_GRAYED, 40007, SJ("一ページごと"));
    AppendMenu(view, MF_STRING, 40008, SJ("デフォルト"));
    AppendMenu(bar, MF_POPUP, view, SJ("表示形式"));
    SetMenu(window, bar);
    // Nothing pending: only what the steps bring.
    Message m;
    while (PeekMessage(m, 0, 0, 0, true)) DispatchMessage(m);
    scope.backend.onPumpInput = [this] { Feed(); };
  }
  void TearDown() override {
    seen = nullptr;
    SetSyntheticGlyphSource({});
    ui::ResetKitText();
  }

  // Hands the next step to the queue, only while a menu or box is open; a
  // menu left open once the steps are done is a failure, and is closed.
  void Feed() {
    if (ui::ActiveModals().empty()) return;
    ++modalPumps;
    if (onModalPump) onModalPump();
    if (steps.empty()) {
      if (++overrun > 200) {
        ADD_FAILURE() << "the menu is still open after every step";
        ui::ActiveModals().back()->Cancel();
      }
      return;
    }
    Step& s = steps.front();
    if (s.idlePumps > 0) {
      --s.idlePumps;
      if (s.idlePumps == 0) steps.pop_front();
      return;
    }
    Message m = s.message;
    m.window = window;
    steps.pop_front();
    PostInputMessage(m);
  }

  static Step KeyStep(uint32_t vk) {
    Step s;
    s.message.message = WM_KEYDOWN;
    s.message.wParam = vk;
    return s;
  }
  static Step MouseStep(uint32_t message, int32_t x, int32_t y) {
    Step s;
    s.message.message = message;
    s.message.lParam = MakeLParam(x, y);
    return s;
  }
  static Step Idle(int pumps) {
    Step s;
    s.idlePumps = pumps;
    return s;
  }

  // Opens the bar with a lone Alt as the window procedure passes it on.
  void PressAlt() {
    DefWindowProc(window, WM_SYSKEYDOWN, VK_MENU, kKeyAltDown);
    DefWindowProc(window, WM_SYSKEYUP, VK_MENU, kKeyAltDown);
  }

  // The commands the menu posted, once they are dispatched.
  std::vector<uint32_t> Commands() {
    Message m;
    while (PeekMessage(m, 0, 0, 0, true)) DispatchMessage(m);
    return seen_.commands;
  }

  // The centre of a bar item and of a popup item, in client coordinates.
  void BarPoint(int index, int32_t& x, int32_t& y) {
    Rect r = ui::LayoutBar(bar)[size_t(index)];
    x = (r.left + r.right) / 2;
    y = (r.top + r.bottom) / 2 - kMenuBarHeight;
  }
  void PopupPoint(MenuHandle popup, int32_t px, int32_t py, int index, int32_t& x, int32_t& y) {
    int32_t cw, ch;
    GetClientSize(window, cw, ch);
    ui::PopupLayout l = ui::LayoutPopup(popup, px, py, cw, ch + kMenuBarHeight);
    const Rect& r = l.items[size_t(index)];
    x = (r.left + r.right) / 2;
    y = (r.top + r.bottom) / 2 - kMenuBarHeight;
  }

  test::BackendScope scope;
  Seen seen_;
  WindowHandle window = 0;
  MenuHandle bar = 0, screen = 0;
  std::deque<Step> steps;
  std::function<void()> onModalPump;
  int modalPumps = 0;
  int overrun = 0;
};

TEST_F(UiMenuTest, KeyboardPathsChooseTheirItem) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      {"down opens the first popup", {VK_DOWN, VK_RETURN}, {40002}},
      {"down again", {VK_DOWN, VK_DOWN, VK_RETURN}, {40003}},
      {"up wraps to the last item", {VK_DOWN, VK_UP, VK_RETURN}, {40003}},
      {"return opens a popup too", {VK_RETURN, VK_RETURN}, {40002}},
      {"a command on the bar", {VK_RIGHT, VK_RETURN}, {40006}},
      {"the separator is skipped; return opens the sub-popup", {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN, VK_RETURN}, {40021}},
      {"right opens a sub-popup", {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, {40022}},
      {"left from a sub-popup goes back one level", {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_LEFT, VK_ESCAPE, VK_LEFT, VK_RETURN}, {40006}},
      {"right on a plain item moves along the bar", {VK_DOWN, VK_RIGHT, VK_RETURN}, {40006}},
      {"left wraps to the last bar item", {VK_LEFT, VK_DOWN, VK_DOWN, VK_RETURN}, {40008}},
      {"a grayed item ends the menu without a command", {VK_LEFT, VK_DOWN, VK_RETURN}, {}},
      {"escape leaves", {VK_ESCAPE}, {}},
      {"escape closes one level at a time", {VK_DOWN, VK_ESCAPE, VK_RIGHT, VK_RETURN}, {40006}},
      {"alt closes the menu", {VK_DOWN, VK_MENU}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen_.commands.clear();
    for (uint32_t vk : c.keys) steps.push_back(KeyStep(vk));
    PressAlt();
    EXPECT_TRUE(ui::ActiveModals().empty());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Commands(), c.commands);
    steps.clear();
  }
  // The menu's keys were its own.
  EXPECT_EQ(seen_.keys, 0);
}

TEST_F(UiMenuTest, OnlyALoneAltOrF10OpensTheBar) {
  // Alt+Enter is the accelerator, not the menu.
  DefWindowProc(window, WM_SYSKEYDOWN, VK_MENU, kKeyAltDown);
  DefWindowProc(window, WM_SYSKEYDOWN, VK_RETURN, kKeyAltDown);
  DefWindowProc(window, WM_SYSKEYUP, VK_RETURN, kKeyAltDown);
  DefWindowProc(window, WM_SYSKEYUP, VK_MENU, kKeyAltDown);
  EXPECT_EQ(modalPumps, 0);
  // A click between press and release spoils it too.
  DefWindowProc(window, WM_SYSKEYDOWN, VK_MENU, kKeyAltDown);
  DefWindowProc(window, WM_LBUTTONDOWN, 0, 0);
  DefWindowProc(window, WM_SYSKEYUP, VK_MENU, 0);
  EXPECT_EQ(modalPumps, 0);

  // F10 opens it on its release (the main window passes key-ups on as
  // WM_SYSKEYUP).
  steps.push_back(KeyStep(VK_DOWN));
  steps.push_back(KeyStep(VK_RETURN));
  DefWindowProc(window, WM_KEYDOWN, VK_F10, 0);
  EXPECT_EQ(modalPumps, 0);
  DefWindowProc(window, WM_SYSKEYUP, VK_F10, 0);
  EXPECT_GT(modalPumps, 0);
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40002});

  // Without a bar nothing opens.
  SetMenu(window, 0);
  modalPumps = 0;
  PressAlt();
  EXPECT_EQ(modalPumps, 0);
}

TEST_F(UiMenuTest, MouseUseOfBarAndPopups) {
  int32_t x, y;
  // Click 画面, then click ウィンドウ in its popup.
  BarPoint(0, x, y);
  Rect first = ui::LayoutBar(bar)[0];
  steps.push_back(MouseStep(ui::WM_NCLBUTTONUP, x, y));  // the release of the opening press
  int32_t ix, iy;
  PopupPoint(screen, first.left, kMenuBarHeight, 1, ix, iy);
  steps.push_back(MouseStep(WM_MOUSEMOVE, ix, iy));
  steps.push_back(MouseStep(WM_LBUTTONDOWN, ix, iy));
  steps.push_back(MouseStep(WM_LBUTTONUP, ix, iy));
  DefWindowProc(window, ui::WM_NCLBUTTONDOWN, ui::HTMENU, MakeLParam(x, y));
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40003});

  // A command on the bar is chosen by its click.
  seen_.commands.clear();
  BarPoint(1, x, y);
  steps.push_back(MouseStep(ui::WM_NCLBUTTONUP, x, y));
  DefWindowProc(window, ui::WM_NCLBUTTONDOWN, ui::HTMENU, MakeLParam(x, y));
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40006});

  // A press outside every menu closes it and chooses nothing; so does a
  // second press on the open item.
  seen_.commands.clear();
  BarPoint(0, x, y);
  steps.push_back(MouseStep(ui::WM_NCLBUTTONUP, x, y));
  steps.push_back(MouseStep(WM_LBUTTONDOWN, 390, 290));
  DefWindowProc(window, ui::WM_NCLBUTTONDOWN, ui::HTMENU, MakeLParam(x, y));
  EXPECT_TRUE(ui::ActiveModals().empty());
  steps.clear();
  steps.push_back(MouseStep(ui::WM_NCLBUTTONUP, x, y));
  steps.push_back(MouseStep(ui::WM_NCLBUTTONDOWN, x, y));
  DefWindowProc(window, ui::WM_NCLBUTTONDOWN, ui::HTMENU, MakeLParam(x, y));
  EXPECT_TRUE(ui::ActiveModals().empty());
  EXPECT_TRUE(Commands().empty());

  // Pressing 画面 and gliding to 表示形式 opens that popup; its grayed
  // item takes no click.
  steps.clear();
  BarPoint(0, x, y);
  int32_t vx, vy;
  BarPoint(3, vx, vy);
  Rect viewRect = ui::LayoutBar(bar)[3];
  MenuHandle view = GetSubMenu(bar, 3);
  steps.push_back(MouseStep(ui::WM_NCMOUSEMOVE, vx, vy));
  steps.push_back(MouseStep(ui::WM_NCLBUTTONUP, vx, vy));
  PopupPoint(view, viewRect.left, kMenuBarHeight, 0, ix, iy);
  steps.push_back(MouseStep(WM_LBUTTONDOWN, ix, iy));
  steps.push_back(MouseStep(WM_LBUTTONUP, ix, iy));
  DefWindowProc(window, ui::WM_NCLBUTTONDOWN, ui::HTMENU, MakeLParam(x, y));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(UiMenuTest, TheTimerAndPostedMessagesGoOnWhileTheMenuIsOpen) {
  SetTimer(window, 1, 30);
  bool posted = false;
  onModalPump = [&] {
    if (!posted) PostMessage(window, WM_USER, 0, 0);
    posted = true;
  };
  steps.push_back(KeyStep(VK_DOWN));
  steps.push_back(Idle(100));
  steps.push_back(KeyStep(VK_ESCAPE));
  steps.push_back(KeyStep(VK_ESCAPE));
  const uint32_t before = scope.backend.clock;
  PressAlt();
  EXPECT_GT(scope.backend.clock - before, 300u);
  EXPECT_GE(seen_.timers, 10);
  EXPECT_EQ(seen_.users, 1);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(UiMenuTest, AQuitMessageEndsTheMenuAndIsSeenAgainOutside) {
  onModalPump = [&] { PostQuitMessage(4); };
  PressAlt();
  EXPECT_TRUE(ui::ActiveModals().empty());
  Message m;
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, true));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 4u);
}

TEST_F(UiMenuTest, TheBarTakenOffWhileTrackingEndsTheMenu) {
  // A posted command (say, full screen) takes the bar off meanwhile.
  onModalPump = [&] { SetMenu(window, 0); };
  steps.push_back(KeyStep(VK_DOWN));
  steps.push_back(KeyStep(VK_RETURN));
  PressAlt();
  EXPECT_TRUE(ui::ActiveModals().empty());
  EXPECT_TRUE(Commands().empty());
}

TEST_F(UiMenuTest, TheFrameShowsTheBarTheOpenPopupAndItsCheckMark) {
  WindowPicture& picture = GetWindowPicture(window);
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0x123456);
  WindowPicture closed, open;
  ui::ComposeFrame(window, closed);
  ASSERT_EQ(closed.width, 400);
  ASSERT_EQ(closed.height, 300 + kMenuBarHeight);
  auto at = [](const WindowPicture& p, int32_t x, int32_t y) { return p.pixels[size_t(y) * p.width + x]; };
  Rect first = ui::LayoutBar(bar)[0];
  EXPECT_EQ(at(closed, first.left + 1, 1), ui::kFace);
  EXPECT_EQ(at(closed, 0, kMenuBarHeight), 0x123456u);
  // Some of the caption is drawn in the text colour.
  bool text = false;
  for (int32_t x = first.left; x < first.right; ++x) {
    for (int32_t y = 0; y < kMenuBarHeight; ++y) text |= at(closed, x, y) == ui::kText;
  }
  EXPECT_TRUE(text);

  steps.push_back(KeyStep(VK_DOWN));
  steps.push_back(KeyStep(VK_ESCAPE));  // the popup's frame is taken before this runs
  steps.push_back(KeyStep(VK_ESCAPE));
  onModalPump = [&] {
    if (steps.size() == 2) ui::ComposeFrame(window, open);
  };
  PressAlt();
  ASSERT_EQ(open.height, 300 + kMenuBarHeight);
  EXPECT_EQ(at(open, first.left + 1, 1), ui::kHighlight);
  ui::PopupLayout l = ui::LayoutPopup(screen, first.left, kMenuBarHeight, 400, 300 + kMenuBarHeight);
  EXPECT_EQ(l.frame.left, first.left);
  EXPECT_EQ(l.frame.top, kMenuBarHeight);
  // The first item is highlighted; the second is checked: its check column
  // holds text-coloured pixels, the first's none.
  const Rect& item0 = l.items[0];
  const Rect& item1 = l.items[1];
  EXPECT_EQ(at(open, item0.left + 1, item0.top + 1), ui::kHighlight);
  auto checkPixels = [&](const Rect& r, uint32_t colour) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.left + ui::kCheckColumn; ++x) n += at(open, x, y) == colour;
    }
    return n;
  };
  EXPECT_GT(checkPixels(item1, ui::kText), 5);
  EXPECT_EQ(checkPixels(item0, ui::kHighlightText), 0);
  // Beside the popup, the picture.
  EXPECT_EQ(at(open, l.frame.right + 2, l.frame.top + 5), 0x123456u);
  // Closed again, the frame is as before.
  WindowPicture after;
  ui::ComposeFrame(window, after);
  EXPECT_EQ(after.pixels, closed.pixels);
}

TEST_F(UiMenuTest, APopupNearTheEdgeIsMovedOntoTheFrame) {
  ui::PopupLayout l = ui::LayoutPopup(screen, 390, 10, 400, 320);
  EXPECT_EQ(l.frame.right, 400);
  EXPECT_EQ(l.frame.top, 10);
  ui::PopupLayout tiny = ui::LayoutPopup(screen, 5, 5, 10, 10);
  EXPECT_EQ(tiny.frame.left, 0);
  EXPECT_EQ(tiny.frame.top, 0);
}

// A script may put more items on the bar than the frame is wide: the
// selection of one beyond the right edge, and rectangles off any side,
// draw nothing outside the canvas.
TEST_F(UiMenuTest, ABarWiderThanTheFrameDrawsItsSelectionClipped) {
  while (ui::LayoutBar(bar).back().left <= 420) AppendMenu(bar, MF_STRING, 40019, SJ("オートモード"));
  const int32_t last = GetMenuItemCount(bar) - 1;
  std::vector<uint32_t> pixels(size_t(400) * 40 + 64, 0x123456);
  ui::Canvas canvas{400, 40, pixels.data()};
  ui::DrawBar(canvas, bar, last);
  for (const Rect& r : {Rect{500, 0, 600, 10}, Rect{-50, 0, -10, 10}, Rect{30, 0, 20, 10}}) canvas.Fill(r, 0xFF);
  EXPECT_EQ(pixels[size_t(400) * kMenuBarHeight], 0x123456u);
  EXPECT_TRUE(std::all_of(pixels.begin() + 400 * 40, pixels.end(), [](uint32_t p) { return p == 0x123456u; }));
  EXPECT_TRUE(std::none_of(pixels.begin(), pixels.begin() + 400 * 40, [](uint32_t p) { return p == 0xFFu; }));
}

}  // namespace
}  // namespace velm::platform
