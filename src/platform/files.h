// Files as the game sees them: names relative to the game folder (the
// current directory), written with `\` or `/`, found whatever the case of
// their letters.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velm::platform {

// The path of an existing file or folder whose name matches `name` with
// `\` read as `/` (not inside a two-byte character) and ASCII letters in any
// case; empty when none exists.
// An exact match wins over a case-insensitive one.
std::string FindPath(std::string_view name);
// `\` read as `/`, except where it is the second byte of a two-byte
// Shift-JIS character (表, ソ …).
std::string ForwardSlashes(std::string_view name);
bool FileExists(std::string_view name);
// Whole file; false when it cannot be opened.
bool ReadFileBinary(std::string_view name, std::string& out);
// At most `maxBytes` of the file at `path` (a path FindPath gave) into `dst`.
bool ReadFileInto(const std::string& path, char* dst, size_t maxBytes, size_t& got);
// How a read of one of the engine's own files went: no such file, read
// (wholly, or its first `maxBytes` when `cut` says it held more), or there
// but unreadable (no regular file, an open or read error).
enum class ReadOutcome { Missing, Read, Failed };
ReadOutcome ReadFileUpTo(std::string_view name, size_t maxBytes, std::string& out, bool& cut);
// Text mode: CR LF pairs become LF.
bool ReadFileText(std::string_view name, std::string& out);
// -1 when the file cannot be opened.
int64_t FileLength(std::string_view name);
// The last-modified time of an existing file, in seconds since the epoch.
bool FileModifiedTime(std::string_view name, int64_t& seconds);

// Where to write a file the script names, inside the game folder: `\` and
// `/` separate folders (a `\` that is the second byte of a two-byte
// character does not), and a file or folder that already exists under
// another case is reused, as on a case-blind file system. Empty, so that
// nothing is written, for an empty or absolute name and for any `..`
// component, and for a name that a symbolic link (on the way or the name
// itself) would lead out of the folder: a script never writes outside it.
std::string GameOutputPath(std::string_view name);
// Every file the engine keeps (saves, settings, logs) is written through
// this: a temporary file in the target's folder, written, synced and renamed
// over `path`, so a crash or a full disk leaves the old file whole. `fill`
// writes the temporary file through `write`, which reports whether every
// byte went out. False, with the target untouched, on any failure.
using AtomicWrite = std::function<bool(const void* bytes, size_t n)>;
bool WriteFileAtomically(const std::string& path, const std::function<bool(const AtomicWrite& write)>& fill);
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// Tests: the write(2) the atomic writer calls, to make a disk fill up.
extern ssize_t (*atomicWriteCall)(int fd, const void* bytes, size_t n);

// Makes the folder at `path` (one level); true when it exists afterwards.
bool MakeFolder(const std::string& path);

// Makes `folder` the current directory (the program's folder).
bool ChangeDirectory(const std::string& folder);
std::string CurrentDirectory();

// A new private folder under $TMPDIR (else /tmp), with a trailing '/'.
// Empty when it cannot be made. It lives as long as the process: the exit
// removes it with whatever it holds.
std::string CreatePrivateTempFolder(std::string_view prefix);
// Removes the folder when it is empty; fails silently otherwise.
void RemoveFolderIfEmpty(const std::string& folder);
// Removes the folder with everything in it: depth first, links removed as
// links and never followed, never leaving the folder's own file system.
void RemoveTree(const std::string& folder);
// Removes every folder CreatePrivateTempFolder made, with what is in it;
// each exit of the process calls it.
void RemovePrivateTempFolders();

// Places of two chosen bytes in a piece's converted text, when the
// conversion could note them on its way (`found`); else the caller looks.
struct ByteMarks {
  uint8_t a = 0, b = 0;
  bool found = false;
  std::vector<uint32_t> at;  // offsets from the piece's start, ascending
};

// Turns CR LF into LF in place; returns the new length. `wide` false keeps
// to the SSE2 loop (tests compare both).
size_t CompactCrLf(char* p, size_t n, ByteMarks* marks = nullptr, bool wide = true);

// Told of each piece a read has just written, while it is in the cache:
// the offsets [from, to) from `dst`.
using WrittenPiece = std::function<void(size_t from, size_t to)>;

// Reads a file in text mode into `dst`, at most `maxBytes` of the file;
// `dst` needs maxBytes bytes. Returns the bytes written, -1 when the file
// cannot be opened. With `marks`, each piece's marks are noted before
// `onPiece` is told of it.
int64_t ReadTextFileInto(const std::string& path, char* dst, size_t maxBytes,
                         const WrittenPiece& onPiece = nullptr, ByteMarks* marks = nullptr);

// The names in one folder, looked up whatever their case without a scan of
// the folder per name.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder);
  // The path of the regular file whose name matches, exact first; empty when none.
  std::string Find(std::string_view name) const;

 private:
  std::string folder_;
  std::vector<std::string> names_;
};

}  // namespace velm::platform
