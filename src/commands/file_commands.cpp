// Files and the system outside the game's media: whole files made, removed,
// tested and read, the one CSV file, registry and ini values, the tag of the
// current text line, and the date and time of day. What the script writes
// or deletes stays inside the game folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "archive/archive.h"
#include "commands/commands.h"
#include "commands/csv_file.h"
#include "commands/families.h"
#include "commands/profile_file.h"
#include "core/expr.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/sjis.h"

namespace velm {
namespace {

// `$` or `%` and a variable number given as an integer expression.
int32_t ExprTarget(char marker, const char* utf8Title, const char* utf8Message) {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != uint8_t(marker)) ScriptError(SJ(utf8Title), SJ(utf8Message));
  ++scriptCursor;
  return EvalIntExpr();
}

// The path a name may be written at: inside the game folder, a regular
// file or none yet (never a folder, a device or a pipe); empty otherwise.
std::string WritablePath(const std::string& name) {
  const std::string path = platform::GameOutputPath(name);
  struct stat st {};
  if (path.empty() || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return {};
  return path;
}

// The file from disk, else out of the archives; the extracted copy goes as
// soon as it is read.
bool ReadDiskOrArchive(const std::string& name, std::string& bytes) {
  if (platform::FileExists(name)) return platform::ReadFileBinary(name, bytes);
  std::string copy = name;
  if (!ExtractArchivedFile(copy)) return false;
  const bool read = platform::ReadFileBinary(copy, bytes);
  RemoveExtractedFile(copy);
  return read;
}

// ---- whole files ------------------------------------------------------------------

void FileCreate() {
  const std::string path = WritablePath(ReadStringArgument());
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "wbe")) std::fclose(f);
}

// Regular files only: a folder, or a link, is never removed.
void FileRemove() {
  const std::string path = platform::GameOutputPath(ReadStringArgument());
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::unlink(path.c_str());
}

void FileExist() {
  const int32_t number = ReadVariableTarget('%', "エラー", "fileexistの第一引数は数字変数です。");
  ExpectComma();
  const std::string name = ReadStringArgument();
  ArcEntryInfo entry;
  const bool found = platform::FileExists(name) || (archivesEnabled && FindArchiveEntry(name, entry) >= 0);
  WriteNumVariable(number, found ? 1 : 0);
}

void ReadFile() {
  const int32_t number = ReadVariableTarget('$', "構文エラー", "readfileの第一引数は文字変数です。");
  ExpectComma();
  std::string bytes;
  if (ReadDiskOrArchive(ReadStringArgument(), bytes)) WriteStrVariable(number, bytes);
}

// The empty text when the file or the value is missing.
std::string ProfileValueOf(const std::string& file, const std::string& section, const std::string& key) {
  std::string text, value;
  if (platform::ReadFileBinary(file, text)) FindProfileValue(text, section, key, value);
  return value;
}

void GetReg() {
  const int32_t number = ExprTarget('$', "構文エラー", "getregの第一引数は文字変数です。");
  ExpectComma();
  const std::string key = ReadStringArgument();
  ExpectComma();
  WriteStrVariable(number, ProfileValueOf(kRegistryFile, key, ReadStringArgument()));
}

// A name without a folder is looked for in the game folder, where the
// Windows reader would look in the Windows folder.
void GetIni() {
  const int32_t number = ExprTarget('$', "構文エラー", "getiniの第一引数は文字変数です。");
  ExpectComma();
  const std::string file = ReadStringArgument();
  ExpectComma();
  const std::string section = ReadStringArgument();
  ExpectComma();
  WriteStrVariable(number, ProfileValueOf(file, section, ReadStringArgument()));
}

// ---- CSV ----------------------------------------------------------------------------

[[noreturn]] void CsvCannotOpen() { ScriptError(SJ("エラー"), SJ("csvファイルが開けません。")); }

void RequireCsvFile() {
  if (!CsvFile.IsOpen()) ScriptError(SJ("エラー"), SJ("csvファイルを開いていません。"));
}

// Any other mode is refused as a file that cannot be opened: guessing a
// direction could empty a file the script meant to read.
void CsvOpen() {
  if (CsvFile.IsOpen()) ScriptError(SJ("エラー"), SJ("CSVファイルを二つ同時に開こうとしました。"));
  const std::string name = ReadStringArgument();
  ExpectComma();
  const std::string mode = ReadStringArgument();
  if (mode != "r" && mode != "rc" && mode != "w" && mode != "wc") CsvCannotOpen();
  const bool reading = mode[0] == 'r', scrambled = mode.size() == 2;
  if (reading) {
    CsvReader in;
    if (!ReadDiskOrArchive(name, in.bytes)) CsvCannotOpen();
    in.key = scrambled ? kCsvScrambleKey : 0;
    CsvFile.in = std::move(in);
  } else {
    const std::string path = WritablePath(name);
    std::FILE* out = path.empty() ? nullptr : std::fopen(path.c_str(), "wbe");
    if (!out) CsvCannotOpen();
    CsvFile.out = out;
    CsvFile.lineStart = 1;
  }
  CsvFile.path = name;
  CsvFile.reading = reading ? 1 : 0;
  CsvFile.scrambled = scrambled ? 1 : 0;
}

void CsvClose() { CloseCsvFile(); }

// `$v` or `%v`: true for a string target; anything else is the command's
// own fatal error.
bool ReadEitherTarget(const char* utf8Message, int32_t& number) {
  SkipBlanks();
  const uint8_t marker = ScriptByte(scriptCursor);
  if (marker != '$' && marker != '%') ScriptError(SJ("エラー"), SJ(utf8Message));
  ++scriptCursor;
  number = ReadIntTerm();
  return marker == '$';
}

void CsvRead() {
  RequireCsvFile();
  do {
    int32_t number = 0;
    if (ReadEitherTarget("csvreadの指定が間違っています。", number)) {
      WriteStrVariable(number, CsvFile.in.StringField());
    } else {
      WriteNumVariable(number, CsvFile.in.NumberField());
    }
  } while (OptionalComma());
  ClampVariables();
  retValue = 0;
}

// Without an open file the end is never met.
void CsvEof() {
  const int32_t number = ReadVariableTarget('%', "構文エラー", "csveofの第一引数は数字変数です。");
  WriteNumVariable(number, CsvFile.IsOpen() && CsvFile.in.eof ? 1 : 0);
  ClampVariables();
}

bool IsWordStart(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// One value: a string or an integer expression, a word only as an alias.
std::string CsvValue() {
  SkipBlanks();
  const uint8_t c = ScriptByte(scriptCursor);
  bool text = c == '"' || c == '$';
  bool number = c == '%' || c == '+' || c == '-' || (c >= '0' && c <= '9');
  if (!text && !number && IsWordStart(c)) {
    const int32_t start = scriptCursor;
    std::string word;
    ReadToken(word);
    scriptCursor = start;
    text = FindStrAlias(word) >= 0;
    number = !text && FindNumAlias(word) >= 0;
  }
  if (text) return ReadStringArgument();
  if (number) return std::to_string(EvalIntExpr());
  ScriptError(SJ("エラー"), SJ("csvwriteの指定が間違っています。"));
}

// A scrambled value is written whole, however long: nothing is cut.
void CsvWrite() {
  RequireCsvFile();
  if (!CsvFile.lineStart) CsvFile.Write("\r\n");
  CsvFile.Write(CsvValue());
  while (OptionalComma()) {
    CsvFile.Write(",");
    CsvFile.Write(CsvValue());
  }
  CsvFile.lineStart = 0;
}

// ---- the text line's tag ------------------------------------------------------------

// One part of the tag from `at`: leading blanks dropped, up to '/', ']' or
// the end of the script; `at` is left on the byte that ended it.
std::string TagText(int32_t& at) {
  while (ScriptByte(at) == ' ' || ScriptByte(at) == '\t') ++at;
  std::string text;
  while (at < scriptLength) {
    const uint8_t c = ScriptByte(at);
    if (c == '/' || c == ']' || c == '\0') break;
    if (platform::IsSjisLead(c) && at + 1 < scriptLength) {
      text.append(scriptBuffer.c_str() + at, 2);
      at += 2;
      continue;
    }
    text.push_back(char(c));
    ++at;
  }
  return text;
}

// The script's own term reader, at the tag rather than at the command.
int32_t TagNumber(int32_t& at) {
  const int32_t command = scriptCursor;
  scriptCursor = at;
  const int32_t value = ReadIntTerm();
  at = scriptCursor;
  scriptCursor = command;
  return value;
}

// Inside the pretextgosub routine: the call stack's top entry is where the
// text line starts. An empty stack holds no line, so nothing is read and
// the stack is left alone.
void GetTag() {
  const bool haveLine = CallStack.depth > 0 && CallStack.depth <= CallStackT::kCapacity;
  int32_t at = haveLine ? CallStack.entries[CallStack.depth - 1] : -1;
  bool parts = at >= 0 && at < scriptLength && ScriptByte(at) == '[';
  if (parts) ++at;
  for (;;) {
    int32_t number = 0;
    if (ReadEitherTarget("gettag指定が間違っています。", number)) {
      WriteStrVariable(number, parts ? TagText(at) : std::string());
    } else {
      WriteNumVariable(number, parts ? TagNumber(at) : 0);
    }
    if (!OptionalComma()) break;
    if (!parts) continue;
    while (ScriptByte(at) == ' ' || ScriptByte(at) == '\t') ++at;
    if (ScriptByte(at) == ']' || at >= scriptLength) {
      parts = false;
      continue;
    }
    ++at;
    while (ScriptByte(at) == ' ' || ScriptByte(at) == '\t') ++at;
  }
  if (!haveLine || at < 0) return;
  while (at < scriptLength && ScriptByte(at) == ']') ++at;
  if (at <= scriptLength) CallStack.entries[CallStack.depth - 1] = at;
}

// ---- date and time ------------------------------------------------------------------

// `%a, %b, %c`, each variable number an integer expression, set to the
// three parts without clamping.
void StoreClockParts(const char* const (&utf8Messages)[3], const int32_t (&parts)[3]) {
  int32_t numbers[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ExpectComma();
    numbers[i] = ExprTarget('%', "構文エラー", utf8Messages[i]);
  }
  for (int i = 0; i < 3; ++i) WriteNumVariable(numbers[i], parts[i]);
}

void Date() {
  const platform::LocalDateTime now = platform::LocalNow();
  StoreClockParts({"dateの第一引数は数字変数です。", "dateの第ニ引数は数字変数です。", "dateの第三引数は数字変数です。"},
                  {now.year % 100, now.month, now.day});
}

void Time() {
  const platform::LocalDateTime now = platform::LocalNow();
  StoreClockParts({"timeの第一引数は数字変数です。", "timeの第ニ引数は数字変数です。", "timeの第三引数は数字変数です。"},
                  {now.hour, now.minute, now.second});
}

constexpr CommandDef kCommands[] = {
    {"filecreate", CommandGroup::A, FileCreate},
    {"fileremove", CommandGroup::A, FileRemove},
    {"fileexist", CommandGroup::R, FileExist},
    {"readfile", CommandGroup::A, ReadFile},
    {"getreg", CommandGroup::A, GetReg},
    {"getini", CommandGroup::A, GetIni},
    {"csvopen", CommandGroup::A, CsvOpen},
    {"csvclose", CommandGroup::A, CsvClose},
    {"csvread", CommandGroup::A, CsvRead},
    {"csveof", CommandGroup::A, CsvEof},
    {"csvwrite", CommandGroup::A, CsvWrite},
    {"gettag", CommandGroup::A, GetTag},
    {"date", CommandGroup::A, Date},
    {"time", CommandGroup::A, Time},
};

}  // namespace

extern const CommandFamily kFileCommands{"file", kCommands};

}  // namespace velm
