// What outlives a run, in process: envdata's items and the menu commands it
// posts, gloval.sav, the read history, the log files and their malformed
// forms, the save folder's confinement, the commands that set them up, and
// the files that a fault must not cost the player.
#include "save/persist.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/main_window.h"
#include "file_bytes.h"
#include "core/menu_words.h"
#include "graphics/surface.h"
#include "interpreter_fixture.h"
#include "platform/files.h"
#include "save/log_list.h"
#include "save/save.h"
#include "save/screenshot.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_thread.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm::test {
namespace {

// Default settings but for the save folder.
std::string EnvdataWithFolder(const std::string& folder) {
  // The items in file order are full screen, sound, text speed, click-page mode, font face, CD
  // audio, CD drive, voice, effect and music volume, read-skip, ducking and save folder. The
  // auto-mode time that may follow is left out, which keeps the current one.
  return FileBytes().Int(0).Int(1).Int(1).Int(0).Str("").Int(1).Str("").Int(0).Int(0).Int(0).Int(1).Int(0).Str(folder).s;
}

// The window procedure is a plain function without access to the fixture, so the recorded commands
// live in a global that the constructor clears.
std::vector<uint32_t> posted;
platform::LResult RecordCommands(platform::WindowHandle, uint32_t message, platform::WParam wParam,
                                 platform::LParam) {
  if (message == platform::WM_COMMAND) posted.push_back(uint32_t(wParam));
  return 0;
}

class PersistTest : public InterpreterTest {
 protected:
  // The save code works on globals and on paths relative to the current directory. Each test
  // therefore starts in its own temporary folder with an empty save folder, no font faces and both
  // logs reset under their default names.
  PersistTest() : cwd_(dir_.path()) {
    saveFolder.clear();
    posted.clear();
    platform::WindowDesc desc;
    // This procedure records menu commands without carrying them out, so a test can check what was
    // posted while the settings themselves stay as they were.
    desc.proc = RecordCommands;
    desc.outerWidth = 64;
    desc.outerHeight = 48;
    engine_.window = platform::CreateWindow(desc);
    defaultFontFace = kInitialDefaultFontFace;
    fontFaceCount = 0;
    FileLogList.Reset("Velmflog.dat");
    LabelLogList.Reset("Velmllog.dat");
  }
  // Globals outlive the fixture, so a save folder, font face or log entry left here would leak
  // into the next test.
  ~PersistTest() override {
    saveFolder.clear();
    fontFaceCount = 0;
    FontFaceTable[0].clear();
    FileLogList.Reset("Velmflog.dat");
    LabelLogList.Reset("Velmllog.dat");
  }

  // Declared before cwd_ on purpose: members are built in this order and destroyed in reverse, so
  // the current directory is switched only once the folder exists and the scope ends before the
  // folder goes.
  TempDir dir_;
  CurrentDirScope cwd_;
};

// ---- envdata ------------------------------------------------------------------------

TEST_F(PersistTest, EnvdataIsAppliedThroughTheMenuInOrderAndWrittenBackByteForByte) {
  const std::string face = Sjis("ＭＳ 明朝");
  // The stored face is found by name at index 2 of the table, and that index decides which font
  // command is posted.
  fontFaceCount = 3;
  FontFaceTable[2] = face;
  FileBytes file;
  file.Int(1).Int(0).Int(2).Int(1).Str(face).Int(0).Str("E:\\").Int(10).Int(20).Int(30).Int(0).Int(1).Str("save");
  file.Int(99999);
  dir_.Write("envdata", file.s);
  // A nonzero start value proves that the 0 expected below was really read from the file.
  autoModeWait = 1500;
  ApplyEnvdata();
  EXPECT_EQ(posted, (std::vector<uint32_t>{kMenuFull, kMenuWaveOff, kMenuCdOff, kMenuKidokuOff, kMenuClickPage,
                                           kMenuTextFast, uint32_t(FontMenuCommandId(2))}));
  EXPECT_EQ(voiceVolume, 10);
  EXPECT_EQ(seVolume, 20);
  EXPECT_EQ(musicVolume.load(), 30);
  EXPECT_EQ(bgmVolume.load(), 30);
  EXPECT_EQ(readSkipMode, 0);
  EXPECT_EQ(bgmDucking.load(), 1);
  EXPECT_EQ(saveFolder, "save");
  EXPECT_EQ(cdDrive, "E:\\");
  EXPECT_EQ(autoModeWait, 0) << "99999 is a stored 0";
  EXPECT_EQ(textFontFace, face);
  // The window procedure here only records: the settings it would set are
  // set by hand, as the commands set them.
  engine_.fullScreen = 1;
  soundEnabled = 0;
  textSpeedMenu = 2;
  clickPageMode = 1;
  cdAudioEnabled = 0;
  // The image must reproduce the file exactly, including 99999 for an auto time of 0. A plain 0
  // there would be taken as "not stored" on the next load.
  EXPECT_EQ(EnvdataImage(), file.s);
  SaveGlobalData();
  EXPECT_EQ(dir_.Read("envdata"), file.s);
}

// Absent items read as 0, and each setting then decides what 0 means: sound and CD audio go off,
// text speed goes slow, volumes become 0, the loudest. A stored auto time of 0 keeps the current
// one, as the first row shows. A text speed of 9 or an unknown face posts no command.
TEST_F(PersistTest, EnvdataValuesOutsideTheirRangeAndMissingItems) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t voice, autoWait, readSkip;
    std::vector<uint32_t> commands;
  };
  const std::string face = kInitialDefaultFontFace;
  const Case cases[] = {
      // Volumes outside 0..100 keep what they were; read-skip 7 is on.
      {"hostile values", FileBytes().Int(0).Int(1).Int(9).Int(0).Str(face).Int(1).Str("").Int(101).Int(-1).Int(5).Int(7)
                             .Int(0).Str("").Int(0).s,
       55, 1500, 1, {kMenuDefaultFont}},
      // Items 8 on missing: 0, the full volume; the auto time is kept.
      {"short file", FileBytes().Int(0).Int(1).Int(0).Int(0).Str("no such face").s, 0, 1500, 0,
       {kMenuCdOff, kMenuKidokuOff, kMenuTextSlow}},
      {"empty file", std::string(), 0, 1500, 0, {kMenuWaveOff, kMenuCdOff, kMenuKidokuOff, kMenuTextSlow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted.clear();
    // Set anew for every row, so a value that was kept (55) differs from one that was read as 0.
    voiceVolume = 55;
    seVolume = 44;
    autoModeWait = 1500;
    dir_.Write("envdata", c.bytes);
    ApplyEnvdata();
    EXPECT_EQ(voiceVolume, c.voice);
    EXPECT_EQ(autoModeWait, c.autoWait);
    EXPECT_EQ(readSkipMode, c.readSkip);
    EXPECT_EQ(posted, c.commands);
  }
  // Left by the last row: an empty file gives volume 0, not the 44 set before it.
  EXPECT_EQ(seVolume, 0);
}

// The file has 14 items, 3 of them strings. That makes 11 integers of 4 bytes, 44 in all, plus the
// font face and three terminating NULs, the drive and the folder being empty.
TEST_F(PersistTest, NoEnvdataPostsNothingAndIsWrittenAtOnce) {
  ApplyEnvdata();
  EXPECT_TRUE(posted.empty());
  SaveEnvdata();
  EXPECT_EQ(dir_.Read("envdata").size(), 14u * 4 - 3 * 4 + selectedFontFace.size() + 1 + 1 + 1);
}

// Saving is allowed only after the settings have been applied. Reading the save folder early does
// not count, because the other settings still hold defaults that would replace the player's own.
TEST_F(PersistTest, EnvdataNotYetAppliedOrUnreadableIsNeverOverwritten) {
  const std::string mine = FileBytes().Int(1).Int(0).s;
  dir_.Write("envdata", mine);
  LoadEnvdataSaveDir();
  SaveGlobalData();  // a fatal error in the define block, say
  EXPECT_EQ(dir_.Read("envdata"), mine);
  ApplyEnvdata();
  SaveGlobalData();
  EXPECT_NE(dir_.Read("envdata"), mine);
  const size_t applied = posted.size();

  ForgetKeptFiles();
  // One byte over the limit makes the file unreadable. ApplyEnvdata then posts nothing and the
  // later save must leave the file alone, as its settings were never taken over.
  const std::string huge(kEnvdataReadCap + 1, '\1');
  dir_.Write("envdata", huge);
  LoadEnvdataSaveDir();
  ApplyEnvdata();
  SaveGlobalData();
  EXPECT_EQ(posted.size(), applied) << "only the first, readable file was applied";
  EXPECT_EQ(dir_.Read("envdata"), huge);
}

// The folder is read early, so that it is known before the define block runs. ApplyEnvdata reads
// the file again afterwards and must not bring "old" back over a savedir command.
TEST_F(PersistTest, SavedirOfTheRunWinsOverTheRememberedFolder) {
  dir_.Write("envdata", EnvdataWithFolder("old"));
  LoadEnvdataSaveDir();
  EXPECT_EQ(saveFolder, "old");
  Define("savedir \"new\"\n");
  ApplyEnvdata();
  EXPECT_EQ(saveFolder, "new");
  EXPECT_EQ(FileLogList.fileName(), "new\\Velmflog.dat");
  // A run without savedir takes the remembered folder.
  LoadEnvdataSaveDir();
  // Assigned directly, not through savedir, so nothing claims the folder and ApplyEnvdata replaces
  // it with the remembered one.
  saveFolder = "other";
  ApplyEnvdata();
  EXPECT_EQ(saveFolder, "old");
}

// envdata can be edited by hand, so its folder passes the same limits as savedir. A refused one
// leaves the current folder in place.
TEST_F(PersistTest, SaveFolderFromEnvdataIsConfined) {
  saveFolder = "kept";
  dir_.Write("envdata", EnvdataWithFolder("..\\up"));
  LoadEnvdataSaveDir();
  EXPECT_EQ(saveFolder, "kept");
  dir_.Write("envdata", EnvdataWithFolder(std::string(300, 'a')));
  LoadEnvdataSaveDir();
  // Cutting the name would silently send the saves to a different folder from the one named.
  EXPECT_EQ(saveFolder, "kept") << "a long folder is refused, not cut";
}

// ---- the save folder ----------------------------------------------------------------

TEST(SaveFolder, ConfinedToTheGameFolder) {
  struct Case {
    // A std::string rather than a C string, because the last row holds a NUL in the middle that
    // would otherwise end the name at "a".
    std::string folder;
    bool allowed;
  };
  const Case cases[] = {
      {"", true},          {"save", true},        {"save\\", true},       {"a\\b", true},
      {"a/b", true},       {"..x", true},         {Sjis("表\\"), true},   {std::string(255, 'a'), true},
      {"..\\x", false},    {"a/../b", false},     {"a\\..", false},       {"..", false},
      {"/etc", false},     {"\\x", false},        {"C:\\x", false},       {"c:x", false},
      {"\\\\srv\\x", false}, {std::string(256, 'a'), false}, {std::string(300, 'a'), false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveFolderAllowed(c.folder), c.allowed) << c.folder;
}

// The folder variable loses its trailing separator, while the log names are built from the text as
// given plus a separator, hence the doubled one. SaveFileName uses the trimmed folder. Moving the
// logs also empties them, since their entries belong to the old files.
TEST_F(PersistTest, SaveDirMovesTheLogsAndDropsOneTrailingSeparator) {
  FileLogList.Add("a.bmp");
  LabelLogList.Add("start");
  SetSaveFolder("save\\");
  EXPECT_EQ(saveFolder, "save");
  EXPECT_EQ(FileLogList.fileName(), "save\\\\Velmflog.dat");
  EXPECT_EQ(LabelLogList.fileName(), "save\\\\Velmllog.dat");
  EXPECT_EQ(FileLogList.count(), 0);
  EXPECT_EQ(LabelLogList.count(), 0);
  EXPECT_EQ(SaveFileName(3, "dat"), "save\\save3.dat");
  // 表 ends in the byte of '\': it stays whole.
  SetSaveFolder(Sjis("表"));
  EXPECT_EQ(saveFolder, Sjis("表"));
  LabelLogList.Add("start");
  SetSaveFolder("..\\x");
  EXPECT_EQ(saveFolder, Sjis("表")) << "a refused folder changes nothing";
  // The entry added above is still there: a refusal must return before the logs are reset.
  EXPECT_EQ(LabelLogList.count(), 1);
  SetSaveFolder("");
  EXPECT_EQ(saveFolder, "");
  EXPECT_EQ(LabelLogList.fileName(), "Velmllog.dat") << "the game folder, not the root";
}

// ---- global variables ---------------------------------------------------------------

TEST_F(PersistTest, GlobalVariableFileSizesAndRoundTrip) {
  struct Case {
    int32_t first;
    size_t bytes;
  };
  for (const Case& c : {Case{200, 3896u * 5}, Case{4095, 5}, Case{4096, 0}, Case{5000, 0}, Case{-3, 4096u * 5}}) {
    firstGlobalVariable = c.first;
    EXPECT_EQ(GlobalVarImage().size(), c.bytes) << c.first;
  }
  firstGlobalVariable = 200;
  // Past any fixed image: 60 strings of 2047 bytes.
  for (int32_t i = 0; i < 60; ++i) StrVariables[300 + i].Assign(std::string(2047, char('a' + i % 26)));
  NumVariables[200] = -7;
  NumVariables[4095] = 123456;
  NumVariables[100] = 5;
  globalVarsEnabled = 1;
  SaveGlobalData();
  const std::string file = dir_.Read("gloval.sav");
  // Each long string adds only its 2047 characters, as its NUL is already among the 5 bytes.
  EXPECT_EQ(file.size(), 3896u * 5 + 60u * 2047);
  // Overwrites every global with other values, so that the checks below can succeed only through
  // the load.
  for (int32_t i = 200; i < 4096; ++i) {
    NumVariables[i] = 1;
    StrVariables[i].Assign("x");
  }
  LoadGlobalVariables();
  EXPECT_EQ(NumVariables[200], -7);
  EXPECT_EQ(NumVariables[4095], 123456);
  EXPECT_EQ(NumVariables[100], 5) << "locals are not in the file";
  EXPECT_EQ(StrVariables[359].view(), std::string(2047, char('a' + 59 % 26)));
  // Variable 4000 was empty when saved. It has to come back as an empty string, neither null nor
  // the "x" from above.
  EXPECT_FALSE(StrVariables[4000].IsNull()) << "every holder is assigned";
  EXPECT_EQ(GlobalVarImage(), file);
}

// The reader must skip all 3000 characters although it keeps 2047; if it stopped at the cut, the
// leftover would be read as the next number. Variables behind the end of the file become 0 and
// empty, and so does everything when there is no file.
TEST_F(PersistTest, GlobalVariablesFromShortLongAndMissingFiles) {
  // A string longer than a variable holds is cut, and the items behind it stay in step.
  dir_.Write("gloval.sav", FileBytes().Int(1).Str(std::string(3000, 'q')).Int(2).Str("b").s);
  LoadGlobalVariables();
  EXPECT_EQ(StrVariables[200].length(), 2047u);
  EXPECT_EQ(NumVariables[201], 2);
  EXPECT_EQ(StrVariables[201].view(), "b");
  EXPECT_EQ(NumVariables[202], 0);
  std::remove("gloval.sav");
  LoadGlobalVariables();
  EXPECT_EQ(NumVariables[201], 0);
  EXPECT_EQ(StrVariables[201].view(), "");
  // Read whether or not globalon was given; written only with it.
  SaveGlobalData();
  EXPECT_FALSE(dir_.Exists("gloval.sav"));
}

// ---- read history -------------------------------------------------------------------

TEST_F(PersistTest, ReadHistoryOverAnEightThousandAndOneByteScript) {
  dir_.Write("kidoku.dat", std::string(10, '\xFF'));
  LoadReadHistory(8001);
  ASSERT_EQ(ReadHistory.size, 1000);
  EXPECT_EQ(IsLineRead(79), 1) << "a shorter file fills the first bytes";
  EXPECT_EQ(IsLineRead(80), 0);
  EXPECT_EQ(IsLineRead(8000), 0) << "the last byte has no bit";
  SaveReadHistory();
  EXPECT_EQ(dir_.Read("kidoku.dat").size(), 1000u);
  // A longer file is read only up to the bitmap.
  ReadHistory = ReadHistoryT{};
  dir_.Write("kidoku.dat", std::string(2000, '\x01'));
  LoadReadHistory(800);
  EXPECT_EQ(ReadHistory.size, 100);
  // Offset 792 is the first bit of byte 99, the last one kept. It is found in a 0x01 byte, so bits
  // count from the lowest up.
  EXPECT_EQ(IsLineRead(99 * 8), 1);
}

TEST_F(PersistTest, StatementsBeyondTheBitmapEndSkipMode) {
  // The unknown command "z" at offset 8000 stops the run. In a script of
  // 8001 bytes it has no bit and ends skip mode first; in a longer one its
  // bit is set and skipping goes on.
  for (size_t extra : {size_t(0), size_t(8)}) {
    SCOPED_TRACE(extra);
    // "*start" and its newline take 7 bytes, the semicolons 7992 and the next newline 1, which
    // puts z at offset 8000. The extra 8 bytes make the length 8009 and the bitmap 1001 bytes, so
    // that offset 8000 gets a bit.
    Script("*start\n" + std::string(7992, ';') + "\nz" + (extra ? "\n" + std::string(extra - 1, ';') : ""));
    ASSERT_EQ(size_t(scriptLength), 8001 + extra);
    ASSERT_EQ(scriptBuffer.view()[8000], 'z');
    ReadHistory = ReadHistoryT{};
    LoadReadHistory(scriptLength);
    EXPECT_EQ(ReadHistory.size, extra ? 1001 : 1000);
    // With all bits set every covered statement counts as read, so the only thing that can end
    // skip mode is a statement without a bit.
    std::fill_n(ReadHistory.bits.get(), ReadHistory.size, uint8_t(0xFF));
    readSkipMode = 1;
    skipMode = 1;
    RunToError("start");
    EXPECT_EQ(scriptCursor, 8001);
    EXPECT_EQ(skipMode, extra ? 1 : 0);
  }
}

// Bit 2 of byte 1 is offset 8 + 2 = 10. The second command must not start over with a fresh
// bitmap, or marks made since the first would be lost.
TEST_F(PersistTest, ASecondKidokuskipKeepsTheMarks) {
  Define("kidokuskip\n");
  ReadHistory.bits[1] |= 4;
  Define("kidokuskip\n");
  EXPECT_EQ(IsLineRead(10), 1);
  EXPECT_EQ(dir_.Read("kidoku.dat").size(), size_t(ReadHistory.size));
}

// ---- the logs -----------------------------------------------------------------------

TEST(LogFile, MalformedFiles) {
  const std::string a = "\"" + ScrambledLogName("A.BMP") + "\"", b = "\"" + ScrambledLogName("B\\C.BMP") + "\"";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"no entries", "0\n", {}},
      {"two", "2\n" + a + b, {"A.BMP", "B\\C.BMP"}},
      {"blanks around the count", "  +2 \r\n\t" + a + b, {"A.BMP", "B\\C.BMP"}},
      {"negative count", "-1\n" + a, {}},
      {"count larger than the entries", "5\n" + a + b, {"A.BMP", "B\\C.BMP"}},
      {"count past 10000 and past 2^63", "99999999999999999999999\n" + a, {"A.BMP"}},
      {"count that is no number", "x\n" + a, {}},
      {"entry without its quote", "3\n" + a + "x" + b, {"A.BMP"}},
      {"entry without its closing quote", "2\n" + a + "\"" + ScrambledLogName("OPEN"), {"A.BMP"}},
      {"something after the last", "1\n" + a + "junk", {"A.BMP"}},
      {"a NUL ends the name", "1\n\"" + ScrambledLogName("AB") + std::string(1, '\0') + ScrambledLogName("CD") + "\"", {"AB"}},
      {"long entry", "1\n\"" + ScrambledLogName(std::string(3000, 'Z')) + "\"", {std::string(2047, 'Z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLogFile(c.bytes), c.entries) << c.name;
}

// Add turns a name into a key: ASCII letters in upper case and slashes as backslashes. It must
// step over double-byte characters as a whole, since the second byte of 表 and ソ equals a
// backslash.
TEST(LogFile, CountsAndEntriesWrittenAsRead) {
  LogList list("x");
  EXPECT_EQ(LogFileImage(list), "0\n");
  list.Add("chara/face.bmp");
  list.Add(Sjis("表/ソ.bmp"));
  const std::string image = LogFileImage(list);
  EXPECT_EQ(image, "2\n\"" + ScrambledLogName("CHARA\\FACE.BMP") + "\"\"" + ScrambledLogName(Sjis("表\\ソ.BMP")) + "\"");
  // Offset 0 is the count, 1 the newline and 2 the opening quote. Searching from 3 must therefore
  // find the closing quote right behind the name; an earlier hit would cut the entry when it is
  // read back.
  EXPECT_EQ(image.find('"', 3), 3 + ScrambledLogName("CHARA\\FACE.BMP").size()) << "no scrambled byte is a quote";
  LogList back("y");
  back.Replace(ParseLogFile(image));
  EXPECT_EQ(LogFileImage(back), image);
  EXPECT_TRUE(back.Contains("Chara\\Face.BMP"));
}

// Replace stores entries as they are, while Contains turns its argument into a key first. The
// loaded "lower.bmp" therefore does not match, and Add appends LOWER.BMP as a fourth entry.
TEST(LogFile, LoadedEntriesAreFoundOnlyAsKeys) {
  LogList list("x");
  list.Replace({"lower.bmp", "UPPER.BMP", "UPPER.BMP"});
  EXPECT_EQ(list.count(), 3) << "duplicates stay, to be written back";
  EXPECT_FALSE(list.Contains("lower.bmp")) << "an entry that is no key never matches a key";
  EXPECT_TRUE(list.Contains("upper.bmp"));
  list.Add("lower.bmp");
  EXPECT_EQ(list.count(), 4);
  EXPECT_TRUE(list.Contains("LOWER.BMP"));
  std::vector<std::string> many(12000, "A");
  list.Replace(many);
  EXPECT_EQ(list.count(), LogList::kCapacity);
}

// A list that was not loaded may hold only the few entries of this run, so writing it would erase
// the player's history. The save becomes possible once LoadLogsAsRequested has run, even if it
// found no file.
TEST_F(PersistTest, LogsLoadOnlyWhenAskedAndAreSavedOnlyOnceLoaded) {
  const std::string labels = "1\n\"" + ScrambledLogName("GALLERY") + "\"";
  dir_.Write("Velmllog.dat", labels);
  LabelLogList.Reset("Velmllog.dat");
  FileLogList.Reset("Velmflog.dat");
  LogFlags.labelLog = 1;
  LabelLogList.Add("start");
  // A fatal error before the run start loaded the list keeps the file.
  SaveGlobalData();
  EXPECT_EQ(dir_.Read("Velmllog.dat"), labels);
  LoadLogsAsRequested();
  EXPECT_TRUE(LabelLogList.Contains("gallery"));
  EXPECT_FALSE(LabelLogList.Contains("start")) << "the file replaces what the list held";
  LabelLogList.Add("start");
  SaveGlobalData();
  EXPECT_EQ(dir_.Read("Velmllog.dat"), "2\n\"" + ScrambledLogName("GALLERY") + "\"\"" + ScrambledLogName("START") + "\"");
  EXPECT_FALSE(dir_.Exists("Velmflog.dat")) << "the file log was not turned on";
  // A missing file leaves the list and lets it be written.
  LogFlags.fileLog = 1;
  FileLogList.Add("a.bmp");
  LoadLogsAsRequested();
  EXPECT_EQ(FileLogList.count(), 1);
  SaveGlobalData();
  EXPECT_EQ(dir_.Read("Velmflog.dat"), "1\n\"" + ScrambledLogName("A.BMP") + "\"");
}

TEST_F(PersistTest, FchkAndLchkAnswerFromTheLoadedLogs) {
  dir_.Write("Velmflog.dat", "1\n\"" + ScrambledLogName("CG\\EV01.BMP") + "\"");
  dir_.Write("Velmllog.dat", "1\n\"" + ScrambledLogName("END1") + "\"");
  Define("filelog\nlabellog\n");
  LoadLogsAsRequested();
  Main("if fchk \"cg/ev01.bmp\" mov %1,1\nif lchk *end1 mov %2,1\nif lchk *end2 mov %3,1\n");
  EXPECT_EQ(NumVariables[1], 1);
  EXPECT_EQ(NumVariables[2], 1);
  EXPECT_EQ(NumVariables[3], 0);
}

// ---- unchanged files -------------------------------------------------------------

TEST_F(PersistTest, NothingChangedWritesNothing) {
  globalVarsEnabled = 1;
  LogFlags.fileLog = LogFlags.labelLog = 1;
  LoadLogsAsRequested();
  LoadReadHistory(800);
  SaveGlobalData();
  EXPECT_EQ(KeptFileStats.writes, 5);
  SaveGlobalData();
  EXPECT_EQ(KeptFileStats.writes, 5);
  EXPECT_EQ(KeptFileStats.unchanged, 5);
  // A file removed behind the process's back is written again.
  std::remove("kidoku.dat");
  ReadHistory.bits[0] = 0;
  SaveGlobalData();
  // Only the read history is due, 5 + 1 = 6; the other four are still in place with the same
  // contents.
  EXPECT_EQ(KeptFileStats.writes, 6);
  EXPECT_TRUE(dir_.Exists("kidoku.dat"));
}

// ---- commands -----------------------------------------------------------------------

TEST_F(PersistTest, GetsavestrOnHostileTrailers) {
  struct Case {
    std::string file;
    std::string name;
    int32_t ret;
  };
  const Case cases[] = {
      {"state\"name\"*", "name", 0},     {"a\"b\"c\"*", "c", 0}, {"\"\"*", "", 0},
      {"*", "", 1},                       {"\"*", "", 1},            {"no quote*", "", 1},
      {"\"open*", "open*", 0},            {"state", "", 1},           {"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir_.Write("save3.dat", c.file);
    Main("getsavestr $1,3\ngetret %1\n");
    EXPECT_EQ(StrVariables[1].view(), c.name);
    EXPECT_EQ(NumVariables[1], c.ret);
  }
  // Larger than any save: neither read for its name nor loaded.
  std::filesystem::resize_file(dir_ / "save3.dat", (size_t(64) << 20) + 1);
  { std::ofstream(dir_ / "save3.dat", std::ios::app | std::ios::binary) << "\"big\"*"; }
  // The oversized file ends in a well-formed "big" trailer, so only its size can be the reason for
  // the refusal.
  Main("getsavestr $1,3\ngetret %1\n");
  EXPECT_EQ(NumVariables[1], 1);
  std::string bytes;
  EXPECT_FALSE(ReadSaveFile(3, bytes));
}

// The slot name is cut to 255 bytes and savedir drops its trailing separator. kidokumode stores
// any nonzero value as 1, as the 5 below shows.
TEST_F(PersistTest, DefineBlockCommands) {
  Define(
      "savenumber 15\n"
      "savename \"S\",\"L\",\"" + std::string(300, 'n') + "\"\n"
      "savedir \"data\\\"\n"
      "filelog\nlabellog\nglobalon\n"
      "kidokumode 0\n");
  EXPECT_EQ(saveSlotCount, 15);
  EXPECT_EQ(SaveMenuNames.saveTitle, "S");
  EXPECT_EQ(SaveMenuNames.loadTitle, "L");
  EXPECT_EQ(SaveMenuNames.slotName, std::string(255, 'n'));
  EXPECT_EQ(saveFolder, "data");
  EXPECT_EQ(LogFlags.fileLog, 1);
  EXPECT_EQ(LogFlags.labelLog, 1);
  EXPECT_EQ(globalVarsEnabled, 1);
  EXPECT_EQ(readSkipMode, 0);
  Main("kidokumode 5\n");
  EXPECT_EQ(readSkipMode, 1);
  // Puts the slot count and menu names back to their defaults, which also undoes what the define
  // block set here.
  SaveRunDefaults();
  EXPECT_EQ(saveSlotCount, 9);
  EXPECT_EQ(SaveMenuNames.slotName, Sjis("しおり"));
}

// savescreenshot2 keeps the image and savescreenshot frees it, so the third save has nothing to
// write. A width of 0 leaves no image either, which is why shot4.bmp must not appear.
TEST_F(PersistTest, ScreenshotsAreAveragedWrittenAndFreed) {
  ScreenSize = ScreenSizeT{4, 2};
  BackBuffer.CreateSurface(4, 2, 24);
  // Left half black, right half white.
  for (int32_t y = 0; y < 2; ++y) {
    // Pixels take 3 bytes at 24 bits, so column x starts at byte 3 * x.
    for (int32_t x = 2; x < 4; ++x) std::fill_n(BackBuffer.dib.Row(y) + 3 * x, 3, uint8_t(255));
  }
  Main("getscreenshot 2,1\nsavescreenshot2 \"shot.bmp\"\nsavescreenshot \"shot2.bmp\"\nsavescreenshot \"shot3.bmp\"\n"
       "getscreenshot 1,1\nsavescreenshot \"../out.bmp\"\ngetscreenshot 0,5\nsavescreenshot \"shot4.bmp\"\n");
  ASSERT_TRUE(dir_.Exists("shot.bmp"));
  EXPECT_EQ(dir_.Read("shot.bmp"), dir_.Read("shot2.bmp"));
  EXPECT_FALSE(dir_.Exists("shot3.bmp")) << "savescreenshot freed the image";
  EXPECT_FALSE(dir_.Exists("shot4.bmp"));
  Surface shot;
  ASSERT_TRUE(shot.LoadSurfaceBmp(dir_ / "shot.bmp"));
  ASSERT_EQ(shot.dib.width, 2);
  EXPECT_EQ(shot.dib.Row(0)[0], 0);
  EXPECT_EQ(shot.dib.Row(0)[3], 255);
  TakeScreenshot(1, 1);
  // Half the covered pixels are 0 and half 255, which makes 127.5, rounded up to 128.
  EXPECT_EQ(ScreenshotSurface.dib.Row(0)[0], 128) << "the mean of what it covers";
  // Narrower but taller than the screen, 4 by 2 to 3 by 7. The first column covers only black and
  // the third, at byte 6, only white, right down to the last row.
  TakeScreenshot(3, 7);
  EXPECT_EQ(ScreenshotSurface.dib.Row(6)[0], 0);
  EXPECT_EQ(ScreenshotSurface.dib.Row(6)[6], 255);
  // The screenshot, back buffer and screen size are globals and are given back here, as the
  // fixture does not reset them.
  FreeScreenshot();
  BackBuffer.ResetSurface();
  ScreenSize = ScreenSizeT{};
}

}  // namespace
}  // namespace velm::test
