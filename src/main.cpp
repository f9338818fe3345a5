// Chooses the backend, finds the game folder and starts the engine.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/engine.h"
#include "core/state_dump.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#ifdef VELM_HAVE_DESKTOP
#include "platform/desktop/desktop_backend.h"
#endif

namespace {

constexpr int kExitUsage = 2;

void Usage() {
  std::fputs(
      "usage: velm [--headless] [--events FILE] [--max-virtual-ms N] [--display-bpp N] [GAME_FOLDER]\n"
      "  GAME_FOLDER defaults to the program's folder when it holds a script, else the current one.\n",
      stderr);
}

bool ParseNumber(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && *end == '\0' && end != text && out >= 0;
}

bool HoldsScript(const std::string& folder) {
  for (const char* name : {"0.txt", "00.txt", "velmsrc.zat", "velmsrc.dat"}) {
    if (velm::platform::FileExists(folder + "/" + name)) return true;
  }
  return false;
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  char* slash = std::strrchr(buf, '/');
  if (!slash) return {};
  *slash = '\0';
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velm::platform;
  bool headless = false;
  std::string events, folder;
  HeadlessOptions headlessOptions;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    long n = 0;
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--events" && i + 1 < argc) {
      events = argv[++i];
    } else if (arg == "--max-virtual-ms" && i + 1 < argc && ParseNumber(argv[i + 1], n)) {
      headlessOptions.maxVirtualMs = uint32_t(n);
      ++i;
    } else if (arg == "--display-bpp" && i + 1 < argc && ParseNumber(argv[i + 1], n)) {
      headlessOptions.displayBitsPerPixel = int(n);
      ++i;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      Usage();
      return kExitUsage;
    } else if (folder.empty()) {
      folder = arg;
    } else {
      Usage();
      return kExitUsage;
    }
  }

  std::string error;
  std::unique_ptr<Backend> backend;
  if (headless) {
    headlessOptions.eventsPath = events;
    backend = CreateHeadlessBackend(headlessOptions, error);
  } else {
#ifdef VELM_HAVE_DESKTOP
    DesktopOptions options;
    options.eventsPath = events;
    backend = CreateDesktopBackend(options, error);
#else
    error = "this build has no desktop backend; use --headless";
#endif
  }
  if (!backend) {
    std::fprintf(stderr, "velm: %s\n", error.c_str());
    return kExitUsage;
  }
  SetBackend(backend.get());

  if (folder.empty()) {
    std::string programFolder = ProgramFolder();
    folder = !programFolder.empty() && HoldsScript(programFolder) ? programFolder : ".";
  }
  if (!ChangeDirectory(folder)) {
    std::fprintf(stderr, "velm: cannot open the game folder %s\n", folder.c_str());
    return kExitUsage;
  }
  SetStateDumpWriter(velm::WriteStateDump);
  velm::VelmMain(argc > 0 ? argv[0] : "", SW_SHOWNORMAL);
}
