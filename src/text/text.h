// Text display, text window, backlog and fonts: the calls the core makes.
#pragma once

namespace velm {

void RestoreKinsokuDefaults();
void TextRunDefaults();
void CreateTextColorLayer();
void FillFontMenu();
void LoadLookbackButtonImages();
// Text window, fonts, click glyphs and the backlog back to their start.
void TextResetState();

}  // namespace velm
