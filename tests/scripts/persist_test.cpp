// What outlives a run, seen across runs of the real binary: the player's
// settings applied through the window menu and written back as they were,
// the global variables, read history and logs carried from one run to the
// next, the save folder, and the files that a fatal error or an unreadable
// file must not cost the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_bytes.h"
#include "harness.h"

namespace velm::test {
namespace {

// Sound off, fast text, page mode, CD off, volumes 10 20 30, read-skip off,
// ducking on, the auto-mode time 0 (stored 99999).
std::string PlayerSettings(const std::string& folder = "") {
  return FileBytes()
      .Int(0).Int(0).Int(2).Int(1).Str(Sjis("ＭＳ ゴシック")).Int(0).Str("").Int(10).Int(20).Int(30).Int(0).Int(1)
      .Str(folder).Int(99999).s;
}

// gloval.sav of the default first global variable, %200 = value.
std::string Globals(int32_t value) {
  FileBytes b;
  for (int i = 200; i < 4096; ++i) b.Int(i == 200 ? value : 0).Str("");
  return b.s;
}

RunResult RunGame(const TempDir& game, const std::string& events) {
  RunOptions options;
  options.events = events;
  options.maxVirtualMs = 60000;
  options.wallSeconds = 30;
  return RunVelm(game.path(), options);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The menudump line of a command item.
std::string ItemLine(const std::string& menu, const std::string& id) {
  const size_t at = menu.find("(" + id + ")");
  if (at == std::string::npos) return {};
  const size_t start = menu.rfind('\n', at);
  return menu.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
}

TEST(PersistScript, SettingsAreAppliedThroughTheMenuAndWrittenBackAsTheyWere) {
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> checked;
  };
  const std::string face = Sjis("ＭＳ ゴシック");
  const Case cases[] = {
      {"the player's", PlayerSettings(), {"40003", "40007", "40016", "40018", "40022", "40004"}},
      {"full screen", FileBytes().Int(1).Int(1).Int(1).Int(0).Str(face).Int(1).Str("").Int(0).Int(0).Int(0).Int(1)
                          .Int(0).Str("").Int(1000).s,
       {"40002", "40008", "40015", "40017", "40021", "40004"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    game.Write("0.txt", Sjis("*define\ngame\n*start\nwait 5000\nend\n"));
    game.Write("envdata", c.settings);
    const RunResult r = RunGame(game, "at 1000 menudump " + (game / "menu.txt") + "\nat 2000 close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string menu = game.Read("menu.txt");
    for (const std::string& id : c.checked) EXPECT_TRUE(Has(ItemLine(menu, id), "[x]")) << id << "\n" << menu;
    EXPECT_EQ(game.Read("envdata"), c.settings);
  }
}

TEST(PersistScript, AFatalErrorInTheFirstDefineBlockCostsNoFile) {
  TempDir game;
  const std::string labels = "1\n\"" + ScrambledLogName("GALLERY") + "\"";
  game.Write("envdata", PlayerSettings());
  game.Write("gloval.sav", Globals(5));
  game.Write("Velmllog.dat", labels);
  game.Write("0.txt", Sjis("*define\nglobalon\nlabellog\nfilelog\nkidokuskip\nnosuchcommand\ngame\n*start\nend\n"));
  const RunResult first = RunGame(game, "");
  EXPECT_EQ(first.exitCode, 1) << first.err;
  EXPECT_EQ(game.Read("envdata"), PlayerSettings());
  EXPECT_EQ(game.Read("gloval.sav"), Globals(5));
  EXPECT_EQ(game.Read("Velmllog.dat"), labels);
  EXPECT_FALSE(game.Exists("Velmflog.dat"));
  // The mended script finds all of it.
  game.Write("0.txt", Sjis("*define\nglobalon\nlabellog\ngame\n*start\n`%200\\\nif lchk *gallery `seen\\\nend\n"));
  const RunResult second = RunGame(game, "at 3000 click 10 10\nat 6000 click 10 10\n");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(Has(second.out, "[text] `５")) << second.out;
  EXPECT_TRUE(Has(second.out, "[text] `seen")) << second.out;
  EXPECT_EQ(game.Read("envdata"), PlayerSettings());
  EXPECT_EQ(game.Read("Velmllog.dat"), "2\n\"" + ScrambledLogName("GALLERY") + "\"\"" + ScrambledLogName("START") + "\"");
}

TEST(PersistScript, AFileThatCannotBeReadIsNeverOverwritten) {
  TempDir game;
  // Larger than any settings file: refused, and kept.
  const std::string huge = PlayerSettings() + std::string(70000, 'x');
  game.Write("envdata", huge);
  game.Write("0.txt", Sjis("*define\ngame\n*start\nend\n"));
  const RunResult r = RunGame(game, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(game.Read("envdata"), huge);
}

TEST(PersistScript, DefineresetWritesTheGlobalDataBeforeTheNextRun) {
  TempDir game;
  game.Write("0.txt", Sjis("*define\nglobalon\nkidokuskip\ngame\n*start\n"
                           "if %200 == 1 goto *second\nmov %200,1\ndefinereset\n"
                           "*second\n`second %200\\\nwait 10000\nend\n"));
  // The process ends at once, with no orderly shutdown, in the second run.
  const RunResult r = RunGame(game, "at 3000 quit 0\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "[text] `second １")) << r.out;
  EXPECT_EQ(game.Read("gloval.sav"), Globals(1));
  const std::string marks = game.Read("kidoku.dat");
  EXPECT_NE(marks.find_first_not_of('\0'), std::string::npos) << "the first run's statements are marked";
}

TEST(PersistScript, ReadSkipStopsAtWhatNoEarlierRunRead) {
  TempDir game;
  // The first run reads the pages one and two; the next ones skip from one.
  game.Write("0.txt", Sjis("*define\nkidokuskip\nglobalon\ngame\n*start\nwait 2000\n"
                           "`one\\\n`two\\\nif %200 == 1 goto *more\nmov %200,1\nend\n"
                           "*more\n`three\\\n`four\\\nend\n"));
  const RunResult first = RunGame(game, "at 4000 click 10 10\nat 5000 click 10 10\n");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(Has(first.out, "`two")) << first.out;
  const std::string marks = game.Read("kidoku.dat"), globals = game.Read("gloval.sav");
  struct Case {
    const char* name;
    const char* menu;
    bool four;
  };
  for (const Case& c : {Case{"read-skip", "at 3000 menu 40006\n", false},
                        Case{"read-skip off", "at 3000 menu 40026\nat 3000 menu 40006\n", true}}) {
    SCOPED_TRACE(c.name);
    game.Write("kidoku.dat", marks);
    game.Write("gloval.sav", globals);
    const RunResult r = RunGame(game, std::string(c.menu) + "at 8000 close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "`three")) << r.out;
    EXPECT_EQ(Has(r.out, "`four"), c.four) << r.out;
  }
}

TEST(PersistScript, TheSaveFolderOfOneRunHoldsTheFilesOfTheNext) {
  TempDir game;
  game.Write("save/.keep", "");
  game.Write("0.txt", Sjis("*define\nsavedir \"save\"\nglobalon\nlabellog\nkidokuskip\ngame\n*start\n"
                           "mov %200,7\nsavegame 2\n`page\\\nend\n"));
  const RunResult first = RunGame(game, "at 3000 click 10 10\n");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  for (const char* name : {"save/gloval.sav", "save/kidoku.dat", "save/Velmllog.dat", "save/save2.dat"}) {
    EXPECT_TRUE(game.Exists(name)) << name;
  }
  EXPECT_FALSE(game.Exists("gloval.sav"));
  EXPECT_TRUE(Has(game.Read("envdata"), std::string("save") + '\0'));
  // Without savedir, the next run finds gloval.sav through envdata before its define block.
  game.Write("0.txt", Sjis("*define\ngame\n*start\n`%200\\\nsavefileexist %1,2\n`%1\\\nend\n"));
  const RunResult second = RunGame(game, "at 3000 click 10 10\nat 6000 click 10 10\n");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(Has(second.out, "[text] `７")) << second.out;
  EXPECT_TRUE(Has(second.out, "[text] `１")) << second.out;
}

}  // namespace
}  // namespace velm::test
