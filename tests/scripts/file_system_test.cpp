// Files, CSV, ini and registry values, tags, the clock, other programs and
// the script-built menus, through the real binary on small game folders.
// Scripts print with "`" lines, which the headless backend shows as
// "[text] `...".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The game lives in root/game, so that what escapes it lands in root.
struct Game {
  TempDir root;
  std::string Folder() const { return root / "game"; }
  void Write(const std::string& name, const std::string& bytes) const { root.Write("game/" + name, bytes); }
  std::string Read(const std::string& name) const { return root.Read("game/" + name); }
  bool Exists(const std::string& name) const { return root.Exists("game/" + name); }
  // The script: `main` after *start, `define` before `game`; UTF-8.
  // Each printing line is followed by `textclear`, so no page fills up.
  void Script(const std::string& main, const std::string& define = "") const {
    // Copies the script line by line. Only a backquote in a line's first column adds the
    // `textclear`; one behind a colon or a blank does not. A last line without a break gets one,
    // since a failed search is cut to the end of the text. The added lines shift the script's line
    // numbers against those of `main`.
    std::string lines;
    for (size_t at = 0; at < main.size();) {
      const size_t end = std::min(main.find('\n', at), main.size());
      lines += main.substr(at, end - at) + "\n";
      if (main[at] == '`') lines += "textclear\n";
      at = end + 1;
    }
    Write("0.txt", Sjis(";mode800\n*define\n" + define + "game\n*start\n" + lines));
  }
  RunResult Run(const std::string& events = "") const {
    RunOptions options;
    options.events = events;
    options.wallSeconds = 30;
    return RunVelm(Folder(), options);
  }
};

// The expected standard output for lines printed without a click wait, in order.
std::string Shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[text] " + line + "\n";
  return out;
}

// The run ends cleanly, having shown these lines.
void ExpectShows(const Game& game, const std::vector<std::string>& lines, const std::string& events = "") {
  RunResult r = game.Run(events);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The whole output is compared, so an extra line fails the test as much as a missing one.
  EXPECT_EQ(r.out, Shown(lines));
}

// Has no answer line, unlike the text BoxText builds for a question.
std::string FatalBox(const std::string& title, const std::string& text) {
  return "[message box] " + title + "\n" + text + "\n";
}

// The run stops with this fatal box.
void ExpectStops(const Game& game, const std::string& title, const std::string& text) {
  RunResult r = game.Run();
  EXPECT_EQ(r.exitCode, 1);
  // The box is searched for within the error output, so other messages may stand around it; the
  // exit code of 1 is what tells a stop from a box that lets the script go on.
  EXPECT_NE(r.err.find(FatalBox(title, text)), std::string::npos) << r.err;
}

// XOR with a fixed byte is its own inverse, so the same function would also turn scrambled bytes
// back. The cast keeps a negative char from being widened with its sign.
std::string Scrambled(std::string bytes) {
  for (char& c : bytes) c = char(uint8_t(c) ^ 0xAA);
  return bytes;
}

// ---- CSV ------------------------------------------------------------------------------

TEST(CsvFiles, WrittenLinesHaveNoFinalBreakAndScrambledOnesReadBack) {
  // A line break is written in front of the second and later `csvwrite` lines, not behind each
  // line: "1,a" and "2" give "1,a\r\n2". That is why `csveof` is already 1 after the second line
  // of mixed.csv has been read.
  Game game;
  // ソ and 表 end in 0x5C, ー in 0x5B: none of them splits a field.
  game.Script(
      "csvopen \"plain.csv\", \"w\"\ncsvwrite 1, \"a\"\ncsvwrite 2\ncsvclose\n"
      "csvopen \"mixed.csv\", \"wc\"\ncsvwrite 12, \"表ソ ー\", -3\ncsvwrite \"x y\", \"ソ\"\ncsvclose\n"
      "csvopen \"mixed.csv\", \"rc\"\ncsvread %1, $1, %2\ncsvread $2, $3\ncsveof %3\ncsvclose\n"
      "`%1|$1|%2|$2|$3|%3\nend\n");
  ExpectShows(game, {"`１２|表ソ ー|－３|x y|ソ|１"});
  EXPECT_EQ(game.Read("plain.csv"), "1,a\r\n2");
  EXPECT_EQ(game.Read("mixed.csv"), Scrambled(Sjis("12,表ソ ー,-3\r\nx y,ソ")));
}

TEST(CsvFiles, FieldsAndTheEndOfTheFile) {
  Game game;
  std::string longField;
  for (int i = 0; i < 300; ++i) longField += "表";  // 600 bytes
  // The second line's 600-byte field is followed by more text and a 7. Reading 7 into %2 proves
  // that the cut field was skipped up to its comma and not continued in the next variable.
  game.Write("in.csv", Sjis(" 12 , b ,x\r\n\"q\"," + longField + "tail,7\n"));
  // The third read finds nothing behind the last line break: it sets $5 to empty and %4 to 0
  // instead of stopping, and only then does `csveof` give 1.
  game.Script(
      "csvopen \"in.csv\", \"r\"\ncsvread %1, $1, $2\ncsveof %9\n`%1|$1|$2|%9\n"
      "csvread $3, $4, %2\nlen %3, $4\ncsveof %9\n`$3|%3|%2|%9\n"
      "csvread $5, %4\ncsveof %9\n`<$5>|%4|%9\ncsvclose\nend\n");
  // Numbers lose their blanks, strings keep them; a long field keeps 511
  // bytes cut before a two-byte character and the rest of it is passed
  // over; the line break ending the file is no end yet.
  ExpectShows(game, {"`１２| b |x|０", "`\"q\"|５１０|７|０", "`<>|０|１"});
}

TEST(CsvFiles, Errors) {
  struct Case {
    const char* name;
    std::string main;
    std::string title, text;
  };
  // The cases for a bad `csvread` or `csvwrite` argument open a file first, because without one
  // the commands stop with the message about an unopened file. `csveof $1` needs no file: its
  // argument is refused before that matters.
  const Case cases[] = {
      {"two at once", "csvopen \"a.csv\", \"w\"\ncsvopen \"b.csv\", \"w\"\n", "エラー",
       "CSVファイルを二つ同時に開こうとしました。"},
      {"missing", "csvopen \"none.csv\", \"r\"\n", "エラー", "csvファイルが開けません。"},
      {"unknown mode", "csvopen \"a.csv\", \"a\"\n", "エラー", "csvファイルが開けません。"},
      {"read unopened", "csvread %1\n", "エラー", "csvファイルを開いていません。"},
      {"write unopened", "csvwrite 1\n", "エラー", "csvファイルを開いていません。"},
      {"read target", "csvopen \"a.csv\", \"w\"\ncsvread 1\n", "エラー", "csvreadの指定が間違っています。"},
      {"write word", "csvopen \"a.csv\", \"w\"\ncsvwrite nothing\n", "エラー", "csvwriteの指定が間違っています。"},
      {"eof target", "csveof $1\n", "構文エラー", "csveofの第一引数は数字変数です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    game.Script(c.main + "end\n");
    ExpectStops(game, c.title, c.text);
    // Matters for the first case: the second `csvopen` has to be refused before it creates its
    // file.
    EXPECT_FALSE(game.Exists("b.csv"));
  }
}

// The counterpart of the "write word" case above: a bare word is accepted once it is defined as an
// alias. %1 is still 0, so `%1 + 2` writes 2, and the quoted "$" is plain text, not a variable.
TEST(CsvFiles, AliasesAreValuesAndOtherWordsAreNot) {
  Game game;
  game.Script("csvopen \"a.csv\", \"w\"\ncsvwrite name, count, %1 + 2, \"$\"\ncsvclose\nend\n",
              "stralias name, \"太郎\"\nnumalias count, 40\n");
  RunResult r = game.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(game.Read("a.csv"), Sjis("太郎,40,2,$"));
}

// ---- ini files and the registry -------------------------------------------------------

TEST(ProfileValues, IniRulesAndTheRegistryFile) {
  Game game;
  std::string longValue(300, 'v');
  // The first `name` wins over the second, blanks around key and value go, and one pair of quotes
  // is taken off. In Shift_JIS ヂ is 83 61 and ア is 83 41: folding case byte by byte would make
  // them equal, and ヂ, which stands first, would answer "wrong".
  game.Write("game.ini", Sjis("[Main]\n  Name =  \"Quoted Value\"  \r\nname=second\nPath=  D:Game Data  \nLong=" +
                              longValue + "\nヂ=wrong\nア=right\nq='single'\n[main]\nOther=later section\n"));
  game.Write("registry.ini", Sjis("[Software\\Maker\\Game]\nInstallPath=C:Game\n"));
  // Each row is a statement and the value it must leave in $1. The row with `$0+1` names $1 by a
  // computed index; it then measures the value and puts the length back into $1, so the 300 bytes
  // of `Long` show as 255.
  const char* lines[][2] = {
      {"getini $1, \"game.ini\", \"MAIN\", \"name\"", "Quoted Value"},
      {"getini $1, \"GAME.INI\", \"main\", \"path\"", "D:Game Data"},
      {"getini $1, \"game.ini\", \"main\", \"ア\"", "right"},  // its second byte is 'A': no case there
      {"getini $1, \"game.ini\", \"main\", \"q\"", "single"},
      {"getini $1, \"game.ini\", \"main\", \"other\"", ""},  // only the first section counts
      {"getini $1, \"none.ini\", \"main\", \"name\"", ""},
      {"getini $0+1, \"game.ini\", \"main\", \"long\":len %1, $1:itoa $1, %1", "255"},
      {"getreg $1, \"software\\maker\\game\", \"InstallPath\"", "C:Game"},
      {"getreg $1, \"Software\\Maker\\Game\", \"Missing\"", ""},
      {"getreg $1, \"Software\\Other\", \"InstallPath\"", ""},
  };
  std::string main;
  std::vector<std::string> expected;
  for (const auto& line : lines) {
    // $1 is set to "unset" before each row, so `<>` proves that a missing value stores an empty
    // string and does not leave the variable alone.
    main += "mov $1, \"unset\"\n" + std::string(line[0]) + "\n`<$1>\n";
    expected.push_back("`<" + std::string(line[1]) + ">");
  }
  game.Script(main + "end\n");
  ExpectShows(game, expected);

  // Without the file there is no registry value at all.
  fs::remove(game.Folder() + "/registry.ini");
  game.Script("mov $1, \"unset\"\ngetreg $1, \"Software\\Maker\\Game\", \"InstallPath\"\n`<$1>\nend\n");
  ExpectShows(game, {"`<>"});
}

// ---- whole files and the game folder ---------------------------------------------------

TEST(GameFiles, WritingCommandsStayInsideTheGameFolder) {
  Game game;
  game.Script("");  // the folder first
  const std::string outside = game.root / "outside";
  fs::create_directories(outside);
  game.root.Write("outside/keep.txt", "keep");
  game.root.Write("victim.txt", "victim");
  // The links must exist, or the cases that go through them would pass without testing anything.
  // The dangling one points to a file not yet there: a check that only asks whether the target
  // exists would take the name as free and create outside/made.txt through it.
  ASSERT_EQ(::symlink(outside.c_str(), (game.Folder() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (game.Folder() + "/keep.txt").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/made.txt").c_str(), (game.Folder() + "/dangling.txt").c_str()), 0);
  fs::create_directories(game.Folder() + "/folder");
  game.Write("gone.txt", "x");
  struct Case {
    const char* statement;
    const char* outsideName;  // under root: must not exist (or still exist, for removals)
    bool removal;
  };
  const Case cases[] = {
      {"filecreate \"..\\escape.txt\"", "escape.txt", false},
      {"filecreate \"folder\\..\\..\\escape.txt\"", "escape.txt", false},
      {"filecreate \"link\\made.txt\"", "outside/made.txt", false},
      {"filecreate \"keep.txt\"", "outside/keep.txt", true},  // not emptied through the link
      {"filecreate \"dangling.txt\"", "outside/made.txt", false},
      {"fileremove \"..\\victim.txt\"", "victim.txt", true},
      {"fileremove \"link\\keep.txt\"", "outside/keep.txt", true},
      {"csvopen \"link\\out.csv\", \"w\"", "outside/out.csv", false},
      {"csvopen \"..\\out.csv\", \"w\"", "out.csv", false},
  };
  std::string absolute = "filecreate \"" + game.root.path() + "/absolute.txt\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    game.Script(std::string(c.statement) + "\nend\n");
    RunResult r = game.Run();
    // A refused `csvopen` stops the script with a box, while a refused `filecreate` or
    // `fileremove` is passed over and the script ends normally.
    if (std::string(c.statement).rfind("csvopen", 0) == 0) {
      EXPECT_NE(r.err.find(FatalBox("エラー", "csvファイルが開けません。")), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // For a removal case the file outside must still be there; for the others it must not have
    // appeared.
    EXPECT_EQ(game.root.Exists(c.outsideName), c.removal);
  }
  // Existence alone would not show that `filecreate "keep.txt"` had emptied the file through the
  // link.
  EXPECT_EQ(game.root.Read("outside/keep.txt"), "keep");
  // One script for all of these, so the accepted statements at the end also prove that the refused
  // ones before them did not stop it.
  game.Script(absolute + "\nfileremove \"folder\"\nfileremove \"keep.txt\"\nfilecreate \"sub\\none.txt\"\n"
              "fileremove \"gone.txt\"\nfilecreate \"made.txt\"\nend\n");
  RunResult r = game.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(game.root.Exists("absolute.txt"));
  EXPECT_TRUE(fs::is_directory(game.Folder() + "/folder")) << "a folder is never removed";
  EXPECT_TRUE(fs::is_symlink(game.Folder() + "/keep.txt")) << "nor a link";
  EXPECT_FALSE(game.Exists("gone.txt")) << "a file inside is removed";
  EXPECT_TRUE(game.Exists("made.txt")) << "and made";
  EXPECT_FALSE(game.Exists("sub")) << "no folder is made on the way";
}

// Names are found whatever their case and with backslashes. The length 14 is two lines of three
// two-byte characters plus the CR LF between them, so the break is kept as it is. A missing file
// leaves $2 untouched, unlike `getini` and `getreg`, which store an empty string.
TEST(GameFiles, ReadAndTestWholeFiles) {
  Game game;
  game.Write("Data/Note.TXT", Sjis("一行目\r\n二行目"));
  game.Script(
      "mov $1, \"unset\"\nmov $2, \"unset\"\nreadfile $1, \"data\\note.txt\"\nreadfile $2, \"none.txt\"\n"
      "len %1, $1\n`%1|$2\nfileexist %2, \"DATA\\NOTE.txt\"\nfileexist %3, \"none.txt\"\n`%2|%3\nend\n");
  ExpectShows(game, {"`１４|unset", "`１|０"});
}

// ---- the text line's tag -----------------------------------------------------------------

TEST(TextTags, TheHookReadsTheTagAndTheLineGoesOnBehindIt) {
  // The hook also runs for the second printing line, which has no tag. %50 lets `gettag` run only
  // the first time, so that the second call cannot overwrite $1 and %2 with empty values. In the
  // last case the blank before the name is dropped, the one behind it stays, and the absent number
  // reads as 0.
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"tag", "[あ/5]`本文\n", {"`本文", "`<あ>|５"}},
      {"no tag", "`本文\n", {"`本文", "`<>|０"}},
      {"blanks and a short tag", "[ 名前 ]`本文\n", {"`本文", "`<名前 >|０"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    game.Write("0.txt", Sjis(";mode320\n*define\npretextgosub *tag\ngame\n*start\n" + c.line +
                             "`<$1>|%2\nend\n*tag\nif %50 == 0 gettag $1, %2\ninc %50\nreturn\n"));
    ExpectShows(game, c.shown);
  }
}

// ---- the clock ---------------------------------------------------------------------------

TEST(Clock, DateAndTimeFollowTheVirtualWallClock) {
  // The wait of 31 s carries 23:59:30 over midnight to 0:00:01, so the day has to change together
  // with the time. The second round stores through computed indices: `%0 + 11` is %11.
  Game game;
  game.Script(
      "date %1, %2, %3\ntime %4, %5, %6\n`%1|%2|%3|%4:%5:%6\nwait 31000\n"
      "date %0 + 11, %12, %13\ntime %14, %15, %16\n`%11|%12|%13|%14:%15:%16\nend\n");
  ExpectShows(game, {"`７|３|９|２３:５９:３０", "`７|３|１０|０:０:１"});
}

// ---- other programs ----------------------------------------------------------------------

bool WaitForFile(const std::string& path, int seconds) {
  // Uses real time, because the child runs outside the game's virtual clock. It tests only that
  // the file exists, not that its contents are complete.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The test program as "Child": `child.exe` finds it without its extension.
void InstallChild(const Game& game) {
  // Only the bytes are copied, so the right to execute has to be set on the copy afterwards.
  game.Write("Child", ReadFile(VELM_TEST_PROGRAM));
  ::chmod((game.Folder() + "/Child").c_str(), 0755);
}

TEST(Programs, WinexecWaitsForTheProgramOnlyWhenAsked) {
  Game game;
  InstallChild(game);
  // Quotes cannot stand in a literal: the command line comes from a file.
  game.Write("line.txt", "child.exe waited.txt 300 \"two words\" a\\\"b");
  game.Script(
      "readfile $1, \"line.txt\"\nwinexec $1, 1\nfileexist %1, \"waited.txt\"\n"
      "winexec \"child.exe later.txt 1500\", 0\nfileexist %2, \"later.txt\"\n`%1|%2\nend\n");
  // The first program is waited for, so its file is there at once. The second is started with 0
  // and writes its file after 1500 ms, when the script has long tested for it.
  ExpectShows(game, {"`１|０"});
  // The child lists its arguments one per line: quotes keep two words together, and a backslash
  // before a quote makes it an ordinary character.
  EXPECT_EQ(game.Read("waited.txt"), "waited.txt\n300\ntwo words\na\"b\n");
  EXPECT_TRUE(WaitForFile(game.Folder() + "/later.txt", 20)) << "the program runs on by itself";
}

TEST(Programs, ShellRefusesProgramsAndWinexecNeedsNoShell) {
  Game game;
  InstallChild(game);
  // A shell would run the second command.
  game.Script(
      "shell \"child\"\nwinexec \"child made.txt 0;touch injected.txt\", 1\nwinexec \"nosuchprogram x\", 1\n"
      "`done\nend\n");
  // Reaching the last line proves that neither the refused `shell` nor the program that cannot be
  // found stops the script.
  ExpectShows(game, {"`done"});
  // The semicolon stays inside the argument "0;touch", and "injected.txt" is just one more
  // argument.
  EXPECT_EQ(game.Read("made.txt"), "made.txt\n0;touch\ninjected.txt\n");
  EXPECT_FALSE(game.Exists("injected.txt"));
}

// ---- menus -----------------------------------------------------------------------------------

std::string MenuDump(const Game& game, const std::string& define, const std::string& main = "wait 2000\nend\n") {
  // Replaces the game's script, so one game can be dumped several times. The default `main` waits
  // 2000 ms to keep the window open for the dump at 1000; another `main` has to do the same.
  game.Script(main, define);
  TempDir out;
  RunResult r = game.Run("at 1000 menudump " + (out / "menu.txt") + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return out.Read("menu.txt");
}

TEST(ScriptMenus, ItemsGoInFrontAndDepthReachesTheLastPopup) {
  Game game;
  const std::string menu = MenuDump(game,
                                    "resetmenu\ninsertmenu \"終了\", END\ninsertmenu \"設定\", sub\n"
                                    "insertmenu \"ウィンドウ\", window, 1\ninsertmenu \"フルスクリーン\", Full, 1\n"
                                    "insertmenu \"深い\", auto, 2\n"  // into フルスクリーン, no popup
                                    "insertmenu \"スキップ\", SkIp\ninsertmenu \"外\", auto, 1\n"
                                    "insertmenu \"速度\", textspeed\nkillmenu 0\nkillmenu 9\n");
  // With depth 1 an item goes into the popup at the front of the bar. While that is 設定, ウィンドウ and
  // then フルスクリーン go in, the later one first. Once スキップ is in front there is no popup to enter, so
  // 外 is dropped like 深い. `killmenu 0` removes the front item, by then 速度, and `killmenu 9` finds
  // nothing. The words for the actions are read without regard to case.
  EXPECT_EQ(menu,
            "[ ] スキップ (40006)\n"
            "設定\n"
            "  [ ] フルスクリーン (40002)\n"
            "  [x] ウィンドウ (40003)\n"
            "[ ] 終了 (40001)\n");
}

TEST(ScriptMenus, AFontItemGetsTheFacesAndNoOtherMenuDoes) {
  Game game;
  const std::string withFont = MenuDump(game, "resetmenu\ninsertmenu \"終了\", end\ninsertmenu \"字\", font\n");
  // The faces between the title and the default entry depend on the installed fonts, so only the
  // start and the end of the popup are compared.
  EXPECT_EQ(withFont.rfind("字\n", 0), 0u) << withFont;
  EXPECT_NE(withFont.find("  [x] デフォルト (40004)\n[ ] 終了 (40001)\n"), std::string::npos) << withFont;
  const std::string without = MenuDump(game, "resetmenu\ninsertmenu \"終了\", end\n");
  EXPECT_EQ(without, "[ ] 終了 (40001)\n");
  EXPECT_EQ(MenuDump(game, "deletemenu\n"), "no menu\n");
}

TEST(ScriptMenus, TheStandardMenuListsEachFaceOnceAfterDefineResets) {
  Game game;
  const std::string once = MenuDump(game, "");
  // The two files count the restarts: the first pass makes one.txt, the second two.txt, and the
  // third finds both and goes on to the wait. The `if` governs the whole rest of its line;
  // otherwise `definereset` would run in every pass.
  const std::string restarts =
      "fileexist %1, \"one.txt\"\nif %1 == 0 filecreate \"one.txt\":definereset\n"
      "fileexist %1, \"two.txt\"\nif %1 == 0 filecreate \"two.txt\":definereset\nwait 2000\nend\n";
  game.Script(restarts);
  TempDir out;
  RunResult r = game.Run("at 2500 menudump " + (out / "menu.txt") + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(game.Exists("two.txt"));
  // The menu after three passes through the define block must equal that of a single pass; faces
  // added again to the old list would show here.
  EXPECT_EQ(out.Read("menu.txt"), once);
}

TEST(ScriptMenus, Errors) {
  const char* cases[][2] = {
      {"insertmenu \"終了\", end\n", "resetmenuを使わないとメニューをカスタムできません。"},
      {"resetmenu\nresetmenu\n", "resetmenuは一度だけしか使えません。"},
      {"resetmenu\ninsertmenu \"x\", nosuchword\n", "メニューカスタマイズ指定が間違っています。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Game game;
    // The faulty statements go into the define block, where menus are built, and the main script
    // is only an `end`.
    game.Script("end\n", c[0]);
    ExpectStops(game, "エラー", c[1]);
  }
}

TEST(ArgumentErrors, NameTheCommandAndTheArgument) {
  // Each statement has one wrong argument, so the message must name its exact position. The box
  // title depends on the command and is therefore part of the row. The texts are compared byte for
  // byte, and the ニ of the second argument is katakana, not the kanji for two.
  const char* cases[][3] = {
      {"fileexist $1, \"a\"", "エラー", "fileexistの第一引数は数字変数です。"},
      {"readfile %1, \"a\"", "構文エラー", "readfileの第一引数は文字変数です。"},
      {"getreg %1, \"k\", \"v\"", "構文エラー", "getregの第一引数は文字変数です。"},
      {"getini %1, \"f\", \"s\", \"k\"", "構文エラー", "getiniの第一引数は文字変数です。"},
      {"gettag 1", "エラー", "gettag指定が間違っています。"},
      {"date $1, %2, %3", "構文エラー", "dateの第一引数は数字変数です。"},
      {"date %1, 2, %3", "構文エラー", "dateの第ニ引数は数字変数です。"},
      {"date %1, %2, 3", "構文エラー", "dateの第三引数は数字変数です。"},
      {"time $1, %2, %3", "構文エラー", "timeの第一引数は数字変数です。"},
      {"time %1, $2, %3", "構文エラー", "timeの第ニ引数は数字変数です。"},
      {"time %1, %2, $3", "構文エラー", "timeの第三引数は数字変数です。"},
      {"getversion $1", "構文エラー", "getversionの第一引数は数字変数です。"},
      {"isfull 1", "構文エラー", "isfullの引数は数字変数です。"},
      {"getwindowsize %1, $2", "構文エラー", "getwindowsizeの第ニ引数は数字変数です。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Game game;
    game.Script(std::string(c[0]) + "\nend\n");
    ExpectStops(game, c[1], c[2]);
  }
}

// ---- the program and its window ------------------------------------------------------------

TEST(SystemCommands, VersionSizeModesAndTheMenuCommands) {
  Game game;
  // `isfull` is asked before the switch, in full screen and back in the window, which gives 0, 1,
  // 0. The 800 and 600 follow from the ;mode800 line that Script writes.
  game.Script(
      "getversion %0 + 1\ngetwindowsize %2, %3\nisfull %4\nmenu_full\nisfull %5\nmenu_window\nisfull %6\n"
      "caption \"題名\"\n`%1|%2|%3|%4|%5|%6\nminimizewindow\nmenu_end\n`not reached\n",
      "versionstr \"一行目\", \"二行目\"\n");
  // The version item, chosen while the script pumps, shows the script's lines.
  RunResult r = game.Run("menu 40005\nat 900 answer yes\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The exact comparison also shows that `menu_end` ended the run once its question was answered
  // with yes: the line behind it does not appear.
  EXPECT_EQ(r.out, Shown({"`２８２|８００|６００|０|１|０"}) + "[window] minimized\n");
  EXPECT_EQ(r.err, BoxText("バージョン情報", "一行目\n二行目") + BoxText("終了確認", "終了しますか？", "Yes"));
}

}  // namespace
}  // namespace velm::test
