// The lookback viewer (backlog): the stored pages of the text log, newest
// first, in the text window.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace velm {

// The two arrows at the window's right edge: older page (up) and newer page
// (down), lit and not.
struct LookbackButtonsT {
  Surface upOn, upOff, downOn, downOff;
  // `lookbackbutton` gave them: the run start loads no defaults.
  int32_t given = 0;
};
extern LookbackButtonsT LookbackButtons;

// `lookbacksp`: two sprites take the arrows' place.
struct LookbackSpritesT {
  int32_t on = 0;
  int32_t first = 0;   // older page
  int32_t second = 0;  // newer page
};
extern LookbackSpritesT LookbackSprites;

// The text colour of the viewer; these values at every run start.
struct LookbackColorT {
  int32_t red = 255, green = 255, blue = 64;
};
extern LookbackColorT LookbackColor;

// Played at every page change; empty is silent. At most 255 bytes.
extern std::string lookbackSound;

// 0 when there was nothing to show or a menu reset came during the
// viewing, 1 after a normal close.
int32_t LookbackView();

// The colour, sound, sprites and arrows of a run's start (before the
// define block).
void LookbackRunDefaults();

}  // namespace velm
