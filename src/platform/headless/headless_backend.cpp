// The headless backend: virtual time, input from the event script, message
// boxes on standard error, screenshots from the window registry's picture.
#include "platform/headless/headless_backend.h"

#include <unistd.h>

#include <cstdio>

#include "platform/event_script.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/png_writer.h"
#include "platform/ui/modal.h"

namespace velm::platform {
namespace {

class HeadlessBackend final : public Backend, public EventSink, public KeyboardSource {
 public:
  explicit HeadlessBackend(const HeadlessOptions& options) : options_(options) {}

  bool LoadEvents(std::string& error) {
    return options_.eventsPath.empty() || script_.Load(options_.eventsPath, error);
  }

  uint32_t Now() override { return kHeadlessClockStart + uint32_t(elapsed_); }
  // A yield (0 ms) still moves the clock, so a loop that polls a held key
  // with it reaches the line that releases the key.
  void Sleep(uint32_t ms) override { Advance(ms == 0 ? 1 : ms); }

  void PumpInput() override { script_.FireDue(ScriptClock(), *this); }

  bool OnEmptyPoll() override {
    if (script_.FireOnWait(ScriptClock(), *this)) return true;
    Advance(1);
    return false;
  }

  // Keys are held as the event script's lines press and release them.
  bool KeyHeld(uint32_t vk) override {
    PumpInput();
    return script_.KeyHeld(vk);
  }
  WindowHandle KeyboardWindow() override { return GetMainWindow(); }

  // A run that never ran must not pass for one that ended well.
  int SecondInstanceExitStatus() override { return 1; }

  int DisplayBitsPerPixel() override { return options_.displayBitsPerPixel; }
  void DesktopSize(int32_t& width, int32_t& height) override {
    width = options_.desktopWidth;
    height = options_.desktopHeight;
  }

  // Nothing to show: the registry keeps each window's picture.
  void WindowCreated(WindowHandle, const WindowState&) override {}
  void WindowChanged(WindowHandle, const WindowState&) override {}
  void WindowDestroyed(WindowHandle) override {}
  void Present(WindowHandle, const WindowPicture&) override {}

  void Observe(const std::string& kind, const std::string& text) override {
    std::printf("[%s] %s\n", kind.c_str(), text.c_str());
  }

  int MessageBox(WindowHandle, const std::string& text, const std::string& title,
                 uint32_t type) override {
    return script_.AnswerMessageBox(ScriptClock(), *this, title, text, type);
  }

  bool WriteScreenshot(const std::string& path, std::string& error) override {
    WindowHandle main = GetMainWindow();
    if (main == 0) {
      error = "no window";
      return false;
    }
    return WritePng(path, GetWindowPicture(main), error);
  }

  bool WriteFrameShot(const std::string& path, std::string& error) override {
    WindowHandle main = GetMainWindow();
    if (main == 0) {
      error = "no window";
      return false;
    }
    WindowPicture frame;
    ui::ComposeFrame(main, frame);
    return WritePng(path, frame, error);
  }

 private:
  void Advance(uint64_t ms) {
    elapsed_ += ms;
    if (options_.maxVirtualMs > 0 && elapsed_ > options_.maxVirtualMs) {
      std::fprintf(stderr, "velm: virtual time limit of %u ms exceeded\n",
                   unsigned(options_.maxVirtualMs));
      std::fflush(nullptr);
      // No orderly shutdown: the session is stuck, and its procedures might
      // wait again. Its temporary folder goes all the same.
      RemovePrivateTempFolders();
      ::_exit(kExitVirtualTimeExceeded);
    }
  }

  // Past 2^32 ms every timed line is due; the clock itself wraps.
  uint32_t ScriptClock() const { return elapsed_ > UINT32_MAX ? UINT32_MAX : uint32_t(elapsed_); }

  HeadlessOptions options_;
  EventScript script_;
  uint64_t elapsed_ = 0;  // virtual milliseconds since the start
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(const HeadlessOptions& options, std::string& error) {
  auto backend = std::make_unique<HeadlessBackend>(options);
  if (!backend->LoadEvents(error)) return nullptr;
  return backend;
}

}  // namespace velm::platform
