/*
 * Decides what a script word means and carries it out. ResolveCommand picks between user command,
 * built-in and voice shortcut without running anything; ExecResolvedCommandAnyKind acts on that
 * choice, and ExecCommand does both in one go. A kept resolution holds only for the same mode and
 * an unchanged userCommandGeneration. Handlers take no parameters: they pull their arguments from
 * the script through the readers at the end, which share and advance scriptCursor.
 */
#include "commands/executor.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "commands/commands.h"
#include "core/debug_window.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/strbuf.h"
#include "sound/sound.h"

namespace velm {

int32_t commandDefineMode = 0;
uint32_t userCommandGeneration = 0;
int32_t retValue = 0;
char retString[256] = {};

namespace {

// Lookups never copy the word; the names point into the static tables.
using CommandMap = std::unordered_map<std::string_view, CommandDef, StringViewHash, std::equal_to<>>;

CommandMap BuildCommandMap() {
  CommandMap map;
  for (const CommandFamily* family : BuiltCommandFamilies()) {
    // emplace leaves an existing entry alone, so a word registered twice keeps the definition of
    // the family listed first.
    for (const CommandDef& def : family->commands) map.emplace(def.word, def);
  }
  return map;
}

const CommandMap& Commands() {
  // Built on the first lookup, then kept: FindCommand hands out pointers into this map, so no
  // entry may be erased later.
  static const CommandMap map = BuildCommandMap();
  return map;
}

struct UserCommands {
  std::unordered_set<std::string, StringViewHash, std::equal_to<>> names;
};
UserCommands userCommands;

[[noreturn]] void UnknownCommand(std::string_view word) {
  // The view need not end in a zero byte, which %s relies on, hence the temporary string.
  std::snprintf(messageBuffer, kMessageBufferSize, SJ("不正な命令\"%s\"です。"), std::string(word).c_str());
  ScriptError(SJ("構文エラー"), messageBuffer);
}

void Run(const CommandDef& def, int defineMode) {
  commandDefineMode = defineMode;
  def.run();
}

bool StartsWith(std::string_view word, std::string_view prefix) { return word.substr(0, prefix.size()) == prefix; }

bool IsVoiceShortcut(std::string_view word) {
  return StartsWith(word, "v") || StartsWith(word, "dv") || StartsWith(word, "mv");
}

void RunVoiceShortcut(std::string_view word) {
  std::string file = "voice\\";
  // "v12" plays voice\12.wav, "dv12" the same file through PlaySoundFile, and "mv12" plays
  // voice\12.mp3 on the music slot.
  if (StartsWith(word, "v")) {
    file.append(word.substr(1)).append(".wav");
    voiceShortcutPlaying = 1;
    PlayWaveMci(file.c_str(), 0);
  } else if (StartsWith(word, "dv")) {
    file.append(word.substr(2)).append(".wav");
    PlaySoundFile(0, file.c_str(), 0);
  } else {
    file.append(word.substr(2)).append(".mp3");
    bgmSlotIsVoice = 1;
    PlayVoiceOnMusicSlot(file.c_str());
  }
}

}  // namespace

const CommandDef* FindCommand(std::string_view word) {
  const CommandMap& map = Commands();
  auto it = map.find(word);
  return it == map.end() ? nullptr : &it->second;
}

ResolvedCommand ResolveCommand(std::string_view word, int defineMode) {
  ResolvedCommand r;
  // A leading "_" reaches the built-in command past a user command.
  const bool builtinOnly = !word.empty() && word[0] == '_';
  if (builtinOnly) word.remove_prefix(1);
  r.word.assign(word);
  if (!builtinOnly && IsUserCommand(word)) {
    r.kind = ResolvedCommand::Kind::User;
    return r;
  }
  if (const CommandDef* def = FindCommand(word)) {
    const CommandGroup wanted = defineMode ? CommandGroup::D : CommandGroup::R;
    // A word of the wrong group is not an error yet: with defineMode 0 a D word falls through and
    // ends as Unknown, or as Voice if its prefix fits.
    if (def->group == CommandGroup::A || def->group == wanted) {
      r.kind = ResolvedCommand::Kind::Builtin;
      r.def = def;
      return r;
    }
  }
  // Only the prefix counts, so in the main script an otherwise unknown word starting with "v"
  // becomes a file name instead of a syntax error.
  if (!defineMode && IsVoiceShortcut(word)) r.kind = ResolvedCommand::Kind::Voice;
  return r;
}

void ExecResolvedCommandAnyKind(const ResolvedCommand& command, std::string_view word, int defineMode) {
  // A waiting reset takes the place of the command, which is dropped.
  if (resetPending) {
    ResetEngine();
    return;
  }
  if (DebugWindowOpen()) TraceCommand(word);
  switch (command.kind) {
    case ResolvedCommand::Kind::User:
      // Depth 999 still passes, so the push below makes at most 1000 entries.
      if (CallStack.depth > 999) ScriptError(SJ("スタックエラー"), SJ("defsub文のせいでスタックが溢れました。"));
      // Saved before the jump, while the cursor still stands where the command's arguments begin.
      // The command's name doubles as the label jumped to.
      PushCallStack(scriptCursor);
      JumpToLabel(command.word);
      return;
    case ResolvedCommand::Kind::Builtin:
      Run(*command.def, defineMode);
      return;
    case ResolvedCommand::Kind::Voice:
      RunVoiceShortcut(command.word);
      return;
    case ResolvedCommand::Kind::Unknown:
      UnknownCommand(command.word);
  }
}

void ExecCommand(std::string_view word, int defineMode) {
  ExecResolvedCommand(ResolveCommand(word, defineMode), word, defineMode);
}

void AddUserCommand(std::string_view name) {
  userCommands.names.emplace(name);
  // Moves even for a name already present; that costs kept resolutions one needless renewal.
  ++userCommandGeneration;
}

bool IsUserCommand(std::string_view name) {
  return !userCommands.names.empty() && userCommands.names.find(name) != userCommands.names.end();
}

void ClearUserCommands() {
  userCommands.names.clear();
  ++userCommandGeneration;
}

// Blanks, a sign and digits as the standard conversion reads them; the
// digits wrap modulo 2^32, however many there are, as literals do.
int32_t DecimalPrefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t value = 0;
  // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1. Reading stops at the
  // first other character, so "12ab" gives 12 and a text without digits 0.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10u + uint32_t(s[i] - '0');
  return int32_t(negative ? 0u - value : value);
}

int32_t ReadVariableTarget(char marker, const char* utf8Title, const char* utf8Message) {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != static_cast<unsigned char>(marker)) ScriptError(SJ(utf8Title), SJ(utf8Message));
  ++scriptCursor;
  return ReadIntTerm();
}

std::string ReadStringArgument() {
  std::string text;
  ReadStringExpr(text);
  return text;
}

std::string ReadLabelArgument() {
  std::string name;
  ReadLabel(name);
  return name;
}

bool OptionalComma() {
  SkipBlanks();
  // Without a comma only the blanks are passed, so argument loops can end on this result.
  if (ScriptByte(scriptCursor) != ',') return false;
  ExpectComma();
  return true;
}

}  // namespace velm
