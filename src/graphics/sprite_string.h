// Sprite-change strings: a small command language of extended buttons and
// `spstr` that hides, shows, moves and re-cells sprites and starts sounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace velm {

// Interprets one string; marks rectangles dirty, composes nothing. Any
// other letter is a fatal error naming the whole string.
void RunSpriteString(const std::string& text);
// The run of decimal digits at `pos` (moved past them); 0 for none. A 19th
// digit is a fatal error; a value past 32 bits reads as INT32_MAX.
int32_t ReadSpriteStringNumber(const std::string& text, size_t& pos);

}  // namespace velm
