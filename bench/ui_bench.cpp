// The frame the desktop window shows at every present while a menu bar is
// set: the UI kit's composition of the bar (11 captions in the real fonts)
// over a 640 x 480 picture, against the plain copy of the picture that a
// window without a bar needs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "platform/ui/modal.h"

namespace {

using namespace velm::platform;

struct Fixture {
  Fixture() {
    std::string error;
    backend = CreateHeadlessBackend(HeadlessOptions{}, error);
    SetBackend(backend.get());
    WindowDesc desc;
    desc.outerWidth = 640;
    desc.outerHeight = 480 + kMenuBarHeight;
    desc.hasMenu = true;
    desc.visible = true;
    window = CreateWindow(desc);
    MenuHandle bar = CreateMenu();
    const char* captions[] = {"画面", "フォント", "表示形式", "文字速度", "ボリューム", "選択肢まで進む",
                              "オートモード", "CD-DA", "バージョン情報", "終了"};
    uint32_t id = 40001;
    for (const char* c : captions) {
      MenuHandle popup = CreatePopupMenu();
      AppendMenu(popup, MF_STRING, id++, Utf8ToSjis("項目"));
      AppendMenu(bar, MF_POPUP, popup, Utf8ToSjis(c));
    }
    SetMenu(window, bar);
    WindowPicture& p = GetWindowPicture(window);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  }
  std::unique_ptr<Backend> backend;
  WindowHandle window = 0;
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void ComposeFrameWithBar(benchmark::State& state) {
  Fixture& f = TheFixture();
  WindowPicture frame;
  ui::ComposeFrame(f.window, frame);  // the captions' coverage is cached from here on
  for (auto _ : state) {
    ui::ComposeFrame(f.window, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(ComposeFrameWithBar);

void ref_CopyPicture(benchmark::State& state) {
  Fixture& f = TheFixture();
  const WindowPicture& p = GetWindowPicture(f.window);
  std::vector<uint32_t> frame(p.pixels.size() + size_t(p.width) * kMenuBarHeight);
  for (auto _ : state) {
    std::copy(p.pixels.begin(), p.pixels.end(), frame.begin() + long(p.width) * kMenuBarHeight);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(ref_CopyPicture);

}  // namespace

BENCHMARK_MAIN();
