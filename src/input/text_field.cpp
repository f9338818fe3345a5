#include "input/text_field.h"

#include <algorithm>
#include <climits>
#include <string>

#include "commands/executor.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/sprites.h"
#include "platform/platform.h"
#include "platform/text_field.h"

namespace velm {
namespace {

// What the control's text gives back at most.
constexpr size_t kFieldTextLimit = 255;

// The field's subclass procedure: the keys that confirm or clear it.
bool FieldKey(uint32_t vk) {
  switch (vk) {
    case platform::VK_TAB:
      retValue = 1;
      ClickFlags.left = 1;
      return true;
    case platform::VK_RETURN:
      ClickFlags.left = 1;
      return true;
    case platform::VK_ESCAPE:
      if (!platform::GetTextFieldText().empty()) {
        platform::SetTextFieldText("");
      } else {
        ClickFlags.left = 1;
      }
      return true;
    default:
      return false;
  }
}

// A click made before the field opened, or the release of a press that
// began before it, must not confirm the field at once.
void DropStaleClicks() {
  platform::Message m;
  while (platform::TakeQueuedMessage(m, 0, platform::WM_LBUTTONUP, platform::WM_LBUTTONUP)) {
  }
  ClickFlags.left = 0;
}

}  // namespace

void RunTextField(const TextFieldRequest& request) {
  retValue = 0;
  const platform::WindowHandle window = enginePtr ? enginePtr->window : 0;
  platform::TextFieldDesc desc;
  desc.window = window;
  desc.controlId = kTextFieldControlId;
  // Inclusive edges; a rectangle given backwards is an empty field.
  const auto pastEdge = [](int32_t edge, int32_t start) {
    return int32_t(std::clamp<int64_t>(int64_t(edge) + 1, start, INT32_MAX));
  };
  desc.rect = platform::Rect{request.left, request.top, pastEdge(request.right, request.left),
                             pastEdge(request.bottom, request.top)};
  desc.fontFace = SJ("ＭＳ ゴシック");
  desc.fontWidth = request.fontWidth;
  desc.fontHeight = request.fontHeight;
  desc.text = std::string(ReadStrVariable(request.variable).view());
  desc.keyHook = FieldKey;
  DropStaleClicks();
  platform::OpenTextField(desc);
  for (;;) {
    const bool handled = DoEventsSleep() != 0;
    if (!handled || !ClickFlags.left) {
      AnimateSprites();
      platform::Sleep(1);
      continue;
    }
    ClickFlags.left = 0;
    std::string text = platform::GetTextFieldText();
    TruncateSjis(text, kFieldTextLimit);
    if (request.fullWidthOnly && !text.empty() && !AllFullWidth(text)) {
      platform::MessageBox(window, SJ("全て全角文字で入力してください。"), SJ("文字列入力"), platform::MB_OK);
      platform::FocusTextField();
      continue;
    }
    WriteStrVariable(request.variable, text);
    break;
  }
  platform::CloseTextField();
}

}  // namespace velm
