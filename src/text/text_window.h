// The text window as composition sees it.
#pragma once
#include <cstdint>

#include "graphics/compose.h"

namespace velm {

// TODO: the rest of the window's layout (position, font and advances).
struct TextWindowSettingsT {
  int32_t charsPerLine = 23;
  int32_t lines = 16;
};
extern TextWindowSettingsT TextWindowSettings;

// The cell the next character goes into.
struct TextCursorT {
  int32_t column = 0;
  int32_t line = 0;
};
extern TextCursorT TextCursor;

// Composition draws the window while it is set.
extern int32_t textWindowDrawn;

// Takes the text window off the screen before an image command changes it.
void HideTextWindow();

// Draws the window inside an inclusive area (null: whole) into NextImage.
void ComposeTextWindowRect(const DirtyRectT* area);

}  // namespace velm
