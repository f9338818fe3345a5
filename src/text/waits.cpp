#include "text/waits.h"

namespace velm {

int32_t clickGlyphShown = 0;
ClickGlyphT ClickGlyph;

// TODO: the click wait's own message loop: queued clicks dropped, skip and
// auto mode, the automatic click, the right-click menu, the backlog on the
// wheel, the cursor animated and restored, the click sound. Until then it
// ends at once, so a headless run still reaches the script's end.
void WaitClick() {}

// TODO: the timed wait: 2 ms passes handling one message each, ended by
// the time, Enter, and with clickable by a click, the skip key or skip
// mode. Until then it ends at once.
void WaitMs(int32_t ms, int32_t clickable) {}

}  // namespace velm
