/*
 * Passes both keyboard questions to the current backend when it implements KeyboardSource.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"

namespace velm::platform {
namespace {

KeyboardSource* Source() {
  if (!HaveBackend()) return nullptr;
  // The pointer form of the cast gives null, not an exception, for other backends.
  return dynamic_cast<KeyboardSource*>(&CurrentBackend());
}

}  // namespace

bool IsKeyDown(uint32_t vk) {
  KeyboardSource* source = Source();
  return source && source->KeyHeld(vk);
}

WindowHandle GetForegroundWindow() {
  KeyboardSource* source = Source();
  return source ? source->KeyboardWindow() : GetMainWindow();
}

}  // namespace velm::platform
