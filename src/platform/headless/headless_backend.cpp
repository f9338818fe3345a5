// The headless backend: virtual time, input from the event script, message
// boxes on standard error, screenshots from the window registry's picture.
#include "platform/headless/headless_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/event_script.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/png_writer.h"
#include "platform/ui/modal.h"
#include "platform/wav_writer.h"

namespace velm::platform {
namespace {

class HeadlessBackend final : public Backend, public EventSink, public KeyboardSource {
 public:
  explicit HeadlessBackend(const HeadlessOptions& options) : options_(options) {}
  ~HeadlessBackend() override { FinishSoundFiles(); }

  bool LoadEvents(std::string& error) {
    return options_.eventsPath.empty() || script_.Load(options_.eventsPath, error);
  }

  // Both files are made now, before the engine changes the current folder.
  bool OpenSoundFiles(std::string& error) {
    if (!options_.soundWavPath.empty() && !OpenSoundFile("--sound-wav", options_.soundWavPath, error)) {
      return false;
    }
    if (!options_.soundLogPath.empty() && !OpenSoundFile("--sound-log", options_.soundLogPath, error)) {
      return false;
    }
    if (!options_.soundWavPath.empty() && options_.soundWavPath == options_.soundLogPath) {
      error = "--sound-wav and --sound-log name the same file " + options_.soundWavPath;
      return false;
    }
    if (!options_.soundWavPath.empty() && !wav_.Open(options_.soundWavPath, error)) {
      error = "--sound-wav " + options_.soundWavPath + ": " + error;
      return false;
    }
    if (!options_.soundLogPath.empty()) {
      logTemp_ = options_.soundLogPath + ".tmp" + std::to_string(::getpid());
      log_ = std::fopen(logTemp_.c_str(), "w");
      if (!log_) {
        error = "--sound-log " + options_.soundLogPath + ": " + std::strerror(errno);
        wav_.Abandon();
        return false;
      }
    }
    return true;
  }

  bool OpenAudio(AudioMixer& mixer) override {
    mixer_ = &mixer;
    return true;
  }
  void CloseAudio() override { mixer_ = nullptr; }

  void LogSoundEvent(const std::string& line) override { LogAt(elapsed_, line); }
  bool FeedsStreams() override { return true; }

  void Shutdown() override { FinishSoundFiles(); }
  [[noreturn]] void Exit(int exitCode) override {
    FinishSoundFiles();
    Backend::Exit(exitCode);
  }

  uint32_t Now() override { return kHeadlessClockStart + uint32_t(elapsed_); }
  // A yield (0 ms) still moves the clock, so a loop that polls a held key
  // with it reaches the line that releases the key.
  void Sleep(uint32_t ms) override { Advance(ms == 0 ? 1 : ms); }

  bool VirtualWallClock(int64_t& localSeconds) override {
    localSeconds = kHeadlessWallClockStart + int64_t(elapsed_ / 1000);
    return true;
  }
  bool RealTimeClock() override { return false; }
  void MinimizeWindow(WindowHandle) override { Observe("window", "minimized"); }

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

  bool ReadGamePad(GamePadState& state) override {
    PumpInput();
    return script_.GamePad(state);
  }

  // Where the pointer is now: the lines due so far have moved it.
  bool CursorPosition(WindowHandle, int32_t& x, int32_t& y) override {
    PumpInput();
    return script_.PointerPosition(x, y);
  }
  // The platform queues the move; the script's next wheel reports the place.
  bool WarpCursor(WindowHandle, int32_t x, int32_t y) override {
    script_.PlacePointer(x, y);
    return false;
  }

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

  // Like message boxes: shown and waiting only after the script's `showboxes`.
  bool DialogsWait() override {
    script_.FireDue(ScriptClock(), *this);
    return script_.ShowBoxes();
  }
  void ReportDialog(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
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
  void StartWorker(std::function<int32_t()> pass) override {
    worker_ = std::move(pass);
    workerWake_ = elapsed_;
  }

  // The worker's passes at their own times inside the step, as a thread
  // would have run them; a pass that sleeps only moves the clock.
  void RunWorkerUntil(uint64_t target) {
    while (worker_ && !inWorker_ && workerWake_ <= target) {
      if (workerWake_ > elapsed_) {
        elapsed_ = workerWake_;
        MixUpToNow();
      }
      inWorker_ = true;
      const int32_t next = worker_();
      inWorker_ = false;
      if (next < 0) {
        worker_ = nullptr;
        break;
      }
      workerWake_ = elapsed_ + uint64_t(std::max(next, 1));
    }
  }

  void Advance(uint64_t ms) {
    const uint64_t target = elapsed_ + ms;
    RunWorkerUntil(target);
    elapsed_ = std::max(elapsed_, target);
    MixUpToNow();
    if (options_.maxVirtualMs > 0 && elapsed_ > options_.maxVirtualMs) {
      std::fprintf(stderr, "velm: virtual time limit of %u ms exceeded\n",
                   unsigned(options_.maxVirtualMs));
      std::fflush(nullptr);
      // No orderly shutdown: the session is stuck, and its procedures might
      // wait again. Its temporary folder goes all the same, and what was
      // heard so far is kept.
      FinishSoundFiles();
      RemovePrivateTempFolders();
      ::_exit(kExitVirtualTimeExceeded);
    }
  }

  // Past 2^32 ms every timed line is due; the clock itself wraps.
  uint32_t ScriptClock() const { return elapsed_ > UINT32_MAX ? UINT32_MAX : uint32_t(elapsed_); }

  // The mix follows the clock: the frames due since the last move, so
  // many small steps make exactly the frames of one big one.
  void MixUpToNow() {
    uint64_t due = frameClock_.Due(elapsed_);
    if (due == 0) return;
    if (!mixer_ || mixer_->Idle()) {
      if (wav_.IsOpen()) wav_.AppendSilence(due);
      return;
    }
    mixScratch_.resize(2 * 4096);
    uint64_t first = frameClock_.Consumed() - due;  // the session's frame index
    while (due > 0) {
      const size_t n = size_t(std::min<uint64_t>(due, 4096));
      FeedStreams();
      mixEvents_.clear();
      mixer_->Render(mixScratch_.data(), n, log_ ? &mixEvents_ : nullptr);
      wav_.Append(mixScratch_.data(), n);
      for (const MixEvent& e : mixEvents_) LogMixEvent(e, first + e.frame);
      first += n;
      due -= n;
    }
  }

  // Stamped with the moment the frame was heard: the first clock reading
  // whose frames include it.
  void LogMixEvent(const MixEvent& e, uint64_t frame) {
    const uint64_t ms = ((frame + 1) * 1000 + kMixRate - 1) / kMixRate;
    switch (e.kind) {
      case MixEvent::VoiceEnded:
        LogAt(ms, "voice " + e.label + " end");
        break;
      case MixEvent::StreamEnded:
        LogAt(ms, "stream " + e.label + " end");
        break;
      case MixEvent::StreamUnderrun:
        LogAt(ms, "stream " + e.label + " underrun");
        break;
    }
  }

  void LogAt(uint64_t ms, const std::string& line) {
    if (log_) std::fprintf(log_, "%llu %s\n", static_cast<unsigned long long>(ms), line.c_str());
  }

  // The target's name must be free for the rename at exit.
  static bool OpenSoundFile(const char* option, std::string& path, std::string& error) {
    std::error_code ec;
    path = std::filesystem::absolute(path, ec).string();
    if (std::filesystem::is_directory(path, ec)) {
      error = std::string(option) + " " + path + ": is a folder";
      return false;
    }
    return true;
  }

  void FinishSoundFiles() {
    std::string error;
    if (wav_.IsOpen()) {
      if (wav_.Truncated()) {
        std::fprintf(stderr, "velm: --sound-wav %s: cut at 4 GiB\n", options_.soundWavPath.c_str());
      }
      if (!wav_.Finish(error)) {
        std::fprintf(stderr, "velm: --sound-wav %s: %s\n", options_.soundWavPath.c_str(), error.c_str());
      }
    }
    if (log_) {
      bool ok = std::fclose(log_) == 0;
      log_ = nullptr;
      if (!ok || std::rename(logTemp_.c_str(), options_.soundLogPath.c_str()) != 0) {
        std::fprintf(stderr, "velm: --sound-log %s: %s\n", options_.soundLogPath.c_str(),
                     std::strerror(errno));
        ::unlink(logTemp_.c_str());
      }
    }
    std::fflush(stderr);
  }

  HeadlessOptions options_;
  EventScript script_;
  uint64_t elapsed_ = 0;  // virtual milliseconds since the start
  std::function<int32_t()> worker_;
  uint64_t workerWake_ = 0;
  bool inWorker_ = false;
  AudioMixer* mixer_ = nullptr;  // while the device is open
  FrameClock frameClock_;
  std::vector<int16_t> mixScratch_;
  std::vector<MixEvent> mixEvents_;
  WavFileWriter wav_;
  std::FILE* log_ = nullptr;
  std::string logTemp_;
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(const HeadlessOptions& options, std::string& error) {
  auto backend = std::make_unique<HeadlessBackend>(options);
  if (!backend->LoadEvents(error) || !backend->OpenSoundFiles(error)) return nullptr;
  return backend;
}

}  // namespace velm::platform
