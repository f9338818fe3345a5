// What the benchmarks share: a fixture file made once by a tool, and the
// benchmarks' backend: the real clock, sleeps that cost nothing, boxes
// printed, and a fatal error that ends the run (a benchmark that met one
// measured nothing). With `audio` the device opens into the mixer the
// benchmark renders itself, and the benchmark runs the stream feeders.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend.h"

namespace velm::bench {

// FOLDER/FILE under the temporary folder, written by `tool FOLDER ARGS`
// unless an earlier run left it; the benchmark stops when the tool fails.
inline std::string FixtureFile(const std::string& tool, const std::string& folder, const std::string& file,
                               const std::string& args) {
  const std::string dir = std::filesystem::temp_directory_path() / folder;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + file;
  if (!std::filesystem::exists(path) && std::system((tool + " '" + dir + "' " + args).c_str()) != 0) std::abort();
  return path;
}

class BenchBackend : public platform::Backend {
 public:
  explicit BenchBackend(bool audio = false) : audio_(audio) {}
  uint32_t Now() override {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t) override {}
  void PumpInput() override {}
  bool OnEmptyPoll() override { return false; }
  int DisplayBitsPerPixel() override { return 32; }
  void DesktopSize(int32_t& w, int32_t& h) override {
    w = 1920;
    h = 1080;
  }
  void WindowCreated(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowChanged(platform::WindowHandle, const platform::WindowState&) override {}
  void WindowDestroyed(platform::WindowHandle) override {}
  void Present(platform::WindowHandle, const platform::WindowPicture&) override {}
  int MessageBox(platform::WindowHandle, const std::string& text, const std::string& title, uint32_t) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return platform::IDOK;
  }
  [[noreturn]] void Exit(int code) override {
    std::fprintf(stderr, "the benchmark met a fatal error\n");
    std::fflush(nullptr);
    std::_Exit(code);
  }
  bool OpenAudio(platform::AudioMixer&) override { return audio_; }
  bool FeedsStreams() override { return true; }

 private:
  bool audio_;
};

}  // namespace velm::bench
