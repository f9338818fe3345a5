// Game controller, waits' and choices' defaults: the calls the core makes.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/surface.h"
#include "platform/display.h"

namespace velm {

// What the button wait reports besides buttons and how it behaves; the
// button commands set them, `btndef` puts back those ResetByBtndef names.
// The window procedure reads functionKeys and enterKey.
struct ButtonWaitOptionsT {
  // Only buttons numbered above it are hit or lit.
  int32_t mask = 0;
  // Milliseconds until the wait times out; negative: never.
  int32_t timeout = -1;
  // The time-out also waits for the voice to end (`btntime2`).
  int32_t time2Mode = 0;
  // How long the last wait lasted (`getbtntimer`).
  int32_t elapsed = 0;
  // > 0: the wait ends when the pointer goes above y = area; < 0: below -area.
  int32_t area = 0;
  // A left press ends the wait; -9999: only a press outside every button.
  int32_t pressReport = 0;
  // With min > 0, pointing at a button numbered in [min, max] ends the wait.
  int32_t mouseOverMin = 0, mouseOverMax = 0;
  // Space is not reported.
  int32_t specialClick = 0;
  int32_t pageKeys = 0, pageUpOnly = 0, insertKey = 0, zxcKeys = 0, tabKey = 0;
  // F10 reaches the script instead of opening the window menu.
  int32_t functionKeys = 0;
  // Enter is reported to the script, so it is no click.
  int32_t enterKey = 0;
  // The arrows are reported instead of moving the pointer.
  int32_t cursorKeys = 0;
  // Changes of skip or auto mode during the wait are reported.
  int32_t skipOffReport = 0;
  // Esc over a lit button moves the pointer to (x, y) instead.
  int32_t escOutCursor = 0, escOutCursor1 = 0, escOutCursor2 = 0;
  // Sprite buttons are hit only on their opaque pixels.
  int32_t transparentHit = 0;
  // `useescspc`, `usewheel`, `btnnowindowerase`: kept by `btndef`.
  int32_t escSpace = 0;
  int32_t wheelInput = 0;
  int32_t keepTextWindow = 0;

  void ResetByBtndef() {
    mask = mouseOverMin = mouseOverMax = timeout = -1;
    pressReport = escOutCursor = transparentHit = specialClick = zxcKeys = insertKey = enterKey = tabKey =
        cursorKeys = functionKeys = pageUpOnly = pageKeys = skipOffReport = area = 0;
  }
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
// Its image specification (at most 255 bytes); kept when the wait frees the
// image, saved with the game.
extern std::string buttonImage;
// `mode_torvel`: read by the button wait, the choice wait and the lookback
// viewer. Only ever set.
extern int32_t modeTorvel;

// `ctrlalt`: the skip key needs Alt held with Ctrl. Never cleared.
extern int32_t ctrlAltSkip;

void InitGameController();
void ReleaseGameController();
// What `getjoypad` reads: the stick (-100..100) and buttons 1..8 (0 or
// 128). A pad that is missing, unplugged or unreadable reads all zeros.
struct GameControllerReading {
  int32_t x = 0, y = 0;
  int32_t buttons[8] = {};
};
GameControllerReading ReadGameController();
void InputRunDefaults();
void InputResetDefaults();
// 0x8000 while the key (virtual-key code) is held and the main window is
// in front, else 0.
int32_t GetActiveKeyState(uint32_t vk);
// 0x8000 while the skip key is held (Ctrl; with `ctrlalt` Ctrl and Alt)
// and the main window is in front, else 0.
int32_t IsSkipKeyDown();

}  // namespace velm
