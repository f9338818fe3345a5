// The settings dialogs of the window menu through the real binary: opened
// from the menu, driven by keys and clicks after `showboxes`, closed at
// once otherwise, and the values they leave for the script.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

// Reads the three volumes into %1..%3 for ever.
const char kVolumes[] =
    "*define\ngame\n*start\nsevol 90\nmp3vol 50\n*loop\ngetvoicevol %1\ngetsevol %2\ngetbgmvol %3\nwait 50\ngoto "
    "*loop\n";

// A 640 x 480 game's frame is 500 high with its bar. The volume dialog of
// 176 x 190 pixels is centred in it; its body, below the 20-pixel caption,
// starts at client y (500 - 190) / 2 + 20 - 20.
constexpr int kVolumeBodyX = (640 - 176) / 2, kVolumeBodyY = (500 - 190) / 2;

TEST(SettingsDialogs, TheVolumeDialogByKeysAndClicks) {
  TempDir out;
  // The voice three steps quieter, the effects' trackbar clicked at its
  // bottom (silent), the BGM's pressed half-way and dragged to the top.
  // Enter closes it.
  auto at = [&](int x, int y) { return std::to_string(kVolumeBodyX + x) + " " + std::to_string(kVolumeBodyY + y); };
  const std::string events =
      "showboxes\nat 600 menu 40024\nkey down\nkey down\nkey down\n"
      "click " +
      at(84, 138) + "\nldown " + at(135, 80) + "\nmove " + at(135, 0) + "\nlup " + at(135, 0) +
      "\nkey return\nat 1500 dump " + (out / "state.txt") + "\nat 1600 quit\n";
  TempDir game;
  RunResult r = RunScriptWithEvents(game, kVolumes, events);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "[dialog] ボリュームの設定\n  trackbar 1006: 3 (0..100)\n  trackbar 1007: 100 (0..100)\n"
            "  trackbar 1008: 0 (0..100)\n[closed] Cancel\n");
  const std::string state = out.Read("state.txt");
  EXPECT_NE(state.find("%1=97\n"), std::string::npos) << state;
  EXPECT_EQ(state.find("%2="), std::string::npos) << "silent effects read as 0\n" << state;
  EXPECT_NE(state.find("%3=100\n"), std::string::npos) << state;
}

TEST(SettingsDialogs, EachDialogFromTheMenu) {
  struct Case {
    const char* what;
    const char* define;
    std::string events;
    std::string report;
  };
  const Case cases[] = {
      {"volume, untouched and not shown: closed at once", "", "at 600 menu 40024\n",
       "[dialog] ボリュームの設定\n  trackbar 1006: 0 (0..100)\n  trackbar 1007: 10 (0..100)\n"
       "  trackbar 1008: 0 (0..100)\n[closed] Cancel\n"},
      {"delbgmvol: the BGM trackbar is off", "delbgmvol\n",
       "showboxes\nat 600 menu 40024\nkey tab\nkey tab\nkey end\nkey escape\n",
       "[dialog] ボリュームの設定\n  trackbar 1006: 100 (0..100)\n  trackbar 1007: 10 (0..100)\n"
       "  trackbar 1008: 0 (0..100, disabled)\n[closed] Cancel\n"},
      {"text speed: the range of settextspeed, two steps slower", "settextspeed 10, 60\n",
       "showboxes\nat 600 menu 40030\nkey right\nkey right\nkey escape\n",
       "[dialog] 文字表示設定\n  trackbar 1006: 22 (10..60)\n[closed] Cancel\n"},
      {"auto speed without automode_time2 spans 0..0", "", "at 600 menu 40031\n",
       "[dialog] オートモード速度設定\n  trackbar 1006: 0 (0..0)\n[closed] Cancel\n"},
      {"auto speed by keys", "automode_time2 500, 1000, 4000\n",
       "showboxes\nat 600 menu 40031\nkey end\nkey pageup\nkey return\n",
       "[dialog] オートモード速度設定\n  trackbar 1006: 3300 (500..4000)\n[closed] Cancel\n"},
      {"CD drive without a drive: only the default, OK by Enter", "",
       "showboxes\nat 600 menu 40020\nkey down\nkey return\n",
       "[dialog] ＣＤドライブ選択\n  list 1003: デフォルト\n[closed] OK\n"},
      {"CD drive cancelled by its button", "", "showboxes\nat 600 menu 40020\nkey tab\nkey tab\nkey space\n",
       "[dialog] ＣＤドライブ選択\n  list 1003: デフォルト\n[closed] Cancel\n"},
      {"Shift+Tab goes back, from the list to the last button", "",
       "showboxes\nat 600 menu 40020\nkeydown shift\nkey tab\nkeyup shift\nkey return\n",
       "[dialog] ＣＤドライブ選択\n  list 1003: デフォルト\n[closed] Cancel\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script =
        std::string("*define\n") + c.define + "game\n*start\nsevol 90\n*loop\nwait 50\ngoto *loop\n";
    TempDir game;
    RunResult r = RunScriptWithEvents(game, script, c.events + "at 1500 quit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.report);
  }
}

}  // namespace
}  // namespace velm::test
