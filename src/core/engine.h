// The one engine record, the screen size, the shared scratch buffer, the
// temporary folder and the start-up of the program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/menu.h"
#include "platform/platform.h"

namespace velm {

struct WavePlayer {
  int32_t loop = 0;
  char fileName[256] = {};
  char commandText[1000] = {};
};

struct MidiOpenParams {
  uintptr_t callback = 0;
  uint32_t deviceId = 0;
  const char* deviceType = nullptr;
  const char* elementName = nullptr;
  const char* alias = nullptr;
};

struct Engine {
  Engine();

  int32_t showCmd = platform::SW_SHOWNORMAL;
  const char* commandLine = nullptr;  // kept, never read
  // The window menu: IDR_MENU, or the script's own after `resetmenu`.
  platform::MenuHandle menu = 0;
  platform::WindowHandle window = 0;
  WavePlayer wavePlayer;
  MidiOpenParams midiOpenParams;
  int32_t fullScreen = 0;
  int32_t cdLoop = 0, midiLoop = 0, waveLoop = 0, bgmLoop = 0;
  int32_t cdTrack = -1;
  char midiFile[256] = {};
  char waveFile[256] = {};
  char bgmFile[256] = {};
  int32_t lastMessage = 0;
  int32_t inputX = 0;
  int32_t inputY = 0;
};

extern Engine* enginePtr;

struct ScreenSizeT {
  int32_t width = 640;
  int32_t height = 480;
};
extern ScreenSizeT ScreenSize;

// Scratch space for error texts and file names; no text is kept in it across
// a call into another subsystem.
constexpr size_t kMessageBufferSize = 50000;
extern char messageBuffer[kMessageBufferSize];

// The private temporary folder, with a trailing '/'.
extern std::string tempFolder;

extern int32_t cdFadeDisabled;
extern int32_t debugMode;

// The two lines of the version box (`versionstr`), at most 255 bytes each.
struct VersionInfoT {
  static constexpr size_t kLimit = 255;
  std::string text = "Velmorant Version 2.82";
  std::string credit = "velm for Linux";
};
extern VersionInfoT VersionInfo;

// Where the last button went down or up, in client coordinates (`clickpos`);
// -1, -1 until then and after `clickclear`.
struct ClickPositionT {
  int32_t x = -1;
  int32_t y = -1;
};
extern ClickPositionT ClickPosition;

// The program's entry, after the backend is chosen and the current
// directory is the game folder. Never returns.
[[noreturn]] int VelmMain(const char* commandLine, int showCmd);

// Registers nothing (our windows need no class), creates the main window
// and runs the engine. Never returns.
[[noreturn]] void CreateMainWindow(Engine& engine);

// The outer rectangle of a window whose client area is ScreenSize, centred
// on the desktop (shared with the re-centring of the window menu).
platform::Rect CenteredWindowRect(bool hasMenu);

void CreateTempFolder(std::string& folder);
void RemoveTempFolder();
void ReadConfigTxt();
void InvalidateMainWindow(const platform::Rect* rect, bool erase);
// 0 when the file cannot be opened.
int64_t GetFileLength(const char* name);

}  // namespace velm
