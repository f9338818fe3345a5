#include "platform/game_controller.h"

#include <algorithm>

#include "platform/backend.h"

namespace velm::platform {

bool ReadGamePad(GamePadState& state) {
  state = GamePadState{};
  if (!HaveBackend()) return false;
  if (CurrentBackend().ReadGamePad(state)) return true;
  state = GamePadState{};
  return false;
}

// Rounded to the nearest step, so a full deflection either way reads 100
// although the device's range is one larger below the centre.
int32_t ScaleGamePadAxis(int32_t raw) {
  const int64_t r = std::clamp<int64_t>(raw, -32768, 32767);
  const int64_t scaled = r >= 0 ? (r * 100 + 16383) / 32767 : -((-r * 100 + 16384) / 32768);
  return int32_t(std::clamp<int64_t>(scaled, -100, 100));
}

}  // namespace velm::platform
