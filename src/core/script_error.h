// The one fatal error: a box naming the error, the file and line of the
// cursor and the last script lines, then the orderly end of the program.
#pragma once
#include <string>

namespace velm {

// Title first. Never returns.
[[noreturn]] void ScriptError(const char* title, const char* text);

// Set once a fatal error was shown: the process then ends with status 1.
extern int fatalErrorRaised;

// The box text for an error at `scriptCursor`: the text, the file and line,
// the context lines.
std::string FormatScriptErrorText(const char* text);

}  // namespace velm
