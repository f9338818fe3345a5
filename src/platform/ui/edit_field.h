// The UI kit's one-line edit control: Shift-JIS text with a caret, typed
// through key and character messages (a two-byte character arrives as its
// two bytes), an input method's composition shown at the caret, scrolled
// sideways to keep the caret in view. The input dialog holds one; the
// `textfield` command puts one on the game screen (platform/text_field.h).
#pragma once
#include <cstdint>
#include <string>

#include "platform/glyphs.h"
#include "platform/ui/canvas.h"

namespace velm::platform::ui {

// What an edit control holds at most, as the system's default limit.
constexpr size_t kMaxEditBytes = 30000;

class EditField {
 public:
  // `font` 0 draws in the kit's font.
  explicit EditField(FontHandle font = 0) : font_(font) {}

  const std::string& Text() const { return text_; }
  // Replaces the text (cut to the limit on a character boundary); the caret
  // goes to its end.
  void SetText(const std::string& sjis);
  size_t Caret() const { return caret_; }

  // Editing keys (arrows, Home, End, Backspace, Delete). Returns whether
  // the key was one; the text may have changed (TakeChanged).
  bool OnKeyDown(uint32_t vk);
  // One byte of typed text: printable ASCII and half-width kana go in,
  // a lead byte waits for its trail byte, control bytes are ignored.
  void OnChar(uint8_t byte);
  // The input method's text being composed (UTF-8, empty: none) and its
  // cursor in characters.
  void SetComposition(const std::string& utf8, int32_t cursor);
  const std::string& Composition() const { return composition_; }  // Shift-JIS
  // Puts the caret at the character nearest to x (pixels from the left
  // edge of the field's inside).
  void ClickAt(int32_t x);

  // Whether the text changed since the last call.
  bool TakeChanged();

  // Draws the field (white, sunken edge, text, caret) into `r` of the canvas.
  void Draw(Canvas& canvas, const Rect& r, bool focused) const;
  // Where the caret was drawn last, in the canvas's coordinates.
  const Rect& CaretRect() const { return caretRect_; }

 private:
  int32_t Width(const std::string& sjis) const;
  void Insert(const std::string& sjis);
  size_t PreviousBoundary(size_t at) const;
  size_t NextBoundary(size_t at) const;

  FontHandle font_;
  std::string text_;
  size_t caret_ = 0;
  int lead_ = -1;  // a lead byte waiting for its trail byte
  std::string composition_;  // Shift-JIS
  bool changed_ = false;
  mutable int32_t scroll_ = 0;
  mutable Rect caretRect_;
};

// The edit control that has the keyboard (the input dialog's, or the text
// field's), null when none: the desktop backend hands the input method's
// composition to it.
EditField* FocusedEditField();
WindowHandle FocusedEditWindow();
void SetFocusedEditField(EditField* field, WindowHandle window);

// The open text field (platform/text_field.h) drawn on its window's frame.
void DrawTextFieldOnFrame(WindowHandle window, Canvas& frame);

}  // namespace velm::platform::ui
