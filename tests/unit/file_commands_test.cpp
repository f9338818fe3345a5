// The readers behind the file and system commands (CSV fields, ini values,
// command lines, menu words) and the commands that meet the archives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "commands/csv_file.h"
#include "commands/profile_file.h"
#include "core/engine.h"
#include "core/main_window.h"
#include "core/menu_words.h"
#include "pack/qxa_writer.h"
#include "platform/programs.h"
#include "plugin_world.h"

namespace velm::test {
namespace {

// ---- CSV fields -------------------------------------------------------------------------

TEST(CsvReaderTest, FieldsEndAtCommasAndLineFeeds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string pattern;  // s: string field, n: numeric field
    std::vector<std::string> values;
    bool eof;
  };
  // A string field keeps its blanks and quotes and loses the CRs before the line feed. A number
  // skips blanks and tabs, even behind its sign, stops at the first other character and is 0 when
  // empty. eof is set only by a read that runs into the end: after "7\r\n" the line feed ended the
  // field, so it is still false. A lead byte with nothing behind it is dropped.
  const Case cases[] = {
      {"blanks", " 12 , b ,x", "nss", {"12", " b ", "x"}, true},
      {"carriage returns", "a\r\r\n7\r\n", "sn", {"a", "7"}, false},
      {"quotes kept", "\"q\",-4x", "sn", {"\"q\"", "-4"}, true},
      {"empty fields", ",,", "sns", {"", "0", ""}, true},
      {"past the end", "a\n", "ss", {"a", ""}, true},
      {"tab in a number", "\t-\t3", "n", {"-3"}, true},
      // 表 and ソ end in 0x5C; a lead byte takes the line feed after it.
      {"two-byte characters", Sjis("表ソ,") + "\x82\n" + ",z", "ss", {Sjis("表ソ"), "\x82\n"}, false},
      {"lead byte at the end", "a\x82", "s", {"a"}, true},
  };
  // Each case is read plain and scrambled, and both must give the same fields and the same eof.
  for (const bool scrambled : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scrambled ? " scrambled" : ""));
      CsvReader in;
      in.bytes = c.bytes;
      if (scrambled) {
        // XOR with the same key restores a byte, so this one step serves for scrambling what the
        // reader will unscramble.
        for (char& b : in.bytes) b = char(uint8_t(b) ^ kCsvScrambleKey);
        in.key = kCsvScrambleKey;
      }
      std::vector<std::string> got;
      // The pattern picks the call for each field. Numbers are turned into text so that both kinds
      // fit one list.
      for (char kind : c.pattern) got.push_back(kind == 's' ? in.StringField() : std::to_string(in.NumberField()));
      EXPECT_EQ(got, c.values);
      EXPECT_EQ(in.eof, c.eof);
    }
  }
}

TEST(CsvReaderTest, ALongFieldIsCutOnACharacterBoundaryAndReadToItsEnd) {
  CsvReader in;
  in.bytes = "a";
  for (int i = 0; i < 300; ++i) in.bytes += Sjis("表");
  in.bytes += ",next";
  const std::string field = in.StringField();
  EXPECT_EQ(field.size(), 511u);  // "a" and 255 characters; the 256th would pass 511
  EXPECT_EQ(field.substr(field.size() - 2), Sjis("表"));
  // The 45 characters that did not fit are read and thrown away. Otherwise they would come out
  // here as the next field.
  EXPECT_EQ(in.StringField(), "next");
}

// ---- ini values ----------------------------------------------------------------------------

TEST(ProfileValueTest, WindowsRules) {
  // KEY is given twice and [main] comes back at the end, since the first of each must win. ヂ
  // stands before ア because their second bytes in Shift_JIS are 0x61 and 0x41: a comparison that
  // folds case byte by byte would take one for the other and find "wrong".
  const std::string text = "\xEF\xBB\xBF" + Sjis(
      "[ Main ]\r\n key = value one \r\nKEY=second\nquoted=\" in quotes \"\nhalf=\"open\n"
      "single='s'\nempty=\nnoequals\nヂ=wrong\nア=right\n[Other]\nkey=other\n[main]\nlate=late\n");
  struct Case {
    const char* section;
    const char* key;
    bool found;
    std::string value;
  };
  // One matching pair of quotes, single or double, is taken off and the blanks inside stay, while
  // a quote that is never closed is part of the value.
  const Case cases[] = {
      {"main", "KEY", true, "value one"},
      {" MAIN ", "key", true, "value one"},
      {"main", "quoted", true, " in quotes "},
      {"main", "half", true, "\"open"},
      {"main", "single", true, "s"},
      {"main", "empty", true, ""},
      {"main", "noequals", false, ""},
      {"main", "ア", true, "right"},  // its second byte is 'A', which is no letter there
      {"other", "key", true, "other"},
      {"main", "late", false, ""},  // only the first section of the name
      {"none", "key", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // A key that is not found must empty the value as well, so "unset" may not survive in any
    // case.
    std::string value = "unset";
    EXPECT_EQ(FindProfileValue(text, c.section, Sjis(c.key), value), c.found);
    EXPECT_EQ(value, Sjis(c.value));
  }
  std::string value;
  // 401 bytes of value go in. 255 is the bound, and one letter with 127 two-byte characters fills
  // it exactly.
  std::string longText = "[s]\nk=a";
  for (int i = 0; i < 200; ++i) longText += Sjis("表");
  ASSERT_TRUE(FindProfileValue(longText, "s", "k", value));
  EXPECT_EQ(value.size(), 255u);  // "a" and 127 characters
}

// ---- command lines -------------------------------------------------------------------------

TEST(CommandLineTest, SplitAsWindowsProgramsSplitTheirs) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // Backslashes matter only before a quote. There each pair gives one, and an odd one left over
  // makes the quote a plain character: two and a quote give one backslash and open a group, three
  // and a quote give a backslash and a quote. A doubled quote inside a group gives one quote. A
  // semicolon is ordinary text, as no shell reads the line.
  const Case cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"  prog  ", {"prog"}},
      {"", {}},
      {"\"my prog.exe\" x", {"my prog.exe", "x"}},
      {"dir\\prog.exe a\\b", {"dir\\prog.exe", "a\\b"}},
      {"p \"two words\" x\"y z\"", {"p", "two words", "xy z"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"unclosed group", {"p", "unclosed group"}},
      {"p ;rm -rf x", {"p", ";rm", "-rf", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.args);
  }
}

// ---- menu words ----------------------------------------------------------------------------

TEST(MenuWordTest, WordsAreFoundWhateverTheirCase) {
  // A word added to or taken from the table has to be matched here.
  ASSERT_EQ(kMenuWordCount, 22);
  for (const MenuWord& entry : MenuWordTable) EXPECT_EQ(LookupMenuWord(entry.word), entry.command) << entry.word;
  struct Case {
    const char* word;
    int32_t command;
  };
  // The whole word must match: a blank or a letter too many gives -1, the answer for no such word.
  const Case cases[] = {
      {"skip", 40006}, {"Skip", 40006}, {"SKIP", 40006}, {"dwavevolume", 40024}, {"autospeed", 40031},
      {"reset", 40028}, {"font", -1}, {"sub", -1}, {"skip ", -1}, {"", -1}, {"textspeeds", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupMenuWord(c.word), c.command) << c.word;
}

// ---- commands that meet the archives -------------------------------------------------------

class FileCommandsTest : public PluginTest {
 protected:
  // The slash is needed because file names are put straight behind the folder's name.
  FileCommandsTest() { tempFolder = temp_.path() + "/"; }
  // This body runs before temp_ is destroyed, so a CSV file still open is closed while its folder
  // exists.
  ~FileCommandsTest() override {
    CloseCsvFile();
    tempFolder.clear();
  }
  void Archive(const std::vector<pack::QxaMember>& members) {
    game_.Write("arc.qxa", pack::WriteQxa(members));
    archivesEnabled = true;
  }
  // Folders are ignored at any depth: only a regular file counts as left over.
  bool TempFolderEmpty() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
      if (entry.is_regular_file()) return false;
    }
    return true;
  }
  TempDir temp_;
};

TEST_F(FileCommandsTest, ArchivedFilesAreReadAndTheirCopiesGo) {
  // The members are stored with backslashes and small letters. The script asks for "data/in.csv"
  // and "NOTE.TXT", so the lookup has to bridge both.
  Archive({pack::StoredMember("data\\in.csv", "5,abc\r\n"), pack::StoredMember("note.txt", "archived note")});
  game_.Write("disk.txt", "on disk");
  // $3 is filled first to show that a failed readfile leaves its variable alone.
  Lines(
      "readfile $1, \"note.txt\"\nreadfile $2, \"disk.txt\"\nmov $3, \"unset\"\nreadfile $3, \"none.txt\"\n"
      "fileexist %1, \"NOTE.TXT\"\nfileexist %2, \"none.txt\"\nfileexist %3, \"disk.txt\"\n"
      "csvopen \"data/in.csv\", \"r\"\ncsvread %4, $4\ncsvclose");
  EXPECT_EQ(ReadStrVariable(1).view(), "archived note");
  EXPECT_EQ(ReadStrVariable(2).view(), "on disk");
  EXPECT_EQ(ReadStrVariable(3).view(), "unset");
  EXPECT_EQ(NumVariables[1], 1);
  EXPECT_EQ(NumVariables[2], 0);
  EXPECT_EQ(NumVariables[3], 1);
  EXPECT_EQ(NumVariables[4], 5);
  EXPECT_EQ(ReadStrVariable(4).view(), "abc");
  EXPECT_TRUE(TempFolderEmpty()) << "no extracted copy is left behind";
  // Archives switched off: only the disk counts.
  archivesEnabled = false;
  Lines("fileexist %1, \"note.txt\"");
  EXPECT_EQ(NumVariables[1], 0);
}

TEST_F(FileCommandsTest, AnUnknownModeEmptiesNoFile) {
  game_.Write("keep.csv", "k");
  // The mode has to be checked before the file is opened for writing, which would cut it to
  // nothing and lose the "k".
  const RecordedBox box = MainError("csvopen \"keep.csv\", \"x\"\n");
  EXPECT_EQ(Message(box), "csvファイルが開けません。");
  EXPECT_FALSE(CsvFile.IsOpen());
  CloseCsvFile();
  EXPECT_EQ(game_.Read("keep.csv"), "k");
}

TEST_F(FileCommandsTest, GettagWithoutALineLeavesTheStackAlone) {
  CallStack.depth = 0;
  // Both variables are filled first, so the empty text and the 0 found below must have been
  // written by gettag.
  Lines("mov $1, \"unset\"\nmov %2, 9\ngettag $1, %2");
  EXPECT_EQ(ReadStrVariable(1).view(), "");
  EXPECT_EQ(NumVariables[2], 0);
  // With no line to take, a pop without a check would leave the depth at -1.
  EXPECT_EQ(CallStack.depth, 0);
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

class ScriptMenuTest : public InterpreterTest {
 protected:
  ScriptMenuTest() {
    // These flags outlast a test, so they are cleared before it and again after it.
    menuResetDone = customMenuFlag = menuDeleted = 0;
    LoadMainMenu(engine_);
    platform::SetMenu(engine_.window, engine_.menu);
  }
  ~ScriptMenuTest() override { menuResetDone = customMenuFlag = menuDeleted = 0; }
};

TEST_F(ScriptMenuTest, TheOldBarStaysOnTheWindowUntilGameAttachesTheNewOne) {
  // resetmenu puts another handle into engine_.menu, so the old one has to be kept here.
  const platform::MenuHandle standard = engine_.menu;
  int32_t width = 0, height = 0;
  platform::GetClientSize(engine_.window, width, height);
  // The new bar exists after these lines, but the window still shows the old one, so a half-built
  // menu is never seen.
  Lines("resetmenu\ninsertmenu \"終了\", end", 1);
  EXPECT_NE(engine_.menu, standard);
  EXPECT_EQ(platform::GetMenu(engine_.window), standard);
  EXPECT_TRUE(platform::IsMenu(standard)) << "still shown, so still alive";
  Lines("game", 1);
  EXPECT_EQ(platform::GetMenu(engine_.window), engine_.menu);
  EXPECT_FALSE(platform::IsMenu(standard));
  int32_t w = 0, h = 0;
  platform::GetClientSize(engine_.window, w, h);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height) << "the bar changes the frame, not the client area";
}

TEST_F(ScriptMenuTest, DeletemenuTakesTheBarAwayAtGameAndTheScreenFillsTheClientArea) {
  Lines("deletemenu\ngame", 1);
  EXPECT_EQ(platform::GetMenu(engine_.window), 0u);
  int32_t w = 0, h = 0;
  platform::GetClientSize(engine_.window, w, h);
  // Without a bar the client area must come out at exactly the size of the screen.
  EXPECT_EQ(w, ScreenSize.width);
  EXPECT_EQ(h, ScreenSize.height);
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

TEST_F(FileCommandsTest, ShellRefusesProgramsAndNamesThatAreNoDocument) {
  game_.Write("run.sh", "#!/bin/sh\n");
  game_.Write("tool", "\x7f" "ELF");
  ::chmod((game_.path() + "/tool").c_str(), 0755);
  // Written in capitals and asked for in small letters below, so the refusal cannot hang on the
  // case of the ending.
  game_.Write("setup.EXE", "MZ");
  game_.Write("app.desktop", "[Desktop Entry]\n");
  game_.Write("folder/inside.txt", "x");
  // Besides programs, a folder, a missing file and an empty name, the list has addresses with a
  // scheme and a word that a command line would read as an option. The call must return false for
  // all of them.
  for (const char* name : {"run.sh", "tool", "setup.exe", "app.desktop", "folder", "none.txt", "",
                           "javascript:alert(1)", "file:///etc/passwd", "-h"}) {
    EXPECT_FALSE(platform::OpenDocument(name)) << name;
  }
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// The window's procedure records the last message, as the main window's does.
class WinexecTest : public InterpreterTest {
 protected:
  WinexecTest() {
    // The base class has already made a window. It is replaced because the procedure is given in
    // the description at creation.
    platform::DestroyWindow(engine_.window);
    platform::WindowDesc desc;
    desc.proc = [](platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) -> platform::LResult {
      // The procedure captures nothing and reaches the engine through enginePtr, which it checks
      // since a message may come when there is no engine.
      if (enginePtr) enginePtr->lastMessage = int32_t(message);
      return 0;
    };
    desc.outerWidth = 64;
    desc.outerHeight = 48;
    engine_.window = platform::CreateWindow(desc);
  }
};

TEST_F(WinexecTest, TheProgramsMessagesEndTheWaitBeforeTheProgramEnds) {
  struct Case {
    uint32_t message;
    bool windowKept;
  };
  // The case that destroys the window comes last, because both rounds post to the same one.
  for (const Case c : {Case{platform::WM_USER + 10, true}, Case{platform::WM_USER + 20, false}}) {
    SCOPED_TRACE(c.message);
    // Posted before the command starts, so the message is already waiting when winexec begins to
    // wait.
    platform::PostMessage(engine_.window, c.message, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    Exec("winexec \"sleep 5\", 1");
    // The program sleeps for 5 seconds. Less than 3 is possible only if the message, and not the
    // program's end, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(platform::IsWindow(engine_.window), c.windowKept);
  }
}

}  // namespace
}  // namespace velm::test
