// Clock, display, message boxes and process exit: forwarded to the backend.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace velm::platform {
namespace {

// Borrowed, not owned: the backend must outlive its use here.
Backend* activeBackend = nullptr;

// A function-local static is built on first use, so a writer can be installed even during static
// initialization.
std::function<void(std::string&)>& DumpWriter() {
  static std::function<void(std::string&)> writer;
  return writer;
}

std::thread& WorkerThread() {
  static std::thread thread;
  return thread;
}

}  // namespace

// Runs `pass` repeatedly on one thread: a result of 16 sleeps 16 ms before the next call, a
// negative one ends the loop. A finished worker stays joinable, so a new start is ignored until
// JoinWorker has run.
void Backend::StartWorker(std::function<int32_t()> pass) {
  if (WorkerThread().joinable()) return;
  WorkerThread() = std::thread([pass = std::move(pass)] {
    for (;;) {
      const int32_t next = pass();
      if (next < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(next));
    }
  });
}

void JoinWorker() {
  std::thread& t = WorkerThread();
  // A thread cannot join itself, so a call from the worker returns at once.
  if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

// The detach is needed because std::exit destroys the static std::thread, and destroying a
// joinable one terminates the program.
void Backend::Exit(int exitCode) {
  // A worker still running ends with the process, unwaited.
  if (WorkerThread().joinable()) WorkerThread().detach();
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

// Does nothing without a backend, unlike the forwarding calls, which abort through CurrentBackend.
void Observe(const char* kind, std::string_view sjisText) {
  if (activeBackend) activeBackend->Observe(kind, SjisToUtf8(sjisText));
}

// Shutdown must come before Exit, which does not come back.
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

// Empty when no writer is installed.
std::string DumpState() {
  std::string out;
  if (DumpWriter()) DumpWriter()(out);
  return out;
}

}  // namespace velm::platform
