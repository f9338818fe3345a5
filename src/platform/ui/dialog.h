// The UI kit's modal dialogs: a captioned box with a close box over the
// owner's frame, holding labels, push buttons, trackbars and a drop-down
// list, usable by mouse and keyboard (Tab between controls, arrows move a
// trackbar or the list's selection, Enter, Escape).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/modal.h"

namespace velm::platform::ui {

// Dialog units of the 9-point dialog font, as pixels.
constexpr int32_t DialogUnits(int32_t units) { return units * 3 / 2; }
constexpr int32_t kDialogTitleHeight = 20;
constexpr int32_t kDialogCloseBoxSize = 16;

enum class ControlKind { Label, Button, Trackbar, DropList };

struct DialogControl {
  ControlKind kind = ControlKind::Label;
  int id = 0;
  Rect rect;               // pixels, in the dialog's body below the caption
  std::string text;        // UTF-8 caption of a label or button
  bool vertical = false;   // a trackbar's orientation
  bool isDefault = false;  // the button Enter presses when no button has the focus
  bool enabled = true;
  int32_t min = 0, max = 0, pos = 0;  // a trackbar's range and position
  std::vector<std::string> items;     // a drop-down list's entries, UTF-8
  int32_t selection = -1;
};

struct DialogTemplate {
  std::string title;              // UTF-8
  int32_t width = 0, height = 0;  // outer pixels, the caption included
  std::vector<DialogControl> controls;

  DialogControl* Find(int id);
  const DialogControl* Find(int id) const;
};

class DialogClient final : public ModalClient {
 public:
  // (x, y): the dialog's top-left in `window`'s frame. `onScroll` runs
  // whenever the user moves a trackbar, with its id.
  DialogClient(WindowHandle window, DialogTemplate& dialog, int32_t x, int32_t y, std::function<void(int id)> onScroll);

  WindowHandle Window() const override { return window_; }
  void OnInput(const Message& m) override;
  bool Done() const override { return result_ != 0; }
  void DrawOnFrame(Canvas& frame) const override;
  void Cancel() override;

  // IDOK, IDCANCEL or the id of the button that ended it; 0 while open.
  int Result() const { return result_; }
  // The id of the focused control.
  int FocusId() const;
  bool ListOpen() const { return listOpen_; }

 private:
  void OnKey(uint32_t vk);
  void OnMouse(uint32_t message, int32_t bx, int32_t by);
  void MoveFocus(int step);
  void SetPosition(DialogControl& c, int64_t pos);
  void PositionFromPoint(DialogControl& c, int32_t bx, int32_t by);
  int ControlAt(int32_t bx, int32_t by) const;
  Rect ListRect(const DialogControl& c) const;
  Rect CloseBox() const;
  bool Focusable(const DialogControl& c) const;

  WindowHandle window_;
  DialogTemplate& dialog_;
  int32_t x_, y_;
  std::function<void(int)> onScroll_;
  int focus_ = -1;     // index into the controls
  int pressed_ = -1;   // the button a mouse press landed on
  int dragging_ = -1;  // the trackbar whose thumb the mouse holds
  bool closePressed_ = false;
  bool listOpen_ = false;
  int result_ = 0;
};

// Where a trackbar's thumb lies, in body coordinates (shared by drawing
// and hit tests).
Rect TrackbarThumb(const DialogControl& c);

// Shows the dialog modally over `owner`'s frame and returns how it ended
// (IDOK, IDCANCEL, a button's id); the controls hold their last state.
// When the backend lets no dialog wait (a headless run not told to show
// them), it ends at once as by Escape. Either way the backend is told the
// caption, the final state and the ending.
int RunDialog(WindowHandle owner, DialogTemplate& dialog, std::function<void(int id)> onScroll = {});

// "[dialog] TITLE", one line per trackbar and list with its state, and
// "[closed] OK|Cancel|ID": what the backends report.
std::string DescribeDialog(const DialogTemplate& dialog, int result);

}  // namespace velm::platform::ui
