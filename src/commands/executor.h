// The command executor: the command table, user commands, voice shortcuts
// and the argument readers that every command family shares.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/debug_window.h"
#include "core/run_loop.h"

namespace velm {

// A: the define block and the main script; D: the define block only; R: the
// main script only.
enum class CommandGroup : uint8_t { A, D, R };

using CommandHandler = void (*)();

struct CommandDef {
  std::string_view word;
  CommandGroup group;
  CommandHandler run;
};

// One file of commands and the words it registers.
struct CommandFamily {
  std::string_view name;
  std::span<const CommandDef> commands;
};

// Every family that is built (commands/families.cpp).
std::span<const CommandFamily* const> BuiltCommandFamilies();

// The complete language: every command word with its group and the family
// that owns it (commands/command_words.cpp).
struct CommandWord {
  std::string_view word;
  CommandGroup group;
  std::string_view family;
};
std::span<const CommandWord> AllCommandWords();

// What the executor runs for a word; null when the word is no command.
const CommandDef* FindCommand(std::string_view word);

// What a word means in one mode. It stays the same for the whole main
// script of a run: the user commands are declared in the define block.
struct ResolvedCommand {
  enum class Kind : uint8_t { User, Builtin, Voice, Unknown };
  Kind kind = Kind::Unknown;
  const CommandDef* def = nullptr;  // Builtin
  std::string word;                 // without a leading "_"
};
ResolvedCommand ResolveCommand(std::string_view word, int defineMode);

// Runs one command; the cursor is behind the word and its blanks.
void ExecCommand(std::string_view word, int defineMode);
// Changes whenever the user commands change, so a resolution can be kept.
extern uint32_t userCommandGeneration;
// The define-mode flag of the command that is running.
extern int32_t commandDefineMode;
// The same with the word resolved beforehand; `word` is the word as read.
// A built-in runs here without a call when no reset waits and nothing
// traces: nearly every statement of a loop.
void ExecResolvedCommandAnyKind(const ResolvedCommand& command, std::string_view word, int defineMode);
inline void ExecResolvedCommand(const ResolvedCommand& command, std::string_view word, int defineMode) {
  if (command.kind == ResolvedCommand::Kind::Builtin && !resetPending && !DebugWindowOpen()) {
    commandDefineMode = defineMode;
    command.def->run();
    return;
  }
  ExecResolvedCommandAnyKind(command, word, defineMode);
}

// `defsub` names, lower-cased; the first declared wins.
void AddUserCommand(std::string_view name);
bool IsUserCommand(std::string_view name);

// The value and text that `getret` copies.
extern int32_t retValue;
extern char retString[256];

// ---- argument readers ------------------------------------------------------
// Blanks, then `marker` ("%" or "$") and a variable number; without the
// marker the command's own fatal error. The texts are UTF-8 and converted
// only when the error is shown: most statements read a target.
int32_t ReadVariableTarget(char marker, const char* utf8Title, const char* utf8Message);
// A string expression.
std::string ReadStringArgument();
// A label argument, lower-cased when written as "*name".
std::string ReadLabelArgument();
// After blanks, a comma: passes it and the blanks behind it.
bool OptionalComma();
// Blanks, a sign and digits as the standard conversion reads them; the
// digits wrap modulo 2^32, however many there are, as literals do.
int32_t DecimalPrefix(std::string_view s);

}  // namespace velm
