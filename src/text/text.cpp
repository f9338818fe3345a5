#include "text/text.h"

#include "platform/platform.h"
#include "text/text_window.h"

namespace velm {

int32_t pageTagMode = 0;
int32_t linePageMode = 0;
int32_t linePage2Mode = 0;
int32_t clickstrLines = 0;
int32_t rgosubActive = 0;
int32_t waitGlyphKind = 0;

// TODO: the text display: characters paced into the text window, inline
// commands, click and page waits. Until it exists the line is only reported
// to the backend, so a headless run shows what would be displayed.
void ShowText(const char* text) { platform::Observe("text", text); }
// TODO: selectedFontFace and textFontFace := defaultFontFace.
void UseDefaultFontFace() {}
// TODO: keep the tag with the page being written in the text log.
void SetTextTag(std::string_view tag) {}

// TODO: no line start "、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』", no line end "（［｛「『".
void RestoreKinsokuDefaults() {}
// TODO: window chips, link colours, text speeds 40/10/0, eraseTextWindow, system-menu window font, text-window effect 1, click-wait characters.
void TextRunDefaults() {}
// TODO: TextColorLayer anew at ScreenSize filled black; TextCoverage cleared.
void CreateTextColorLayer() {}
// TODO: enumerate the Shift-JIS fonts into the font menu.
void FillFontMenu() {}
// TODO: load the four lookback button images once, quietly.
void LoadLookbackButtonImages() {}
// TODO: kinsokuOff, indentCount, textHidden, lookbackEnabled, textMode, click glyphs, font face and colour, bold, shadow, the rest of the text window's layout, the backlog emptied.
void TextResetState() {
  TextWindowSettings = TextWindowSettingsT{};
  TextCursor = TextCursorT{};
}

}  // namespace velm
