// Bar gauges and number displays: not surfaces but two tables that
// composition draws onto NextImage, after the sprites and before the text
// window, wherever it composes an area they touch.
#pragma once
#include <array>
#include <cstdint>

#include "graphics/blit.h"

namespace velm {

constexpr int32_t kBarCount = 100;
constexpr int32_t kNumberDisplayCount = 100;
// x of an entry that is off.
constexpr int32_t kBarOff = -1;

struct Bar {
  int32_t x = kBarOff, y = 0, width = 0, height = 0;
  int32_t value = 0, max = 0;
  int32_t colour = 0;  // 0xRRGGBB
};

// `width` is one character's; a display is three characters wide.
struct NumberDisplay {
  int32_t value = 0;
  int32_t x = kBarOff, y = 0, width = 0, height = 0;
  int32_t colour = 0;  // 0xRRGGBB
};

extern std::array<Bar, kBarCount> BarTable;
extern std::array<NumberDisplay, kNumberDisplayCount> NumberDisplayTable;

// Both draw onto NextImage what touches the inclusive clip rectangle.
void DrawBars(const ClipRect& clip);
void DrawNumberDisplays(const ClipRect& clip);
// Every bar and number display off (reset, `barclear`, `prnumclear`).
void ClearBars();
void ClearNumberDisplays();
void ClearBarsAndNumberDisplays();

}  // namespace velm
