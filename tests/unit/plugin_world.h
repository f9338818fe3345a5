// A game folder (the current directory) with the test plug-ins copied in
// under the names a script gives them, a 64x48 screen in a window of that
// client size, and a clean plug-in host, for the tests of the host and of
// the functions plug-ins call.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../plugins/plugin_records.h"
#include "archive_fixture.h"
#include "commands/executor.h"
#include "core/engine.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "interpreter_fixture.h"
#include "plugins/plugins.h"
#include "sound/sound.h"

namespace velm::test {

constexpr int32_t kPluginW = 64, kPluginH = 48;

// What the window procedure saw: paints, and whether an exec plug-in was
// running at the time.
struct WindowLog {
  int paints = 0;
  int paintsWhileBusy = 0;
};
inline WindowLog windowLog;

inline platform::LResult PluginWindowProc(platform::WindowHandle w, uint32_t message, platform::WParam,
                                          platform::LParam) {
  if (message == platform::WM_PAINT) {
    platform::BeginPaint(w);
    ++windowLog.paints;
    if (MoviePlayer.windowBusy) ++windowLog.paintsWhileBusy;
    PaintBackBuffer(platform::GetWindowPicture(w));
    platform::EndPaint(w);
  }
  return 0;
}

// Modules unloaded and every table empty: no entry of an unloaded plug-in
// survives into a later test (a fatal error there finalizes the layers).
inline void ResetPluginHost() {
  LayerTable.Reset();
  DllCache.Release();
  ClearPluginTables();
  retValue = 0;
  std::memset(retString, 0, sizeof retString);
  effectPluginDrawing = false;
  MoviePlayer.windowBusy = 0;
}

inline void ResetPluginGraphics() {
  ScreenSize = ScreenSizeT{kPluginW, kPluginH};
  CreateScreenSurfaces();
  GraphicsResetState();
  ResetEffectTable();
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    SpriteTable.surface[n].ResetSurface();
    SpriteTable.visible[n] = 0;
  }
  ResetEffectSpeed();
  effectCut = 0;
  effectPause = 30;
  skipMode = 0;
  ignoreLoadErrors = jpegRetry = defaultTransMode = 0;
  textWindowShown = textWindowDrawn = 0;
  DirtyRect = DirtyRectT{};
  imageSources = DefaultImageSources();
}

class PluginTest : public InterpreterTest {
 protected:
  PluginTest() : cwd_(game_.path()) {
    ResetPluginHost();
    ResetArchiveWorld();
    ResetPluginGraphics();
    platform::DestroyWindow(engine_.window);
    MakeWindow();
    windowLog = WindowLog{};
  }
  ~PluginTest() override {
    ResetPluginHost();
    ResetArchiveWorld();
    ResetPluginGraphics();
    ScreenSize = ScreenSizeT{};
  }

  // Copies tests/plugins/NAME.c's shared object into the game folder as `as`.
  void Install(const std::string& plugin, const std::string& as) {
    const std::string bytes = ReadFile(std::string(VELM_TEST_PLUGIN_DIR) + "/" + plugin + ".so");
    ASSERT_FALSE(bytes.empty()) << plugin;
    game_.Write(as, bytes);
  }

  // A variable a loaded plug-in exports, found through the cache as the
  // host finds entries; null when the DLL is not loaded or lacks it.
  template <typename T>
  T* Record(const std::string& dll, const char* symbol) {
    return static_cast<T*>(GetPluginProc(dll, symbol));
  }
  LayerRecord& Layer(const std::string& dll = "layer.dll") {
    LayerRecord* r = Record<LayerRecord>(dll, "layer_record");
    EXPECT_NE(r, nullptr) << dll;
    static LayerRecord none;
    return r ? *r : none;
  }

  // A window whose client area is the screen, painted from BackBuffer.
  void MakeWindow() {
    const WindowLog kept = windowLog;
    platform::WindowDesc desc;
    desc.proc = PluginWindowProc;
    const platform::Rect outer = platform::AdjustWindowRect(platform::Rect{0, 0, kPluginW, kPluginH}, false);
    desc.outerWidth = outer.Width();
    desc.outerHeight = outer.Height();
    desc.visible = true;
    engine_.window = platform::CreateWindow(desc);
    platform::UpdateWindow(engine_.window);
    windowLog = kept;
  }
  // The fatal error that ends every run destroys the window.
  void KeepWindow() {
    if (!platform::IsWindow(engine_.window)) MakeWindow();
  }

  void Main(const std::string& text) {
    Script("*start\n" + text);
    Run();
    KeepWindow();
  }
  void Define(const std::string& text) {
    Script("*define\n" + text);
    Run("define", 1);
    KeepWindow();
  }
  // The define block up to `game`, which ends it.
  void DefineThenGame(const std::string& text) {
    Script("*define\n" + text + "game\n*start\n");
    JumpToLabel("define");
    try {
      InterpretLoop(1);
    } catch (const ProcessExit&) {
      ADD_FAILURE() << "fatal error: " << (scope_.backend.boxes.empty() ? "" : scope_.backend.boxes.back().text);
    }
    KeepWindow();
  }
  RecordedBox MainError(const std::string& text) {
    Script("*start\n" + text);
    RecordedBox box = RunToError();
    KeepWindow();
    return box;
  }
  RecordedBox DefineError(const std::string& text) {
    Script("*define\n" + text);
    RecordedBox box = RunToError("define", 1);
    KeepWindow();
    return box;
  }

  platform::WindowPicture& Window() { return platform::GetWindowPicture(engine_.window); }
  uint32_t WindowPixel(int32_t x, int32_t y) {
    return Window().pixels[size_t(y) * size_t(Window().width) + size_t(x)] & 0xFFFFFF;
  }

  TempDir game_;
  CurrentDirScope cwd_;
};

}  // namespace velm::test
