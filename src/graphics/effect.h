// Transitions: the numbered effects of the define block, the effect
// argument of the image commands, and the routines that bring NextImage
// onto the screen step by step before it becomes BackBuffer.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "graphics/compose.h"

namespace velm {

struct EffectEntry {
  int32_t type = -1;  // -1: undefined
  int32_t time = 0;   // milliseconds
  // Image specification of the mask (types 15 and 18); kept across runs.
  std::string maskImage;
};

constexpr int32_t kEffectCount = 256;

struct EffectTableT {
  std::array<EffectEntry, kEffectCount> entries;
  // Every type -1 and time 0, then 0 "none" and 1 "instant". Masks stay.
  void Reset();
};
extern EffectTableT EffectTable;

extern int32_t effectSpeed;  // 0 normal, 1 half time, 2 everything instant
extern int32_t effectCut;    // while skipping, instant instead of an eighth
extern int32_t effectPause;  // ms slept after every effect that was not instant

// ResetEffectTable (graphics.h) rebuilds the table at every run start;
// ResetEngine puts the speed back with this.
void ResetEffectSpeed();

// The effect argument at the script cursor: a number, or a type with its
// time and mask; composes DirtyRect and runs it. A lone 0 does nothing and
// leaves DirtyRect pending.
void ReadAndRunEffect();

// One transition over the inclusive rectangle (the whole screen when null).
// For type 99 `mask` is the plug-in's "dll/parameters" string.
void RunEffect(int32_t type, int32_t time, const std::string& mask, const DirtyRectT* rect);

}  // namespace velm
