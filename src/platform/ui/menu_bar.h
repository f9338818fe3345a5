// The UI kit's window menu: the bar above the client area, its popups and
// their modal tracking by mouse and keyboard. A chosen item posts
// WM_COMMAND with its identifier (lParam 0) to the window.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/menu.h"
#include "platform/ui/modal.h"

namespace velm::platform {

// F10 or a lone Alt: opens the bar of `window` for the keyboard (its first
// item selected, no popup) and runs the menu modally until an item is
// chosen or the menu is left. Nothing happens without a bar.
void OpenMenuBarByKeyboard(WindowHandle window);
// A press on the bar at client (x, y) (y negative): opens the item there.
void OpenMenuBarByMouse(WindowHandle window, int32_t x, int32_t y);

}  // namespace velm::platform

namespace velm::platform::ui {

// Layout, in frame coordinates.
constexpr int32_t kBarItemPadding = 6;   // left and right of a bar caption
constexpr int32_t kPopupBorder = 3;
constexpr int32_t kCheckColumn = 20;     // the check mark's column
constexpr int32_t kArrowColumn = 20;     // the sub-popup arrow's column
constexpr int32_t kSeparatorHeight = 8;
int32_t PopupItemHeight();

// Each bar item's rectangle (the bar's top row is y 0).
std::vector<Rect> LayoutBar(MenuHandle bar);
struct PopupLayout {
  Rect frame;               // the whole popup, border included
  std::vector<Rect> items;  // one per item, separators included
};
// A popup whose top-left wants to be at (x, y), moved to fit a frame of
// `frameWidth` x `frameHeight` where it can.
PopupLayout LayoutPopup(MenuHandle popup, int32_t x, int32_t y, int32_t frameWidth,
                        int32_t frameHeight);

// Draws the bar of `window` into the top `kMenuBarHeight` rows of `frame`,
// with the item `selected` (-1: none) highlighted.
void DrawBar(Canvas& frame, MenuHandle bar, int32_t selected);
void DrawPopup(Canvas& frame, MenuHandle popup, const PopupLayout& layout, int32_t selected);

// One menu being tracked.
class MenuTracker final : public ModalClient {
 public:
  MenuTracker(WindowHandle window, MenuHandle bar);

  // Keyboard use: the first bar item selected, no popup open.
  void StartByKeyboard();
  // A press at frame (x, y) on the bar.
  void StartByMouse(int32_t x, int32_t y);

  WindowHandle Window() const override { return window_; }
  void OnInput(const Message& m) override;
  bool Done() const override { return done_; }
  void DrawOnFrame(Canvas& frame) const override;
  void Cancel() override { done_ = true; }

  // 0 when nothing was chosen.
  uint32_t Chosen() const { return chosen_; }
  int32_t BarSelection() const { return barSelected_; }
  // The open popups, outermost first, with their selected item (-1: none).
  struct Level {
    MenuHandle menu = 0;
    int32_t x = 0, y = 0;  // where it wants its top-left
    int32_t selected = -1;
  };
  const std::vector<Level>& Levels() const { return levels_; }
  PopupLayout LayoutOf(size_t level) const;

 private:
  bool StillValid();
  void OpenBarItem(int32_t index, bool selectFirst);
  void OpenSubPopup(bool selectFirst);
  void MoveBar(int32_t step);
  void MoveInPopup(int32_t step);
  void Activate();  // Enter on the selection
  void Choose(const MenuItem& item);
  void Key(uint32_t vk);
  void Mouse(uint32_t message, int32_t fx, int32_t fy);
  // The item under frame (fx, fy): level (-1: the bar) and index, false
  // when none.
  bool HitTest(int32_t fx, int32_t fy, int32_t& level, int32_t& index) const;
  void FrameSize(int32_t& w, int32_t& h) const;

  WindowHandle window_;
  MenuHandle bar_;
  int32_t barSelected_ = -1;
  std::vector<Level> levels_;
  int32_t pressedBar_ = -1;     // the bar item a press landed on
  bool openedByPress_ = false;  // that press opened it (its release keeps it open)
  bool done_ = false;
  uint32_t chosen_ = 0;
};

}  // namespace velm::platform::ui
