// The button wait: the clickable areas the button commands define, the
// inline text buttons of the page, and the wait that lights the one under
// the pointer and returns what the player did.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace velm {

// How a slot is drawn when lit and put back. The slot keeps its kind apart
// from srcX/srcY, so a sprite button on sprite 999 stays one, and a kind
// decoded from a script's source position that names no sprite or choice is
// Inert: it is never hit or lit.
enum class ButtonKind : uint8_t { Image, Sprite, Extended, Choice, Inert };

struct ButtonSlot {
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Inclusive; the hit test reads these, not x + width.
  int32_t right = -1, bottom = -1;
  int32_t srcX = 0, srcY = 0;
  int32_t number = 0;
  ButtonKind kind = ButtonKind::Image;
  // The sprite (Sprite, Extended) or the custom choice (Choice).
  int32_t target = 0;
  std::string exString;
};

struct ButtonTableT {
  // The 512th definition is the overflow error, so 511 are ever in use.
  static constexpr int32_t kCapacity = 512;
  std::array<ButtonSlot, kCapacity> slots;
  int32_t count = 0;
};
extern ButtonTableT ButtonTable;

// The custom choices a choice button can show (`csel` keeps 20).
constexpr int32_t kCustomChoiceCount = 20;

struct ButtonStateT {
  // `exbtn_d`: run before every extended or text button's own string.
  std::string exButtonDefault;
  // Set by every `btndef`, cleared by `textbtnoff`.
  int32_t textButtonsEnabled = 0;
  // Set by the waiting command: 0/0 btnwait and btnwait2, 1/0 textbtnwait,
  // 1/1 selectbtnwait.
  int32_t textButtonWaitMode = 0;
  int32_t selectButtonWait = 0;
  // The text button whose click or mouse-over ended the last wait; -1 none.
  int32_t lastTextButton = -1;
};
extern ButtonStateT ButtonState;

// Waits for a button, a key, the wheel, a time-out or a click and returns
// the result code; the caller sets the two mode flags first.
int32_t ButtonWait();

// Text button k (of the page) in the link colours, lit or not. Nothing for
// a k outside the page's buttons.
void DrawTextButton(int32_t k, int32_t lit);

// Appends a slot at `count` (the caller fills it first) and raises the
// overflow error when the table is full.
void CommitButtonSlot();
void RaiseButtonOverflow();

// The kind that source position (srcX, srcY) of `btn` stands for.
void DecodeButtonKind(ButtonSlot& slot);

}  // namespace velm
