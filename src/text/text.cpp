#include "text/text.h"

namespace velm {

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
// TODO: kinsokuOff, indentCount, textHidden, lookbackEnabled, textMode, click glyphs, font face and colour, bold, shadow, the text window's layout, the backlog emptied.
void TextResetState() {}

}  // namespace velm
