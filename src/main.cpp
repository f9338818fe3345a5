// Chooses the backend, finds the game folder and starts the engine.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "core/engine.h"
#include "core/script_error.h"
#include "core/state_dump.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#ifdef VELM_HAVE_DESKTOP
#include "platform/desktop/desktop_backend.h"
#endif

namespace {

// Status for a bad command line, and also for a backend that could not be created or a game folder
// that could not be entered. An exception that escapes ends with 1 instead.
constexpr int kExitUsage = 2;

void Usage() {
  std::fputs(
      "usage: velm [--headless] [--events FILE] [--max-virtual-ms N] [--display-bpp N]\n"
      "            [--sound-wav FILE] [--sound-log FILE] [GAME_FOLDER]\n"
      "  GAME_FOLDER defaults to the program's folder when it holds a script, else the current one.\n",
      stderr);
}

// A decimal number from 0 to `max`, and nothing else: no sign, no wrap.
bool ParseNumber(const char* text, uint64_t max, uint64_t& out) {
  const char* end = text + std::strlen(text);
  // Parsing runs in 64 bits, so 4294967296 is read whole and then fails the test against a `max`
  // of 4294967295 instead of wrapping to 0. "12x" fails because `stop` is left at the x. `out` may
  // already hold the number when this returns false, so use it only after true.
  auto [stop, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && stop == end && stop != text && out <= max;
}

int BadNumber(const char* option, const char* text, const char* range) {
  std::fprintf(stderr, "velm: bad number '%.80s' for %s (%s)\n", text, option, range);
  return kExitUsage;
}

bool HoldsScript(const std::string& folder) {
  // One of these names is enough; the files are not opened here.
  for (const char* name : {"0.txt", "00.txt", "velmsrc.zat", "velmsrc.dat"}) {
    if (velm::platform::FileExists(folder + "/" + name)) return true;
  }
  return false;
}

std::string ProgramFolder() {
  char buf[4096];
  // readlink writes no terminator, so one byte of the buffer is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  char* slash = std::strrchr(buf, '/');
  if (!slash) return {};
  *slash = '\0';
  return buf;
}

// The line for the exception being handled, when no box can show it.
void PrintHandledException() {
  // Rethrows to sort the exception by type, so this may be called only while one is being handled.
  // bad_alloc has to come before std::exception, its base, or its own line would never be printed.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    std::fputs("velm: メモリが足りません。\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velm: 予期しないエラーが発生しました。:%.255s\n", e.what());
  } catch (...) {
    std::fputs("velm: 予期しないエラーが発生しました。\n", stderr);
  }
  std::fflush(nullptr);
}

// An exception nothing below caught: the fatal box where a backend can show
// it, else the line; status 1 either way.
[[noreturn]] void ReportEscapedException() {
  // False for an exception thrown before SetBackend, for example while the arguments are read;
  // then only the stderr line is left. main calls this inside its catch block, which is what gives
  // the bare `throw` something to rethrow.
  if (velm::platform::HaveBackend()) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      velm::FatalOutOfMemory();
    } catch (const std::exception& e) {
      velm::FatalException(e.what());
    } catch (...) {
      velm::FatalException(nullptr);
    }
  }
  PrintHandledException();
  // _Exit runs no destructors and no atexit handlers, so the temporary folders have to be removed
  // by hand first.
  velm::platform::RemovePrivateTempFolders();
  std::_Exit(1);
}

// An exception left a function that may not throw: nothing can unwind, but
// it still ends as any other escaped exception does, not as a crash.
[[noreturn]] void OnTerminate() {
  // terminate can also be called with no exception at all, such as when a joinable std::thread is
  // destroyed. There is nothing to rethrow then, so it aborts.
  if (!std::current_exception()) std::abort();
  PrintHandledException();
  velm::platform::RemovePrivateTempFolders();
  std::_Exit(1);
}

int Run(int argc, char** argv, std::unique_ptr<velm::platform::Backend>& backend) {
  using namespace velm::platform;
  bool headless = false;
  std::string events, folder;
  HeadlessOptions headlessOptions;
  // All arguments are read before a backend is created, so a usage error returns with nothing to
  // take down.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    uint64_t n = 0;
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--events" && i + 1 < argc) {
      events = argv[++i];
    } else if (arg == "--max-virtual-ms" && i + 1 < argc) {
      // `++i` has already moved to the value when BadNumber reads argv[i], so the message quotes
      // the rejected text and not the option.
      if (!ParseNumber(argv[++i], UINT32_MAX, n)) return BadNumber("--max-virtual-ms", argv[i], "0..4294967295");
      headlessOptions.maxVirtualMs = uint32_t(n);
    } else if (arg == "--display-bpp" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], INT32_MAX, n)) return BadNumber("--display-bpp", argv[i], "0..2147483647");
      headlessOptions.displayBitsPerPixel = int(n);
    } else if ((arg == "--sound-wav" || arg == "--sound-log") && i + 1 < argc) {
      std::string& path = arg == "--sound-wav" ? headlessOptions.soundWavPath : headlessOptions.soundLogPath;
      path = argv[++i];
      // An empty path stands for "not asked for" in the check after the loop, so an empty file
      // name is refused here instead of being dropped silently.
      if (path.empty()) {
        std::fprintf(stderr, "velm: %s needs a file name\n", arg.c_str());
        return kExitUsage;
      }
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      // Unknown options end here, and so does an option that needs a value but comes last:
      // `--events` with nothing after it fails its `i + 1 < argc` test and falls through.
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
  // Tested after the loop so that the order of options does not matter: `--sound-wav a.wav
  // --headless` is accepted.
  if (!headless && (!headlessOptions.soundWavPath.empty() || !headlessOptions.soundLogPath.empty())) {
    std::fputs("velm: --sound-wav and --sound-log need --headless\n", stderr);
    return kExitUsage;
  }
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
  // Only a raw pointer is handed over; main's unique_ptr keeps the ownership.
  SetBackend(backend.get());

  if (folder.empty()) {
    std::string programFolder = ProgramFolder();
    // A folder named on the command line skips this search and need not hold one of the script
    // names.
    folder = !programFolder.empty() && HoldsScript(programFolder) ? programFolder : ".";
  }
  if (!ChangeDirectory(folder)) {
    std::fprintf(stderr, "velm: cannot open the game folder %s\n", folder.c_str());
    return kExitUsage;
  }
  SetStateDumpWriter(velm::WriteStateDump);
  velm::VelmMain(argc > 0 ? argv[0] : "", SW_SHOWNORMAL);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(OnTerminate);
  // Outlives the handler below, which shows its box through it.
  std::unique_ptr<velm::platform::Backend> backend;
  try {
    return Run(argc, argv, backend);
  } catch (...) {
    ReportEscapedException();
  }
}
