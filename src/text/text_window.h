// The text window: its settings and cursor, the two screen-sized text
// layers the glyph renderer fills, the line and page operations and the
// composition of the window into the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/compose.h"
#include "graphics/surface.h"

namespace velm {

// Saved with the game; the member values are those of every reset, but the
// window rectangle, which the reset takes from the screen size.
struct TextWindowSettingsT {
  int32_t x = 21, y = 16;  // the first character cell
  // In vertical mode: cells per column, and columns.
  int32_t charsPerLine = 23;
  int32_t lines = 16;
  int32_t fontWidth = 26, fontHeight = 26;
  int32_t charAdvance = 26;  // fontWidth + the pitch in x
  int32_t lineAdvance = 28;  // fontHeight + the pitch in y
  // Milliseconds per character; 0 instant, -1 the speed the menu chose.
  int32_t speed = 20;
  int32_t bold = 1;
  int32_t shadow = 1;
  // 0xRRGGBB tint of what lies under the window; -1: the window is an image.
  int32_t windowColor = 0x999999;
  std::string windowImage;  // at most 255 bytes, loaded into windowSurface
  // Inclusive; with an image right = left + cell width - 1.
  int32_t windowLeft = 0, windowTop = 0, windowRight = 640, windowBottom = 480;
};
extern TextWindowSettingsT TextWindowSettings;
extern Surface windowSurface;

// The cell the next character goes into.
struct TextCursorT {
  int32_t column = 0;
  int32_t line = 0;
};
extern TextCursorT TextCursor;

// The colour of new text; saved.
struct TextColorT {
  int32_t red = 255, green = 255, blue = 255;
};
extern TextColorT TextColor;

// Vertical writing in effect, and as `tateyoko` asked for it (taken at the
// next empty page). Kept over resets and loads.
extern int32_t verticalText;
extern int32_t verticalTextPending;
// Full-width spaces at the start of every line a wrap begins.
extern int32_t indentCount;
// 0 forbids text and keeps the window out of composition.
extern int32_t textMode;
// The window is on the screen; composition draws it while textWindowDrawn.
extern int32_t textWindowShown;
extern int32_t textWindowDrawn;
// `texthide`: the background is composed, the text is not.
extern int32_t textHidden;
// HideTextWindow acts only while it is set; with eraseTextWindow2 the
// standing-image commands leave the window alone.
extern int32_t eraseTextWindow;
extern int32_t eraseTextWindow2;

// The transition that brings the window on and takes it off (a transition
// type, not an effect number).
struct WindowEffectT {
  int32_t type = 1;
  int32_t time = 0;
  std::string mask;
};
extern WindowEffectT WindowEffect;

// Faces (Shift-JIS, at most 255 bytes): the chosen one, the one in use (taken
// from the chosen one at every new page, so a change shows from the next
// page) and the font menu's default.
extern std::string selectedFontFace;
extern std::string textFontFace;
extern std::string defaultFontFace;
// The default face of a process until `defaultfont`: "ＭＳ ゴシック".
extern const char kInitialDefaultFontFace[];

// Sprites shown and hidden with the window (`windowchip`).
struct WindowChipsT {
  static constexpr int32_t kCapacity = 1000;
  std::vector<int32_t> sprites;
};
extern WindowChipsT WindowChips;
// Shows or hides every window chip.
void SetWindowChipsVisible(int32_t visible);

// Where text covers a pixel: the text colour times the coverage (24 bits,
// the screen's size).
extern Surface TextColorLayer;
// One coverage byte per screen pixel, rows bottom-up as in the surfaces:
// index (height - 1 - y) * width + x. Empty until CreateTextColorLayer.
extern std::vector<uint8_t> TextCoverage;
// The layers' size; both are ScreenSize once made.
extern int32_t textLayerWidth, textLayerHeight;
// The coverage at screen pixel (x, y), null outside the layer.
uint8_t* TextCoverageAt(int32_t x, int32_t y);

// Both layers at the screen size, empty (black, 0).
void MakeTextLayers();
// Both layers empty again.
void ClearTextLayers();

// A line break that is written to the text log, and one that is not. A
// break past the last line is fatal; the page never scrolls.
void TextNewLine();
void TextNewLineNoLog();
// Begins a wrapped line with indentCount cells.
void TextIndent();

// Takes the text window off the screen before an image command changes it.
void HideTextWindow();
// A new empty page (the log page is not committed here).
void ClearTextPage();

// The window's background over an inclusive area of `target`.
void DrawWindowBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& target);
// The text layers blended into an inclusive area of `target`, with the
// shadow style of the settings.
void BlendTextLayers(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& target);
// The whole window, background and text, onto BackBuffer (`drawtext`).
void ComposeTextWindow();
// Draws the window inside an inclusive area (null: whole) into NextImage.
void ComposeTextWindowRect(const DirtyRectT* area);

// The window's settings, cursor, colour and flags back to their reset
// values (the window rectangle from the screen size).
void TextWindowResetState();

}  // namespace velm
