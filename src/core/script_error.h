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

// The fatal error for an exception that reached the top of the run loop or
// of main: out of memory, or a library's own failure (`what` may be null).
// Shown and ended as ScriptError does; should the report itself fail, a line
// on standard error and status 1.
[[noreturn]] void FatalOutOfMemory();
[[noreturn]] void FatalException(const char* what);
// Memory set aside at start-up for the out-of-memory box.
void KeepMemoryReserve();

}  // namespace velm
