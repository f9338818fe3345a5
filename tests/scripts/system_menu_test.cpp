// The right-click menu and the save and load menus seen from outside: the
// real binary, headless, answers them with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace velm::test {
namespace {

// The menu of four at 640x480 stands centred, 28-pixel lines from y 184;
// the nine slot lines from y 156; the answers "はい" at x 216 and "いいえ"
// at x 372 on y 268.
constexpr const char* kMenuDefine =
    "*define\nrmenu \"セーブ\",save,\"ロード\",load,\"バックログ\",lookback,\"終了\",end\ngame\n";
// Aims at the middle of the 28-pixel line: item 0 is clicked at "300 198", item 3 at "300 282".
std::string MenuItem(int i) { return "300 " + std::to_string(184 + 28 * i + 14); }
// i counts from 0 but the save files from 1: Slot(3) clicks at y 156 + 84 + 14 = 254, and the file
// written is save4.dat.
std::string Slot(int i) { return "300 " + std::to_string(156 + 28 * i + 14); }
// Both points lie a little inside the answers: 24 pixels right of where "はい" starts, 28 right of
// where "いいえ" starts, and 12 below y 268.
constexpr const char* kYes = "240 280";
constexpr const char* kNo = "400 280";

// Timed lines half a second apart from 1 s on.
std::string Timed(std::initializer_list<std::string> lines) {
  std::string events;
  int ms = 1000;
  for (const std::string& line : lines) {
    // An empty line keeps its time free.
    if (!line.empty()) events += "at " + std::to_string(ms) + " " + line + "\n";
    // The clock moves on for an empty line too, which lets a second Timed call continue behind a
    // first: after three lines at 1000, 1500 and 2000, a call that opens with three empty strings
    // puts its fourth line at 2500.
    ms += 500;
  }
  return events;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one byte after each hit, so overlapping hits count: "aa" is found twice in
  // "aaa". A missing part gives 0.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SystemMenuScript, SavesFromTheMenuPlaysOnAndLoadsThePageAgain) {
  TempDir game;
  // The events run from 1000 to 6500 ms. The save is confirmed at 2500 and the click at 3000 turns
  // to the second page; the load is confirmed at 5000, and the last three clicks turn the three
  // pages after it until the script reaches `end`.
  const RunResult r = RunScriptWithEvents(
      game, std::string(kMenuDefine) + "*start\nいち\\\nに\\\nさん\\\nend\n",
      Timed({"rclick 5 5", "click " + MenuItem(0), "click " + Slot(0), std::string("click ") + kYes, "click 5 5",
             "rclick 5 5", "click " + MenuItem(1), "click " + Slot(0), std::string("click ") + kYes, "click 5 5",
             "click 5 5", "click 5 5"}));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(game.Exists("save1.dat"));
  // The first two pages show once before the load and once after it, the third only after it; a
  // load that did nothing would leave a single いち.
  EXPECT_EQ(Count(r.out, "[text] いち\\\n"), 2u) << r.out;
  EXPECT_EQ(Count(r.out, "[text] に\\\n"), 2u) << r.out;
  EXPECT_EQ(Count(r.out, "[text] さん\\\n"), 1u) << r.out;
}

// Each row is a separate run of the binary with its own script and events, judged by its printed
// output and by which save files exist afterwards.
TEST(SystemMenuScript, MenusConfirmationsAndCancels) {
  struct Case {
    const char* name;
    std::string script;
    std::string events;
    std::vector<std::string> seen;  // each at least once, in order
    // Looked for in the whole output, not just behind the last `seen` text, so no text can stand
    // in both lists.
    std::vector<std::string> unseen;
    const char* file = nullptr;  // a save file the run leaves
    const char* noFile = nullptr;
    const char* tooLarge = nullptr;  // a slot file larger than any save: it cannot be read
  };
  const std::string menu = kMenuDefine;
  // に is printed only once the wait after いち has ended, so its presence or absence tells whether a
  // click reached the game.
  const std::string story = "*start\nいち\\\nに\\\nend\n";
  const std::string withReset =
      "*define\nrmenu \"リセット\",reset,\"ロード\",load\ngame\n" + story;
  // kYes and kNo are plain pointers, so one side has to be a std::string: adding two pointers does
  // not compile.
  const std::string y = std::string("click ") + kYes, n = std::string("click ") + kNo;
  // Rows fill Case by position. A row that needs only a later field passes nullptr for those
  // before it, as the row with the unreadable slot does for `file` and `noFile`.
  const Case cases[] = {
      {"Escape in the menu: the wait goes on", menu + story, Timed({"rclick 5 5", "keydown escape", "keyup escape", "click 5 5"}),
       {"[text] いち\\\n", "[text] に\\\n"}, {}},
      {"the right button in the slot menu: back to the game, nothing saved", menu + story,
       Timed({"rclick 5 5", "click " + MenuItem(0), "rclick 5 5", "click 5 5"}), {"[text] に\\\n"}, {}, nullptr,
       "save1.dat"},
      {"No to the save: the slot menu again", menu + story,
       Timed({"rclick 5 5", "click " + MenuItem(0), "click " + Slot(1), n, "click " + Slot(2), y, "click 5 5"}),
       {"[text] に\\\n"}, {}, "save3.dat", "save2.dat"},
      {"an empty slot cannot be loaded", menu + story,
       Timed({"rclick 5 5", "click " + MenuItem(1), "click " + Slot(0), "keydown escape", "keyup escape", "click 5 5"}),
       {"[text] に\\\n"}, {}},
      {"the backlog item", menu + "*start\nまえ\\\nいち\\\nend\n",
       Timed({"click 5 5", "rclick 5 5", "click " + MenuItem(2), "rclick 5 5", "click 5 5"}),
       {"[lookback] view"}, {}},
      {"the end item, answered yes", menu + story, Timed({"rclick 5 5", "click " + MenuItem(3), y}), {},
       {"[text] に\\\n"}},
      {"reset answered No returns to the menu, then Yes resets", withReset,
       Timed({"rclick 5 5", "click " + MenuItem(0), n, "click 300 212", y}),
       {"[text] いち\\\n", "[text] いち\\\n"}, {"[text] に\\\n"}},
      {"systemcall reset answered No returns to the game", "*define\ngame\n*start\nsystemcall reset\nいち\\\nend\n",
       Timed({n, "click 5 5"}), {"[text] いち\\\n"}, {}},
      {"systemcall rmenu with roff does nothing", "*define\nroff\ngame\n*start\nsystemcall rmenu\nいち\\\nend\n",
       Timed({"click 5 5"}), {"[systemcall] -1", "[text] いち\\\n"}, {}},
      {"a reset asked for from the window ends the menu", menu + story,
       Timed({"rclick 5 5", "answer yes", "menu 40028", "click 5 5"}), {"[text] いち\\\n", "[text] いち\\\n"},
       {}},
      {"savedlg takes the save menu", "*define\ngame\n*start\nいち\\\nsystemcall savedlg,\"x\"\nend\n",
       Timed({"click 5 5", "click " + Slot(3), y}), {}, {}, "save4.dat"},
      {"the window taken away by a right click comes back on a click that ends no wait",
       "*define\ngame\n" + story, Timed({"rclick 5 5", "click 5 5"}), {"[systemcall] -1"}, {"[text] に\\\n"}},
      {"the hook label called in a choice returns to the choice",
       "*define\nrgosub *hook\ngame\n*start\nselect \"あか\",*a,\"あお\",*b\n*hook\nmov %10,1\nreturn\n"
       "*a\nif %10 == 1 goto *once\nend\n*once\nいっかい\\\nend\n*b\nend\n",
       Timed({"rclick 5 5", "click 30 30"}), {"[text] いっかい\\\n"}, {}},
      {"Up with no line lit takes the last; Enter chooses it", "*define\ngame\n*start\nいち\\\nsystemcall save\nend\n",
       // Held for less than the repeat time, a key moves one line.
       Timed({"click 5 5", "move 5 5", "keydown up"}) + "at 2050 keyup up\n" + Timed({"", "", "", "key return", y}),
       {}, {}, "save9.dat"},
      {"Down on the last line goes round to the first", "*define\ngame\n*start\nいち\\\nsystemcall save\nend\n",
       Timed({"click 5 5", "move 5 5", "keydown up"}) + "at 2050 keyup up\nat 2500 keydown down\nat 2550 keyup down\n" +
           Timed({"", "", "", "", "key return", y}),
       {}, {}, "save1.dat", "save9.dat"},
      {"a slot that cannot be read is no loaded game: the slot menu again, and the wait goes on", menu + story,
       Timed({"rclick 5 5", "click " + MenuItem(1), "click " + Slot(0), y, "keydown escape", "keyup escape"}),
       {"[text] いち\\\n"}, {"[text] に\\\n"}, nullptr, nullptr, "save1.dat"},
      {"systemcall skip passes the pages that follow", "*define\ngame\n*start\nいち\\\nsystemcall skip\nに\\\nさん\\\nend\n",
       Timed({"click 5 5"}), {"[text] に\\\n", "[text] さん\\\n"}, {}},
      {"systemcall automode goes on by itself", "*define\ngame\n*start\nいち\\\nsystemcall automode\nに\\\nさん\\\nend\n",
       Timed({"click 5 5"}), {"[text] に\\\n", "[text] さん\\\n"}, {}},
      {"the return-to-title item answered yes in its box resets",
       "*define\nrmenu \"タイトル\",resetdlg\ngame\n" + story, Timed({"rclick 5 5", "answer yes", "click 300 254"}),
       {"[text] いち\\\n", "[text] いち\\\n"}, {"[text] に\\\n"}},
      {"twelve slots: the last line", "*define\nsavenumber 12\ngame\n*start\nいち\\\nsystemcall save\nend\n",
       Timed({"click 5 5", "click 300 422", y}), {}, {}, "save12.dat"},
      {"320x240: the third line", ";mode320\n*define\ngame\n*start\nいち\\\nsystemcall save\nend\n",
       Timed({"click 5 5", "click 100 106", "click 70 160"}), {}, {}, "save3.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each row keeps a save file of one run from deciding the `file` and
    // `noFile` checks of the next.
    TempDir game;
    if (c.tooLarge) {
      // resize_file needs an existing file, hence the empty write first. The result is 67108865
      // bytes, one more than 64 MiB.
      game.Write(c.tooLarge, "");
      std::filesystem::resize_file(game / c.tooLarge, (64u << 20) + 1);  // sparse
    }
    // A run that waits on at the end is closed.
    const RunResult r = RunScriptWithEvents(game, c.script, c.events + "at 15000 close\n");
    // A failed ASSERT leaves the whole test, so the rows behind it are not run; the EXPECT checks
    // below let the loop go on.
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    size_t at = 0;
    for (const std::string& part : c.seen) {
      const size_t found = r.out.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << "\n" << r.out;
      // Moving on by one makes a text listed twice need two places in the output: the reset rows
      // list いち twice to prove that the page was shown again.
      at = found + 1;
    }
    for (const std::string& part : c.unseen) EXPECT_EQ(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    if (c.file) {
      EXPECT_TRUE(game.Exists(c.file)) << c.file;
    }
    if (c.noFile) {
      EXPECT_FALSE(game.Exists(c.noFile)) << c.noFile;
    }
  }
}

}  // namespace
}  // namespace velm::test
