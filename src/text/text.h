// Text display, text window, backlog and fonts: the calls the core makes.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// SetTextTag and the rest of the backlog.
#include "text/text_log.h"

namespace velm {

// `pagetag`, `linepage`, `linepage2`: how display lines end.
extern int32_t pageTagMode;
extern int32_t linePageMode;
extern int32_t linePage2Mode;
// Lines at the bottom of the window where automatic waits are page waits.
extern int32_t clickstrLines;
// Set by the right-click hook; `return` then repeats the interrupted wait,
// a click wait (waitGlyphKind 0) or a page wait (1).
extern int32_t rgosubActive;
extern int32_t waitGlyphKind;

// Line-break rules: two-byte characters that may not begin and may not end
// a line; each list at most 511 bytes.
struct KinsokuRulesT {
  static constexpr size_t kLimit = 511;
  std::string noLineStart;
  std::string noLineEnd;
};
extern KinsokuRulesT KinsokuRules;
extern int32_t kinsokuOff;
// Characters that receive an automatic click wait (`clickstr`).
extern std::string clickstrChars;

// `setcolor`: the colours of `&n`, 0xRRGGBB; kept over resets.
extern int32_t TextColorTable[256];
// Slow, middle, fast in ms per character, and the one the menu picked for
// the speed -1; textSpeedMenuItem: a script menu has the TEXTSPEED word.
extern int32_t TextSpeedDefaults[3];
extern int32_t textSpeedMenu;
extern int32_t textSpeedMenuItem;

// A click during pacing skipped the rest of the page (`clickskippage`):
// click waits pass and pacing stops until the next page wait.
extern int32_t skipToPageEnd;
extern int32_t clickSkipPageMode;
// Window menu CLICKPAGE: click waits pass.
extern int32_t clickPageMode;

// Left by a wait handed to the `textgosub` routine (kind 0 click wait, 1
// page wait), read by `texec` and `ispage`.
extern int32_t textgosubPending;
extern int32_t textgosubKind;
extern int32_t textGosubAtLineEnd;
// Half the byte length of the last display line (auto mode reads it).
extern int32_t pageCharCount;

// Text buttons: the number of the first automatically numbered button of a
// page (`textbtnstart`), and the number the next one gets (-2000: not yet
// set). Neither is reset or saved.
extern int32_t textButtonStart;
extern int32_t nextTextButton;
constexpr int32_t kTextButtonUnset = -2000;

// The inline buttons of the page (`<...>`), which the button wait reads.
struct TextButtonT {
  int32_t number = 0;
  int32_t startX = 0, startY = 0, endX = 0;
  std::string label;     // at most 255 bytes
  std::string exString;  // `exbtn` of a text button
};
struct TextButtonTableT {
  static constexpr int32_t kCapacity = 100;
  static constexpr size_t kLabelLimit = 255;
  TextButtonT buttons[kCapacity];
  int32_t count = 0;
};
extern TextButtonTableT TextButtonTable;

// The colours of text-button labels, 0xRRGGBB (`linkcolor`); these values
// at the start of every run.
struct LinkColorsT {
  int32_t normal = 0xFFFF00;
  int32_t active = 0x88FFFF;
};
extern LinkColorsT LinkColors;

// `game`: the selected and the text font face become the default face.
void UseDefaultFontFace();

// Shows one display line (Shift-JIS with inline markup). `scriptOffsets`,
// when the line comes from the script, holds for every byte of the line and
// for its end the script offset from which the script shows the line on
// from that byte: an automatic click wait handed to `textgosub` resumes the
// script just after its character, or behind the substituted value it lies
// in. Lines without it (`puttext`, repeated waits) hand such a wait on from
// where the script stands.
void ShowText(const char* text, std::span<const int32_t> scriptOffsets = {});
// The `{...}` assignments of a display line; `span` points at the "{".
// Returns the index of the closing "}" (or of the line's end) in the span.
size_t ParseTextBraces(const char* span);

void RestoreKinsokuDefaults();
void TextRunDefaults();
void CreateTextColorLayer();
void FillFontMenu();
void LoadLookbackButtonImages();
// Text window, fonts, click glyphs and the backlog back to their start.
void TextResetState();

}  // namespace velm
