// Game controller, waits' and choices' defaults: the calls the core makes.
#pragma once
#include <cstdint>

#include "graphics/surface.h"
#include "platform/display.h"

namespace velm {

// What the button wait reports besides buttons (`getfunction`, `getenter`,
// ...); the window procedure reads two of them.
struct ButtonWaitOptionsT {
  // F10 reaches the script instead of opening the window menu.
  int32_t functionKeys = 0;
  // Enter is reported to the script, so it is no click.
  int32_t enterKey = 0;
};
extern ButtonWaitOptionsT ButtonWaitOptions;

// `autoclick`: click and button waits end by themselves after intervalMs.
struct AutoClickT {
  int32_t on = 0;
  int32_t intervalMs = 0;
};
extern AutoClickT AutoClick;

// `mousecursor`: the cursor shown over the game screen, 0 the window's own.
extern platform::CursorHandle mouseCursorHandle;

// The image of the buttons that `btndef` loads; `blt` copies parts of it
// onto the window.
extern Surface ButtonSurface;
// `mode_torvel`: read by the button wait, the choice wait and the lookback
// viewer. Only ever set.
extern int32_t modeTorvel;

void InitGameController();
void ReleaseGameController();
void InputRunDefaults();
void InputResetDefaults();
// The skip key is held (1) or not (0).
int32_t IsSkipKeyDown();

}  // namespace velm
