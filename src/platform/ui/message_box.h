// The UI kit's message box: title, text lines, icon and buttons, drawn over
// the owner's frame (or in a window of its own when the owner shows
// nothing), modal, usable by mouse and keyboard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/modal.h"

namespace velm::platform::ui {

constexpr int32_t kBoxTitleHeight = 20;
constexpr int32_t kBoxMargin = 12;
constexpr int32_t kBoxIconSize = 32;
constexpr int32_t kBoxButtonWidth = 75;
constexpr int32_t kBoxButtonHeight = 23;
constexpr int32_t kBoxButtonGap = 6;
constexpr int32_t kBoxMinWidth = 160;

struct BoxButton {
  int answer = IDOK;
  std::string caption;  // UTF-8
  uint32_t key = 0;     // the letter that presses it, 0: none
  Rect rect;            // in box coordinates
};

struct BoxLayout {
  int32_t width = 0, height = 0;
  bool titleBar = true;
  std::vector<std::string> lines;  // UTF-8, wrapped to fit
  Rect icon;                       // empty: no icon
  int32_t textLeft = 0, textTop = 0, lineHeight = 0;
  std::vector<BoxButton> buttons;
};

// Splits UTF-8 text at line ends (a CR before one dropped), then wraps
// each line by characters to `maxWidth`.
std::vector<std::string> WrapLines(const std::string& text, int32_t maxWidth);

// The buttons of an MB_* type, the default first.
std::vector<BoxButton> ButtonsOf(uint32_t type);
// Lays a box out no wider than `maxWidth` (long lines wrap).
BoxLayout LayoutBox(const std::string& utf8Text, const std::string& utf8Title, uint32_t type,
                    int32_t maxWidth, bool titleBar);
// What Escape (and the close box) answers; 0 when the box cannot be
// dismissed that way (Yes/No).
int EscapeAnswer(uint32_t type);
// What a box that could not run answers: never Yes or OK of a question.
int FailedAnswer(uint32_t type);

class MessageBoxClient final : public ModalClient {
 public:
  // `window` shows the box; (x, y) is its top-left in that window's frame.
  MessageBoxClient(WindowHandle window, BoxLayout layout, std::string title, uint32_t type,
                   int32_t x, int32_t y);

  WindowHandle Window() const override { return window_; }
  void OnInput(const Message& m) override;
  bool Done() const override { return answer_ != 0; }
  void DrawOnFrame(Canvas& frame) const override;
  void Cancel() override;

  int Answer() const { return answer_; }
  int Focus() const { return focus_; }
  const BoxLayout& Layout() const { return layout_; }
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }

 private:
  int ButtonAt(int32_t fx, int32_t fy) const;

  WindowHandle window_;
  BoxLayout layout_;
  std::string title_;
  uint32_t type_;
  int32_t x_, y_;
  int focus_ = 0;    // the button Enter and Space press
  int pressed_ = -1;  // the button a mouse press landed on
  int answer_ = 0;
};

// Shows the box modally and returns the answer (IDOK, IDYES ...).
int RunMessageBox(WindowHandle owner, const std::string& utf8Text, const std::string& utf8Title,
                  uint32_t type);

}  // namespace velm::platform::ui
