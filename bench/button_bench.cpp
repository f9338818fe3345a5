// The button wait over 200 buttons (150 image buttons, 50 sprite buttons)
// with the pointer moving onto another button at every pass, so that each
// pass runs the hit test over every slot, puts one button back and lights
// another. Items per second are passes per second. The reference is one
// composition of the same 640 x 480 screen; the idle wait shows what a
// second of waiting with no input costs (it sleeps between passes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/engine.h"
#include "core/main_window.h"
#include "graphics/compose.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "input/button_wait.h"
#include "input/input.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "text/waits.h"

namespace {

using namespace velm;

constexpr int32_t kImageButtons = 150, kSpriteButtons = 50;
constexpr int32_t kButtons = kImageButtons + kSpriteButtons;
// The wait ends by mouse-over on this one, in the bottom-right corner.
constexpr int32_t kEndButton = 1000;

struct World {
  World() {
    std::string error;
    backend = platform::CreateHeadlessBackend(platform::HeadlessOptions{}, error);
    platform::SetBackend(backend.get());
    ScreenSize = ScreenSizeT{640, 480};
    CreateScreenSurfaces();
    enginePtr = &engine;
    platform::WindowDesc desc;
    desc.proc = MainWndProc;
    desc.outerWidth = 640;
    desc.outerHeight = 480;
    desc.visible = true;
    engine.window = platform::CreateWindow(desc);
    writeGlobalData = [] {};
    ButtonSurface.CreateSurface(640, 480, 24);
    ButtonSurface.FillSurfaceRect(0, 0, 640, 480, 0x3080F0);
    BackgroundSurface.FillSurfaceRect(0, 0, 640, 480, 0x402010);
    // 150 image buttons of 40 x 24 in 15 columns and 10 rows at the top.
    for (int32_t i = 0; i < kImageButtons; ++i) {
      ButtonSlot& b = ButtonTable.slots[i];
      b = ButtonSlot{};
      b.x = 2 + (i % 15) * 42;
      b.y = 2 + (i / 15) * 26;
      b.width = 40;
      b.height = 24;
      b.srcX = b.x;
      b.srcY = b.y;
      b.number = i + 1;
      b.kind = ButtonKind::Image;
      Commit(b);
    }
    // 50 sprite buttons of two 40 x 30 cells below them.
    for (int32_t k = 0; k < kSpriteButtons; ++k) {
      const int32_t n = 100 + k;
      Surface& s = SpriteTable.surface[n];
      s.CreateSurface(80, 30, 24);
      s.FillSurfaceRect(0, 0, 40, 30, 0x20C020);
      s.FillSurfaceRect(40, 0, 80, 30, 0x20F0F0);
      s.cellCount = 2;
      s.loopMode = 3;
      SpriteTable.name[n] = "button.bmp";
      SpriteTable.x[n] = 2 + (k % 15) * 42;
      SpriteTable.y[n] = 280 + (k / 15) * 34;
      SpriteTable.visible[n] = 1;
      ButtonSlot& b = ButtonTable.slots[kImageButtons + k];
      b = ButtonSlot{};
      b.x = SpriteTable.x[n];
      b.y = SpriteTable.y[n];
      b.width = 40;
      b.height = 30;
      b.srcY = -1 - n;
      b.number = kImageButtons + k + 1;
      b.kind = ButtonKind::Sprite;
      b.target = n;
      Commit(b);
    }
    ButtonSlot& end = ButtonTable.slots[kButtons];
    end = ButtonSlot{};
    end.x = 630;
    end.y = 470;
    end.width = end.height = 10;
    end.number = kEndButton;
    Commit(end);
    ButtonTable.count = kButtons + 1;
    ButtonWaitOptions.ResetByBtndef();
    ComposeRect(nullptr);
  }
  static void Commit(ButtonSlot& b) {
    b.right = b.x + b.width - 1;
    b.bottom = b.y + b.height - 1;
  }
  // The centre of button i.
  static platform::LParam Centre(int32_t i) {
    const ButtonSlot& b = ButtonTable.slots[i];
    return platform::MakeLParam(b.x + b.width / 2, b.y + b.height / 2);
  }
  std::unique_ptr<platform::Backend> backend;
  Engine engine;
};

World& TheWorld() {
  static World w;
  return w;
}

void ButtonWaitPassesWithThePointerMoving(benchmark::State& state) {
  World& w = TheWorld();
  constexpr int32_t kMoves = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    // Posted, so that the moves queue one behind the other rather than merge.
    for (int32_t m = 0; m < kMoves; ++m) {
      platform::PostMessage(w.engine.window, platform::WM_MOUSEMOVE, 0, World::Centre((m * 7) % kButtons));
    }
    platform::PostMessage(w.engine.window, platform::WM_MOUSEMOVE, 0, World::Centre(kButtons));
    ButtonWaitOptions.mouseOverMin = ButtonWaitOptions.mouseOverMax = kEndButton;
    ButtonState.textButtonWaitMode = ButtonState.selectButtonWait = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ButtonWait());
  }
  state.SetItemsProcessed(state.iterations() * (kMoves + 1));
}
BENCHMARK(ButtonWaitPassesWithThePointerMoving)->Unit(benchmark::kMillisecond);

// A second of virtual time with nothing queued: the wait sleeps 5 ms per
// pass, so this is the processor time of about 200 idle passes.
void ButtonWaitIdleSecond(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) {
    ButtonWaitOptions.mouseOverMin = 0;
    ButtonWaitOptions.timeout = 1000;
    benchmark::DoNotOptimize(ButtonWait());
  }
  ButtonWaitOptions.timeout = -1;
}
BENCHMARK(ButtonWaitIdleSecond)->Unit(benchmark::kMicrosecond);

void ref_ComposeWholeScreen(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) ComposeRect(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ref_ComposeWholeScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
