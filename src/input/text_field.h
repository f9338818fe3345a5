// The text field of `textfield`: an edit control on the game screen in
// which the script waits until the player confirms.
#pragma once
#include <cstdint>

namespace velm {

struct TextFieldRequest {
  int32_t variable = 0;  // the string variable it starts with and fills
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // client pixels, inclusive
  int32_t fontWidth = 0, fontHeight = 0;
  int32_t fullWidthOnly = 0;
};

// Runs the field until Enter, Tab, Escape on an empty field or a left
// click on the game screen confirms it; `getret` then reads 1 after Tab.
void RunTextField(const TextFieldRequest& request);

}  // namespace velm
