// The right-click and custom-choice commands in process: what the define
// block sets, what the custom-choice readers give, every error, the slot
// lines of the save menus and which right clicks reach no menu at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/variables.h"
#include "input/button_wait.h"
#include "interpreter_fixture.h"
#include "platform/sjis.h"
#include "save/persist.h"
#include "save/save_menu.h"
#include "text/choice.h"
#include "text/system_menu.h"
#include "text/text_item.h"

namespace velm {
namespace {

// The commands under test leave their results in globals that outlive the interpreter run, so the
// destructor puts the defaults back. Otherwise a menu or right-click mode defined in one test
// would still hold in the next.
class SystemMenuTest : public test::InterpreterTest {
 protected:
  ~SystemMenuTest() override {
    TextItemRunDefaults();
    ChoiceRunDefaults();
    SystemMenuRunDefaults();
    SystemMenuResetDefaults();
    SaveRunDefaults();
    RMenu = RMenuT{};
  }
  static std::string U(const std::string& sjis) { return platform::SjisToUtf8(sjis); }
  // Script strings are held in Shift-JIS, so they are converted before being compared with the
  // UTF-8 literals here.
  static std::string Str(int32_t n) { return U(std::string(StrVariables[n].view())); }
};

TEST_F(SystemMenuTest, TheDefineBlockSetsTheRightClickAndTheMenuLook) {
  Define("rmenu \"セーブ\",save,\"ロード\",load, \"戻る\",resetdlg\n"
         "rgosub *hook\n"
         "menuselectcolor #102030,#405060,#708090\n"
         "menuselectvoice \"e\",\"c\",\"m\",\"k\",\"w\",\"y\",\"n\"\n"
         "menusetwindow 20,22,2,4,1,1,#010203\n");
  // ASSERT, because the caption checks below index into the table that this line proves to have
  // three entries.
  ASSERT_EQ(RMenu.codes, (std::vector<int32_t>{kActionSave, kActionLoad, kActionResetDialog}));
  EXPECT_EQ(U(RMenu.caption[0]), "セーブ");
  EXPECT_EQ(U(RMenu.caption[2]), "戻る");
  // The later rgosub wins over rmenu.
  EXPECT_EQ(rightClickMode, 2);
  EXPECT_STREQ(HookLabels.rgosub, "hook");
  EXPECT_EQ(MenuSelectColors.on, 0x102030);
  EXPECT_EQ(MenuSelectColors.off, 0x405060);
  EXPECT_EQ(MenuSelectColors.noFile, 0x708090);
  // Seven different letters joined in argument order make a swapped pair of sounds visible in one
  // comparison.
  EXPECT_EQ(MenuSounds.entry + MenuSounds.cancel + MenuSounds.mouseover + MenuSounds.click + MenuSounds.warning +
                MenuSounds.yes + MenuSounds.no,
            "ecmkwyn");
  const MenuWindowSettingsT& m = MenuWindowSettings;
  EXPECT_EQ(m.fontWidth, 20);
  EXPECT_EQ(m.fontHeight, 22);
  // The script gives gaps, while the settings keep advances: 20 + 2 = 22 across and 22 + 4 = 26
  // down.
  EXPECT_EQ(m.charAdvance, 22);
  EXPECT_EQ(m.lineAdvance, 26);
  EXPECT_EQ(m.bold, 1);
  EXPECT_EQ(m.colour, 0x010203);

  struct Case {
    const char* line;
    int32_t mode;
  };
  for (const Case& c : {Case{"rlookback", -1}, Case{"roff", -2}, Case{"rmenu \"a\",end", 1}}) {
    SCOPED_TRACE(c.line);
    Define(std::string(c.line) + "\n");
    EXPECT_EQ(rightClickMode, c.mode);
  }
  // Without a '#' the colour is not read and stays.
  Define("menusetwindow 10,10,0,0,0,0,\n");
  EXPECT_EQ(MenuWindowSettings.colour, 0x010203);
  // The line gap is now 0, so the advance equals the font height of 10.
  EXPECT_EQ(MenuWindowSettings.lineAdvance, 10);
}

TEST_F(SystemMenuTest, CustomChoicesAreReadBackAndJumpedTo) {
  // The middle pair has an empty caption and is not stored. Two choices remain, numbered from 0,
  // and あお moves up to number 1.
  Main("csel \"あか\",*a,\"\",*none,\n  \"あお\",*b\n*customsel\n"
       "getcselnum %1\ngetcselstr $2,1\ngetcselstr $3,0\ncselgoto 1\n*a\nmov %4,1\n*none\n*b\nmov %5,2\n");
  EXPECT_EQ(NumVariables[1], 2);
  EXPECT_EQ(Str(2), "あお");
  EXPECT_EQ(Str(3), "あか");
  // cselgoto 1 lands on *b, past the assignment under *a, so %4 keeps its 0 while %5 is set.
  EXPECT_EQ(NumVariables[4], 0);
  EXPECT_EQ(NumVariables[5], 2);
  // The page-start checkpoints are off, as after saveoff.
  EXPECT_EQ(checkpointEnabled, 0);
  EXPECT_STREQ(CselTable.text[0].c_str(), test::Sjis("あか").c_str());

  // A choice button is as wide as its text: 4 bytes of 26-pixel cells.
  Main("csel \"はい\",*x\n*customsel\nbtndef \"\"\ncselbtn 0,7,100,50\n*x\n");
  ASSERT_EQ(ButtonTable.count, 1);
  const ButtonSlot& b = ButtonTable.slots[0];
  EXPECT_EQ(b.kind, ButtonKind::Choice);
  EXPECT_EQ(b.number, 7);
  EXPECT_EQ(b.width, 4 * TextWindowSettings.charAdvance / 2);
  EXPECT_EQ(b.height, TextWindowSettings.lineAdvance);
  EXPECT_EQ(b.srcX, -1);
}

// nextcsel tells whether the command at the return address on top of the call stack is a csel,
// skipping comment lines and blanks. After a goto, or with a for frame on top, there is no such
// address and the answer is 0.
TEST_F(SystemMenuTest, NextcselLooksAtTheReturnAddress) {
  struct Case {
    const char* name;
    std::string script;
    int32_t expected;
  };
  const Case cases[] = {
      {"a csel after a comment line", "gosub *sub\n; say\n  csel \"a\",*e\n", 1},
      {"text after the call", "gosub *sub\nmov %9,1\n", 0},
      {"a word that only begins with csel", "gosub *sub\ncselgoto 0\n", 0},
      {"an empty stack reads nothing", "goto *sub\n", 0},
      {"a for frame on top reads nothing", "for %8=1 to 1\ngoto *sub\n*back\nnext\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 7 shows that an expected 0 was really written by the command.
    NumVariables[0] = 7;
    // *sub finishes with end and not with return, so the gosub's frame can remain; the next case
    // needs an empty stack.
    CallStack.depth = 0;
    Script("*start\n" + c.script + "*e\nend\n*sub\nnextcsel %0\nend\n");
    RunToError();
    EXPECT_EQ(NumVariables[0], c.expected);
  }
}

TEST_F(SystemMenuTest, EveryCommandError) {
  // The flag after each script is true for the commands that belong in the define block. Numbers
  // such as 20 and -1 lie just outside the accepted 0 to 19.
  ExpectErrors({
      {"getcselnum $0\n", false, "構文エラー", "getcselnumの第一引数は数字変数です。"},
      {"getcselstr %0,0\n", false, "構文エラー", "getcselstrの第一引数は文字変数です。"},
      {"getcselstr $0,20\n", false, "エラー", "getcselstrの番号は0から19までです。"},
      {"cselbtn -1,1,0,0\n", false, "エラー", "cselbtnの番号は0から19までです。"},
      {"selectbtnwait $0\n", false, "構文エラー", "textbtnwaitの第一引数は数字変数です。"},
      {"nextcsel $0\n", false, "エラー", "nextcsel命令の第一パラメータは数字変数です。"},
      {"cselgoto 50\n", false, "エラー", "cselgotoの番号に当たる選択肢がありません。"},
      {"csel \"a\",*x\n*x\n", false, "ラベルエラー", nullptr},  // no *customsel
      {"systemcall title\n", false, "エラー", "systemcall命令へのパラメータが間違っています。"},
      {"menuselectcolor #000000,#000000,1\n", true, "エラー", "menuselectcolorのパラメータが違います。"},
      {"rmenu \"a\",save,\"b\",quit\n", true, "エラー", "rmenu命令へのパラメータが間違っています。"},
  });
  // Longer tables than the commands keep.
  std::string csel = "csel ", rmenu = "rmenu ";
  // One entry more than each limit, 21 against 20 and 51 against 50. The comma is left out before
  // the first entry only.
  for (int i = 0; i < 21; ++i) csel += std::string(i ? "," : "") + "\"c\",*x";
  for (int i = 0; i < 51; ++i) rmenu += std::string(i ? "," : "") + "\"r\",end";
  // The joined strings are temporaries that live until this whole call ends, so their c_str()
  // pointers are good only during it.
  ExpectErrors({
      {(csel + "\n*x\n").c_str(), false, "エラー", "csel命令の選択肢が多すぎます。一度に渡せる選択肢は20個までです。"},
      {(rmenu + "\n").c_str(), true, "エラー", "rmenu命令の項目が多すぎます。項目は50個までです。"},
  });
}

TEST_F(SystemMenuTest, RightClicksThatReachNoMenu) {
  struct Case {
    const char* name;
    int32_t mode, enabled, busy, code;
    int lookbacks;
  };
  // A code of -1 stands for a plain right click and the others ask for an action. Each row lists
  // the mode, the enabled flag, the busy flag, the code and how many backlog views are expected.
  const Case cases[] = {
      {"roff", -2, 1, 0, -1, 0},
      {"rmode 0", 1, 0, 0, -1, 0},
      {"a menu already on the screen", -1, 1, 1, 0, 0},
      {"the backlog mode takes every code", -1, 1, 0, kActionSave, 1},
      {"the hook mode ignores codes", 2, 1, 0, kActionSave, 0},
      {"the default mode without a window", 0, 1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log gathers across cases, so without this a backlog view from an earlier row would be
    // counted again.
    scope_.backend.observed.clear();
    rightClickMode = c.mode;
    rightClickEnabled = c.enabled;
    menuMode = c.busy;
    textWindowShown = 0;
    SystemCall(c.code);
    EXPECT_EQ(std::count(scope_.backend.observed.begin(), scope_.backend.observed.end(), "[lookback] view"),
              c.lookbacks);
    // Whatever the path, the call must leave menuMode as it found it, even when it was already 1.
    EXPECT_EQ(menuMode, c.busy);
    EXPECT_EQ(rgosubActive, 0);
    menuMode = 0;
  }
}

// The hook label is called with the stack full: the stack error, no push.
TEST_F(SystemMenuTest, TheHookLabelOnAFullStackIsTheStackError) {
  Script("*start\n*hook\nreturn\n");
  SetLabelField(HookLabels.rgosub, "hook");
  rightClickMode = 2;
  // Setting the depth alone is enough to make the stack count as full; no frames are filled in.
  CallStack.depth = 1000;
  const test::RecordedBox box = test::ExpectFatal(scope_, [] { SystemCall(-1); });
  EXPECT_EQ(box.title, "スタックエラー");
  EXPECT_EQ(test::Message(box), "rgosub処理のせいでスタックが溢れました。");
  EXPECT_EQ(CallStack.depth, 1000);
  // The depth was forced by hand, so it goes back to 0 before other tests use the stack.
  CallStack.depth = 0;
}

TEST(SaveMenuLines, NamesNumbersAndDates) {
  struct Case {
    int32_t slots, index;
    bool dated;
    const char* line;
    const char* name;
  };
  // The printed number is the index plus one in full-width digits. With 10 slots or more it takes
  // two places, so index 0 reads １ for 9 slots but gets a leading wide space for 12.
  const Case cases[] = {
      {9, 0, false, "しおり１　－－－－－－－－－－－－", "しおり１"},
      {9, 8, true, "しおり９　　３月　５日　９時０７分", "しおり９"},
      {12, 0, true, "しおり　１　　３月　５日　９時０７分", "しおり　１"},
      {12, 11, false, "しおり１２　－－－－－－－－－－－－", "しおり１２"},
      {20, 19, false, "しおり２０　－－－－－－－－－－－－", "しおり２０"},
  };
  SaveRunDefaults();
  std::tm t{};
  // tm_mon counts from 0, so 2 prints as March. Month, day and hour are padded with a wide space,
  // but minutes with a zero: 7 becomes ０７.
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    saveSlotCount = c.slots;
    EXPECT_EQ(platform::SjisToUtf8(SlotLineText(c.index, c.dated ? &t : nullptr)), c.line);
    EXPECT_EQ(platform::SjisToUtf8(SlotShortName(c.index)), c.name);
  }
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  EXPECT_EQ(platform::SjisToUtf8(SlotDateText(t)), "１２月３１日２３時５９分");
  SaveRunDefaults();
}

TEST(SaveMenuLines, TheDateIsTheFilesModificationTime) {
  test::TempDir dir;
  // The save file is looked up by its bare name, so the current directory must be the temporary
  // one.
  test::CurrentDirScope cwd(dir.path());
  const char* const oldTz = std::getenv("TZ");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string keptTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  // Makes the time functions take up the new zone; otherwise the expected hour would depend on the
  // machine.
  tzset();
  dir.Write("save2.dat", "x");
  // 2026-03-05 09:07:30 UTC.
  const utimbuf times{1772701650, 1772701650};
  ASSERT_EQ(utime((dir / "save2.dat").c_str(), &times), 0);
  std::tm t{};
  ASSERT_TRUE(SaveSlotTime(2, t));
  EXPECT_EQ(platform::SjisToUtf8(SlotDateText(t)), "　３月　５日　９時０７分");
  EXPECT_FALSE(SaveSlotTime(3, t));
  // An unset TZ and an empty one mean different things, so the old pointer, tested only for null,
  // decides which to restore.
  if (oldTz) setenv("TZ", keptTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace velm
