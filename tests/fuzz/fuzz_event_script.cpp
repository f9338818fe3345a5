// The event script's reader over arbitrary bytes, and a script it accepted
// run against a window. A refusal is a correct outcome; a crash, a hang or a
// sanitizer report is not, and neither is a message that quotes more than
// its bound of the line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/event_script.h"
#include "platform/menu.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

// Pretends to write, so that nothing reaches the disk or standard error.
class Sink : public platform::EventSink {
 public:
  bool WriteScreenshot(const std::string&, std::string&) override { return true; }
  bool WriteFrameShot(const std::string&, std::string&) override { return true; }
};

// "line N: " and the longest fixed words around two quoted words.
constexpr size_t kMaxErrorBytes = 2 * (platform::kMaxQuotedBytes + 2) + 80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TestBackend backend;
  platform::SetBackend(&backend);
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::EventScript script;
  std::string error;
  if (!script.LoadText(text, "/nonexistent-base", error)) {
    if (error.empty() || error.size() > kMaxErrorBytes) __builtin_trap();
    return 0;
  }
  // Running writes files for dump and menudump (an absolute path stays as
  // written): only scripts without them run.
  if (::memmem(data, size, "dump", 4)) return 0;
  platform::ResetMessageQueue();
  platform::ResetWindows();
  platform::ResetMenus();
  platform::WindowDesc desc;
  desc.outerWidth = 64;
  desc.outerHeight = 48;
  platform::CreateWindow(desc);
  Sink sink;
  try {
    // Time runs on in big steps, so every timed line comes due.
    for (uint64_t elapsed = 0; !script.Finished(); elapsed += 65537) {
      const uint32_t now = elapsed > UINT32_MAX ? UINT32_MAX : uint32_t(elapsed);
      script.FireDue(now, sink);
      script.FireOnWait(now, sink);
      for (uint32_t vk = 0; vk < 300; vk += 7) script.KeyHeld(vk);
      platform::Message m;
      while (platform::PeekMessage(m, 0, 0, 0, true)) {
      }
    }
  } catch (const test::ProcessExit&) {
    // quit: a correct outcome
  }
  return 0;
}
