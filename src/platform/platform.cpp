// Clock, display, message boxes and process exit: forwarded to the backend.
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace velm::platform {
namespace {

Backend* activeBackend = nullptr;

std::function<void(std::string&)>& DumpWriter() {
  static std::function<void(std::string&)> writer;
  return writer;
}

}  // namespace

void Backend::Exit(int exitCode) {
  std::fflush(nullptr);
  RemovePrivateTempFolders();
  std::exit(exitCode);
}

void SetBackend(Backend* backend) { activeBackend = backend; }

Backend& CurrentBackend() {
  if (!activeBackend) {
    std::fputs("velm: no platform backend is active\n", stderr);
    std::abort();
  }
  return *activeBackend;
}

bool HaveBackend() { return activeBackend != nullptr; }

uint32_t TimeGetTime() { return CurrentBackend().Now(); }
void Sleep(uint32_t ms) { CurrentBackend().Sleep(ms); }

int GetDisplayBitsPerPixel() { return CurrentBackend().DisplayBitsPerPixel(); }
void GetDesktopSize(int32_t& width, int32_t& height) {
  CurrentBackend().DesktopSize(width, height);
}

int MessageBox(WindowHandle owner, const std::string& sjisText, const std::string& sjisTitle,
               uint32_t type) {
  return CurrentBackend().MessageBox(owner, SjisToUtf8(sjisText), SjisToUtf8(sjisTitle), type);
}

void Observe(const char* kind, std::string_view sjisText) {
  if (activeBackend) activeBackend->Observe(kind, SjisToUtf8(sjisText));
}

void ExitProcess(int exitCode) {
  Backend& backend = CurrentBackend();
  backend.Shutdown();
  backend.Exit(exitCode);
  std::abort();  // Exit does not return; a test backend throws instead
}

int SecondInstanceExitStatus() { return CurrentBackend().SecondInstanceExitStatus(); }

void SetStateDumpWriter(std::function<void(std::string& out)> writer) {
  DumpWriter() = std::move(writer);
}

std::string DumpState() {
  std::string out;
  if (DumpWriter()) DumpWriter()(out);
  return out;
}

}  // namespace velm::platform
