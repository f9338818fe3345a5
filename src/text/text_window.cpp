#include "text/text_window.h"

namespace velm {

TextWindowSettingsT TextWindowSettings;
TextCursorT TextCursor;
int32_t textWindowDrawn = 0;

// TODO: when the window is shown, mark it hidden and restore the screen under it.
void HideTextWindow() {}

// TODO: the window background (image or colour) and the text layers over
// the window rectangle intersected with the area.
void ComposeTextWindowRect(const DirtyRectT* area) {}

}  // namespace velm
