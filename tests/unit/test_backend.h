// An in-process backend for unit tests: a virtual clock as the headless
// one keeps, message boxes recorded, and the process exit turned into an
// exception the test catches.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/menu.h"

namespace velm::test {

struct ProcessExit {
  int code;
};

struct RecordedBox {
  std::string title, text;  // UTF-8
  uint32_t type;
};

class TestBackend : public platform::Backend {
 public:
  uint32_t clock = 1000;
  int bitsPerPixel = 32;
  int answer = platform::IDOK;
  std::vector<RecordedBox> boxes;
  std::vector<std::string> observed;  // "[kind] text", UTF-8

  // Called at every look at the queue, as a backend moves input in.
  std::function<void()> onPumpInput;
  // The clock moves by this much at every reading (time passing while a
  // script computes).
  uint32_t nowStep = 0;

  uint32_t Now() override {
    const uint32_t now = clock;
    clock += nowStep;
    return now;
  }
  void Sleep(uint32_t ms) override { clock += ms; }
  void PumpInput() override {
    if (onPumpInput) onPumpInput();
  }
  bool OnEmptyPoll() override {
    clock += 1;
    return false;
  }
  int DisplayBitsPerPixel() override { return bitsPerPixel; }
  void DesktopSize(int32_t& w, int32_t& h) override {
    w = 1920;
    h = 1080;
  }
  void WindowCreated(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowChanged(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowDestroyed(platform::WindowHandle) override {}
  void Present(platform::WindowHandle, const platform::WindowPicture&) override {}
  int MessageBox(platform::WindowHandle, const std::string& text, const std::string& title,
                 uint32_t type) override {
    boxes.push_back({title, text, type});
    return answer;
  }
  void Observe(const std::string& kind, const std::string& text) override {
    observed.push_back("[" + kind + "] " + text);
  }
  [[noreturn]] void Exit(int code) override { throw ProcessExit{code}; }
  // The sound log, beside what the engine observes.
  void LogSoundEvent(const std::string& line) override { observed.push_back("[sound] " + line); }
  // The audio device opens (into a mixer nobody consumes) when set.
  bool audioDevice = false;
  bool OpenAudio(platform::AudioMixer&) override { return audioDevice; }
  // The test runs the feeders and the worker's passes itself.
  bool FeedsStreams() override { return true; }
  std::function<int32_t()> worker;
  void StartWorker(std::function<int32_t()> pass) override { worker = std::move(pass); }
};

// Installs a fresh TestBackend for the test's lifetime.
class BackendScope {
 public:
  BackendScope() {
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::ResetMenus();
    platform::ResetDisplay();
    platform::SetBackend(&backend);
  }
  ~BackendScope() {
    platform::ResetMessageQueue();
    platform::ResetWindows();
    platform::ResetMenus();
    platform::ResetDisplay();
    platform::SetBackend(nullptr);
  }
  TestBackend backend;
};

// Runs `f`, which must end in a fatal error; returns its box (UTF-8).
template <typename F>
RecordedBox ExpectFatal(BackendScope& scope, F f) {
  const size_t before = scope.backend.boxes.size();
  try {
    f();
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(scope.backend.boxes.size(), before + 1);
    if (scope.backend.boxes.size() > before) return scope.backend.boxes.back();
    return {};
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

// The message of a fatal box, without the script position behind it.
inline std::string Message(const RecordedBox& box) { return box.text.substr(0, box.text.find('\n')); }

}  // namespace velm::test
