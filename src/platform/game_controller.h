// The game controller the script polls: the first attached pad, its stick
// and buttons as they are at the moment of the call. A pad that is
// unplugged reads as absent and is taken up again when one comes back.
#pragma once
#include <array>
#include <cstdint>

namespace velm::platform {

constexpr int kGamePadButtons = 32;

struct GamePadState {
  // The stick as the device reports it: -32768..32767, centre 0.
  int32_t x = 0, y = 0;
  // Buttons 1..32 as index 0..31: held or not.
  std::array<bool, kGamePadButtons> buttons{};
};

// The state of the first attached pad; false (and a zero state) when none
// is attached or it cannot be read.
bool ReadGamePad(GamePadState& state);

// A device axis on the scale the script sees, -100..100.
int32_t ScaleGamePadAxis(int32_t raw);

}  // namespace velm::platform
