#include "core/engine.h"

#include <cstdlib>
#include <cstring>

#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/files.h"
#include "platform/instance_lock.h"

namespace velm {

Engine* enginePtr = nullptr;
ScreenSizeT ScreenSize;
char messageBuffer[kMessageBufferSize];
std::string tempFolder;
int32_t cdFadeDisabled = 0;
int32_t debugMode = 0;
VersionInfoT VersionInfo;
ClickPositionT ClickPosition;

Engine::Engine() { wavePlayer.loop = 0; }

int VelmMain(const char* commandLine, int showCmd) {
  using namespace platform;
  // Creating the lock is the existence test: one step, not a test and then
  // a creation, so there is no window between them for a second instance.
  if (!AcquireInstanceLock("MutexDesu2")) {
    MessageBox(0, SJ("同時に二つ実行しないでください"), SJ("起動エラー"), MB_OK | MB_ICONSTOP);
    ExitProcess(SecondInstanceExitStatus());
  }
  int bits = GetDisplayBitsPerPixel();
  if (bits == 1 || bits == 4 || bits == 8) {
    MessageBox(0, SJ("このプログラムの実行にはハイカラー以上の環境が必要です。"), SJ("起動エラー"),
               MB_OK);
    ExitProcess(0);
  }
  SeedRandom(TimeGetTime());
  // The game folder is already the current directory (main.cpp chose it).
  CreateTempFolder(tempFolder);
  static Engine engine;
  engine.commandLine = commandLine;
  engine.showCmd = showCmd;
  engine.cdTrack = -1;
  CreateMainWindow(engine);
}

platform::Rect CenteredWindowRect(bool hasMenu) {
  int32_t cx = 0, cy = 0;
  platform::GetDesktopSize(cx, cy);
  const int32_t w = ScreenSize.width, h = ScreenSize.height;
  // Inclusive right and bottom, as the window's size is right - left + 1.
  platform::Rect r{cx / 2 - w / 2, cy / 2 - h / 2, cx / 2 + w / 2 - 1, cy / 2 + h / 2 - 1};
  platform::Rect client{r.left, r.top, r.right + 1, r.bottom + 1};
  platform::Rect outer = platform::AdjustWindowRect(client, hasMenu);
  return platform::Rect{outer.left, outer.top, outer.right - 1, outer.bottom - 1};
}

void CreateMainWindow(Engine& engine) {
  enginePtr = &engine;
  engine.midiOpenParams = MidiOpenParams{};
  platform::Rect r = CenteredWindowRect(true);
  LoadMainMenu(engine);
  platform::WindowDesc desc;
  desc.title = "";
  desc.proc = MainWndProc;
  desc.x = r.left;
  desc.y = r.top;
  desc.outerWidth = r.right - r.left + 1;
  desc.outerHeight = r.bottom - r.top + 1;
  desc.hasMenu = true;
  desc.visible = false;
  engine.window = platform::CreateWindow(desc);
  platform::SetMenu(engine.window, engine.menu);
  engine.fullScreen = 0;
  RunEngine(engine);
}

void CreateTempFolder(std::string& folder) {
  folder = platform::CreatePrivateTempFolder("Velm");
  // Without it nothing can be extracted for the players that need a path;
  // the game itself can still run.
  if (folder.empty()) std::fputs("velm: cannot create a temporary folder\n", stderr);
}

void RemoveTempFolder() { platform::RemoveFolderIfEmpty(tempFolder); }

void ReadConfigTxt() {
  std::string text;
  if (!platform::ReadFileText("config.txt", text)) return;
  // Read as lines of at most 255 bytes: a longer line comes in pieces, and a
  // piece that begins with the word counts as a line.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t lineEnd = end == std::string::npos ? text.size() : end;
    for (size_t piece = pos; piece + 9 <= lineEnd; piece += 255) {
      if (text.compare(piece, 9, "cdfadeoff") == 0) cdFadeDisabled = 1;
    }
    pos = lineEnd + 1;
  }
}

void InvalidateMainWindow(const platform::Rect* rect, bool erase) {
  if (enginePtr) platform::InvalidateRect(enginePtr->window, rect, erase);
}

int64_t GetFileLength(const char* name) {
  int64_t n = platform::FileLength(name ? name : "");
  return n < 0 ? 0 : n;
}

}  // namespace velm
