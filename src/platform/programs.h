// Other programs and the clock on the wall: the local date and time,
// programs the script starts and documents it opens. Nothing here goes
// through a shell: a program gets an argument vector.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::platform {

struct LocalDateTime {
  int32_t year = 0;    // e.g. 2007
  int32_t month = 0;   // 1..12
  int32_t day = 0;     // 1..31
  int32_t hour = 0;    // 0..23
  int32_t minute = 0;  // 0..59
  int32_t second = 0;  // 0..60
};
// The local time of the machine; the headless backend's virtual wall clock
// (a fixed start moved by the virtual clock) instead, so runs are exact.
LocalDateTime LocalNow();

// A command line split the way Windows programs split theirs: blanks and
// tabs separate arguments; "..." groups; 2n backslashes before a quote give
// n backslashes and the quote opens or closes a group, 2n+1 give n and a
// plain quote; "" inside a group is a plain quote; other backslashes stay.
// The program name itself ends at the first blank outside quotes, its
// backslashes untouched.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts argv[0] with the arguments: looked up in the game folder first
// (its name as the game writes it, then without ".exe"), else on PATH.
// Returns the process id, -1 when it could not start.
int32_t StartProgram(const std::vector<std::string>& argv);
// True once the program has ended (it is then reaped), waiting for that up
// to `ms`; the engine's clock moves on by the time waited.
bool WaitForProgram(int32_t pid, uint32_t ms);

// Asks the desktop to open a file of the game folder or an address
// (http, https, ftp, mailto) with its associated program, through
// `xdg-open`. Refuses programs (files with an execute bit, Windows
// executables, .desktop launchers) and names that are neither; false then.
bool OpenDocument(std::string_view target);

}  // namespace velm::platform
