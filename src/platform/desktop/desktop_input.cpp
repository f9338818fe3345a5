#include "platform/desktop/desktop_input.h"

#include <algorithm>
#include <string_view>

#include "platform/sjis.h"
#include "platform/ui/modal.h"

namespace velm::platform::desktop {
namespace {

// Key flags in a mouse message's wParam, with their well-known values
// (games test MK_LBUTTON while dragging).
constexpr WParam kMouseLeft = 0x0001;
constexpr WParam kMouseRight = 0x0002;
constexpr WParam kMouseShift = 0x0004;
constexpr WParam kMouseControl = 0x0008;
constexpr WParam kMouseMiddle = 0x0010;

// A key message's lParam: repeat count 1, bit 30 the key was already down,
// bit 31 the key is going up.
constexpr LParam kKeyRepeatOne = 1;
constexpr LParam kKeyWasDown = LParam(1) << 30;
constexpr LParam kKeyGoingUp = LParam(1) << 31;

constexpr int kWheelNotch = 120;

bool IsPrintableAscii(std::string_view text) {
  return text.size() == 1 && text[0] >= 0x20 && text[0] <= 0x7E;
}

// The character a key gives that SDL sends no text for.
uint32_t ControlCharOf(uint32_t vk) {
  switch (vk) {
    case VK_RETURN: return 0x0D;
    case VK_TAB: return 0x09;
    case VK_BACK: return 0x08;
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

}  // namespace

uint32_t VirtualKeyOf(const SDL_Keysym& key) {
  SDL_Keycode k = key.sym;
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + uint32_t(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return uint32_t(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + uint32_t(k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    default: break;
  }
  // Layouts whose letters are not Latin, or whose number row types symbols
  // (AZERTY), still give letter and digit codes by the key's position, as
  // such a layout does on Windows.
  SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z && (k >= 0x80 || k == SDLK_UNKNOWN)) {
    return 'A' + uint32_t(sc - SDL_SCANCODE_A);
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + uint32_t(sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return 0;
}

size_t InputTranslator::Handle(const std::vector<SDL_Event>& events, size_t i) {
  const SDL_Event& e = events[i];
  switch (e.type) {
    case SDL_MOUSEMOTION: MouseMove(e.motion); return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: MouseButton(e.button); return 1;
    case SDL_MOUSEWHEEL: MouseWheel(e.wheel); return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return Key(events, i);
    case SDL_TEXTINPUT: Text(e.text); return 1;
    default: return 0;
  }
}

void InputTranslator::ReleaseAll() {
  held_.fill(0);
  scancodeHeld_.fill(0);
  pressOnBar_ = false;
}

WParam InputTranslator::MouseKeyFlags() const {
  WParam flags = 0;
  if (IsDown(kStateLeftButton)) flags |= kMouseLeft;
  if (IsDown(kStateRightButton)) flags |= kMouseRight;
  if (IsDown(kStateMiddleButton)) flags |= kMouseMiddle;
  if (IsDown(VK_SHIFT)) flags |= kMouseShift;
  if (IsDown(VK_CONTROL)) flags |= kMouseControl;
  return flags;
}

void InputTranslator::MouseMove(const SDL_MouseMotionEvent& e) {
  WindowHandle window;
  int32_t top;
  if (!resolve_(e.windowID, window, top)) return;
  // The strip above the picture belongs to the menu bar, unless a button
  // is held: then the window keeps the mouse, as a captured one does.
  bool captured = IsDown(kStateLeftButton) || IsDown(kStateRightButton);
  bool onBar = e.y < top + ui::OverlaidBarHeight(window) && (!captured || pressOnBar_);
  Message m;
  m.window = window;
  m.message = onBar ? ui::WM_NCMOUSEMOVE : WM_MOUSEMOVE;
  m.wParam = onBar ? ui::HTMENU : MouseKeyFlags();
  m.lParam = MakeLParam(e.x, e.y - top);
  PostInputMessage(m);
}

void InputTranslator::MouseButton(const SDL_MouseButtonEvent& e) {
  bool down = e.state == SDL_PRESSED;
  uint32_t slot = 0, message = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      slot = kStateLeftButton;
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      slot = kStateRightButton;
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      slot = kStateMiddleButton;  // held state only; nothing reads its messages
      break;
    default:
      return;
  }
  bool wasCaptured = IsDown(kStateLeftButton) || IsDown(kStateRightButton);
  held_[slot] = down ? 1 : 0;
  if (message == 0) return;
  WindowHandle window;
  int32_t top;
  if (!resolve_(e.windowID, window, top)) return;
  // A press on the bar, and a release there of a press that began there,
  // are the bar's (non-client) messages.
  bool onBar = e.y < top + ui::OverlaidBarHeight(window) &&
               (down ? !wasCaptured : !wasCaptured || pressOnBar_);
  if (down && !wasCaptured) pressOnBar_ = onBar;
  if (!down && !IsDown(kStateLeftButton) && !IsDown(kStateRightButton)) pressOnBar_ = false;
  if (onBar) {
    message = message == WM_LBUTTONDOWN ? ui::WM_NCLBUTTONDOWN
              : message == WM_LBUTTONUP ? ui::WM_NCLBUTTONUP
              : message == WM_RBUTTONDOWN ? ui::WM_NCRBUTTONDOWN
                                          : ui::WM_NCRBUTTONUP;
  }
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = onBar ? ui::HTMENU : MouseKeyFlags();
  m.lParam = MakeLParam(e.x, e.y - top);
  PostInputMessage(m);
}

void InputTranslator::MouseWheel(const SDL_MouseWheelEvent& e) {
  WindowHandle window;
  int32_t top;
  if (!resolve_(e.windowID, window, top)) return;
  int32_t notches = e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches == 0) return;
  int32_t delta = std::clamp(notches * kWheelNotch, -32768, 32767);
#if SDL_VERSION_ATLEAST(2, 26, 0)
  int32_t x = e.mouseX, y = e.mouseY;
#else
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
#endif
  if (y < top) return;
  Message m;
  m.window = window;
  m.message = WM_MOUSEWHEEL;
  m.wParam = (WParam(uint16_t(int16_t(delta))) << 16) | MouseKeyFlags();
  m.lParam = MakeLParam(x, y - top);
  PostInputMessage(m);
}

size_t InputTranslator::Key(const std::vector<SDL_Event>& events, size_t i) {
  const SDL_KeyboardEvent& e = events[i].key;
  bool down = e.state == SDL_PRESSED;
  uint32_t vk = VirtualKeyOf(e.keysym);
  size_t sc = size_t(e.keysym.scancode);

  // The table remembers which code each physical key went down with, so a
  // layout change while it is held still releases the right code.
  bool wasDown = false;
  if (sc < scancodeHeld_.size()) {
    wasDown = scancodeHeld_[sc] != 0;
    if (down && !wasDown) {
      scancodeHeld_[sc] = uint8_t(vk);
      if (vk != 0) ++held_[vk];
    } else if (!down && wasDown) {
      uint32_t heldVk = scancodeHeld_[sc];
      scancodeHeld_[sc] = 0;
      if (held_[heldVk] > 0) --held_[heldVk];
    }
  }
  if (down && e.repeat) wasDown = true;
  if (vk == 0) return 1;  // a key we have no code for: its text still comes as WM_CHAR

  // The text SDL sends right behind a key-down is that key's character.
  size_t used = 1;
  uint32_t charCode = 0;
  if (down && i + 1 < events.size() && events[i + 1].type == SDL_TEXTINPUT &&
      IsPrintableAscii(events[i + 1].text.text)) {
    charCode = uint8_t(events[i + 1].text.text[0]);
    used = 2;
  }

  WindowHandle window;
  int32_t top;
  if (!resolve_(e.windowID, window, top)) return used;

  uint16_t mod = e.keysym.mod;
  bool alt = (mod & KMOD_ALT) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  // Alt with Ctrl is AltGr on many layouts, an ordinary key there.
  bool system = alt && !ctrl;
  // Letting go of Alt itself ends the system key it started.
  if (!down && vk == VK_MENU && !ctrl) system = true;
  if (down && charCode == 0 && !ctrl) charCode = ControlCharOf(vk);

  Message m;
  m.window = window;
  if (down) {
    m.message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  } else {
    m.message = system ? WM_SYSKEYUP : WM_KEYUP;
  }
  m.wParam = vk;
  m.lParam = kKeyRepeatOne;
  if (alt) m.lParam |= kKeyAltDown;
  if (wasDown || !down) m.lParam |= kKeyWasDown;
  if (!down) m.lParam |= kKeyGoingUp;
  // Alt combinations give no character (TranslateMessage would drop it anyway).
  m.charCode = down && !system ? charCode : 0;
  PostInputMessage(m);
  return used;
}

void InputTranslator::Text(const SDL_TextInputEvent& e) {
  // Only text no key-down took: an input method's result (Japanese), or a
  // key we have no code for. Games read Shift-JIS, one byte per WM_CHAR.
  WindowHandle window;
  int32_t top;
  if (!resolve_(e.windowID, window, top)) return;
  // As input, in order with the keys around it, so an open dialog or text
  // field takes it too.
  std::string sjis = Utf8ToSjis(e.text);
  for (unsigned char byte : sjis) {
    Message m;
    m.window = window;
    m.message = WM_CHAR;
    m.wParam = WParam(byte);
    m.lParam = kKeyRepeatOne;
    PostInputMessage(m);
  }
}

}  // namespace velm::platform::desktop
