// Text display, text window, backlog and fonts: the calls the core makes.
#pragma once
#include <cstdint>
#include <string_view>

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

// `game`: the selected and the text font face become the default face.
void UseDefaultFontFace();

// Shows one display line (Shift-JIS with inline markup).
void ShowText(const char* text);
// The tag of the display line that follows, for the backlog.
void SetTextTag(std::string_view tag);

void RestoreKinsokuDefaults();
void TextRunDefaults();
void CreateTextColorLayer();
void FillFontMenu();
void LoadLookbackButtonImages();
// Text window, fonts, click glyphs and the backlog back to their start.
void TextResetState();

}  // namespace velm
