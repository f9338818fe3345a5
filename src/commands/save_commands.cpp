// Saving and loading from the script: the slots, their names and times, the
// page-start checkpoint switch, the hook after a load, the save on a fatal
// error, screenshots, the save folder and menus, the read history and the
// files of logs and global variables.
#include <algorithm>
#include <ctime>
#include <string>

#include "commands/families.h"
#include "core/expr.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/files.h"
#include "save/log_list.h"
#include "save/persist.h"
#include "save/save.h"
#include "save/save_menu.h"
#include "save/screenshot.h"

namespace velm {
namespace {

// `getsavestr` keeps what a string variable holds.
constexpr size_t kSaveNameLimit = 2047;

int32_t NumberTarget(const char* utf8Title, const char* utf8Message) {
  return ReadVariableTarget('%', utf8Title, utf8Message);
}

// ---- main script ---------------------------------------------------------------

void SaveGameCommand() { SaveGame(EvalIntExpr()); }

// Slot and name are both read before anything is saved, so an error in either argument comes
// before the save.
void SaveGame2Command() {
  const int32_t slot = EvalIntExpr();
  ExpectComma();
  std::string name;
  ReadStringExpr(name);
  SaveGameWithName(slot, name);
}

// The flag is raised after LoadGame returns, without looking at any result. The `spwait` loop in
// the sprite commands is one place that watches it and ends early.
void LoadGameCommand() {
  LoadGame(EvalIntExpr());
  gameLoaded = 1;
}

// Tells only whether the slot's file is there, as 1 or 0; its content is not opened. `getsavestr`
// is the command that reads into the file.
void SaveFileExist() {
  const int32_t v = NumberTarget("エラー", "savefileexistの第一引数は数字変数です。");
  ExpectComma();
  const int32_t slot = EvalIntExpr();
  WriteNumVariable(v, platform::FileExists(SaveFileName(slot, "dat")) ? 1 : 0);
}

void SaveOn() { checkpointEnabled = 1; }
void SaveOff() { checkpointEnabled = 0; }

// The width is kept in a local before the comma, so that the two expressions are read in script
// order.
void GetScreenshot() {
  const int32_t width = EvalIntExpr();
  ExpectComma();
  TakeScreenshot(width, EvalIntExpr());
}

std::string ReadFileName() {
  std::string name;
  ReadStringExpr(name);
  return name;
}

// Writes the picture and then lets it go. `savescreenshot2` keeps it, so one `getscreenshot` can
// be written to several files until `deletescreenshot` frees it.
void SaveScreenshot() {
  WriteScreenshot(ReadFileName());
  FreeScreenshot();
}

void SaveScreenshot2() { WriteScreenshot(ReadFileName()); }
void DeleteScreenshot() { FreeScreenshot(); }

// ---- anywhere --------------------------------------------------------------------

// The name sits between the last two double quotes before the final '*'.
void GetSaveStr() {
  // 0 means a name was found, 1 that there was none. It tells an empty stored name from a failure,
  // since both leave the variable empty.
  retValue = 0;
  const int32_t v = ReadVariableTarget('$', "構文エラー", "getsavestrの第一引数は文字列変数です。");
  ExpectComma();
  const int32_t slot = EvalIntExpr();
  std::string bytes;
  // The test for an empty file must come before back(), which needs at least one byte.
  if (!ReadSaveFile(slot, bytes) || bytes.empty() || bytes.back() != '*') {
    WriteStrVariable(v, {});
    retValue = 1;
    return;
  }
  // For the bytes "abc"* with their quotes, the size is 6 and closing is 4, the last quote. The
  // search backwards starts at 3 and stops at the opening quote, 0; from is then 1 and to is 4,
  // which leaves abc. The indices are signed because a file of one byte gives closing -1 and open
  // -2, which skips the loop and ends in the failure branch below.
  const int64_t closing = int64_t(bytes.size()) - 2;
  int64_t open = closing - 1;
  while (open >= 0 && bytes[size_t(open)] != '"') --open;
  if (open < 0) {
    WriteStrVariable(v, {});
    retValue = 1;
    return;
  }
  const size_t from = size_t(open) + 1;
  const size_t to = bytes.find('"', from);
  const std::string_view name(bytes.data() + from, (to == std::string::npos ? bytes.size() : to) - from);
  // The cut falls on a character boundary, so a two-byte character at the limit is left out whole.
  WriteStrVariable(v, name.substr(0, SjisPrefixWithin(name.data(), name.size(), kSaveNameLimit)));
}

// The variable limits are not applied to either form.
void SaveTimeCommon(bool withYear) {
  const int32_t slot = EvalIntExpr();
  static const char* const kTime[] = {"savedateの第二引数は数字変数です。", "savedateの第三引数は数字変数です。",
                                      "savedateの第四引数は数字変数です。", "savedateの第五引数は数字変数です。"};
  static const char* const kTime2[] = {"savedate2の第二引数は数字変数です。", "savedate2の第三引数は数字変数です。",
                                       "savedate2の第四引数は数字変数です。", "savedate2の第五引数は数字変数です。",
                                       "savedate2の第六引数は数字変数です。"};
  const int count = withYear ? 5 : 4;
  // All targets are read before the slot's time is looked up, so the script cursor stands behind
  // the whole command even when the slot has no time.
  int32_t target[5] = {};
  for (int i = 0; i < count; ++i) {
    ExpectComma();
    target[i] = NumberTarget("構文エラー", withYear ? kTime2[i] : kTime[i]);
  }
  // With the year in target[0], the month moves to target[1]. Shifting the pointer lets both forms
  // share the indices 0 to 3 below.
  const int32_t* fields = withYear ? target + 1 : target;  // month, day, hour, minute
  std::tm tm{};
  if (!SaveSlotTime(slot, tm)) {
    // Only the month is set to 0, a value no real month has, so a script can test it. The other
    // variables, the year included, keep what they held.
    WriteNumVariable(fields[0], 0);
    return;
  }
  // std::tm counts years from 1900, so 2024 is stored as 124. Its months start at 0, hence the 1
  // added on the next line.
  if (withYear) WriteNumVariable(target[0], tm.tm_year);
  WriteNumVariable(fields[0], tm.tm_mon + 1);
  WriteNumVariable(fields[1], tm.tm_mday);
  WriteNumVariable(fields[2], tm.tm_hour);
  WriteNumVariable(fields[3], tm.tm_min);
}

void SaveTime() { SaveTimeCommon(false); }
void SaveTime2() { SaveTimeCommon(true); }

// Any non-zero value, negative ones too, is stored as 1.
void KidokuMode() { readSkipMode = EvalIntExpr() != 0 ? 1 : 0; }

// ---- define block ----------------------------------------------------------------

void ErrorSave() { errorSaveOn = 1; }

void LoadGosub() {
  // The label is in place before the hook is switched on, so the flag never stands without one.
  SetLabelField(HookLabels.loadgosub, ReadLabelArgument());
  HookFlags.loadgosubOn = 1;
}

// The save and load menus decide how many slots they can list.
// The menus have room for 20 lines.
void SaveNumber() { saveSlotCount = std::clamp(EvalIntExpr(), 1, kMaxSaveSlots); }

void SaveDir() { SetSaveFolder(ReadFileName()); }

void KidokuSkip() { LoadReadHistory(scriptLength); }

// Each name is kept to its field of 255 bytes, cut on a character boundary.
void SaveName() {
  // The order here is the order of the arguments: save title, load title, slot name. Each field is
  // replaced as soon as its text is read, so an error in a later argument leaves the earlier ones
  // changed.
  std::string* const fields[] = {&SaveMenuNames.saveTitle, &SaveMenuNames.loadTitle, &SaveMenuNames.slotName};
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) ExpectComma();
    std::string text;
    ReadStringExpr(text);
    text.resize(SjisPrefixWithin(text.data(), text.size(), kSaveMenuNameLimit));
    *fields[i] = std::move(text);
  }
}

// These switches are only turned on here; unlike `saveon` and `saveoff`, they have no command in
// the table below that turns them off.
void FileLog() { LogFlags.fileLog = 1; }
void LabelLog() { LogFlags.labelLog = 1; }
void GlobalOn() { globalVarsEnabled = 1; }

// The groups follow the headings above: R for the main script, A for anywhere, D for the define
// block. A command moved between sections needs its group changed here too.
constexpr CommandDef kCommands[] = {
    {"getsavestr", CommandGroup::A, GetSaveStr},
    {"kidokumode", CommandGroup::A, KidokuMode},
    {"savetime", CommandGroup::A, SaveTime},
    {"savetime2", CommandGroup::A, SaveTime2},
    {"errorsave", CommandGroup::D, ErrorSave},
    {"filelog", CommandGroup::D, FileLog},
    {"globalon", CommandGroup::D, GlobalOn},
    {"kidokuskip", CommandGroup::D, KidokuSkip},
    {"labellog", CommandGroup::D, LabelLog},
    {"loadgosub", CommandGroup::D, LoadGosub},
    {"savedir", CommandGroup::D, SaveDir},
    {"savename", CommandGroup::D, SaveName},
    {"savenumber", CommandGroup::D, SaveNumber},
    {"deletescreenshot", CommandGroup::R, DeleteScreenshot},
    {"getscreenshot", CommandGroup::R, GetScreenshot},
    {"loadgame", CommandGroup::R, LoadGameCommand},
    {"savefileexist", CommandGroup::R, SaveFileExist},
    {"savegame", CommandGroup::R, SaveGameCommand},
    {"savegame2", CommandGroup::R, SaveGame2Command},
    {"saveoff", CommandGroup::R, SaveOff},
    {"saveon", CommandGroup::R, SaveOn},
    {"savescreenshot", CommandGroup::R, SaveScreenshot},
    {"savescreenshot2", CommandGroup::R, SaveScreenshot2},
};

}  // namespace

// A const object at namespace scope is local to its file by default; `extern` makes this one
// reachable from others. The table itself stays local, which is why each family can call its own
// kCommands.
extern const CommandFamily kSaveCommands{"save", kCommands};

}  // namespace velm
