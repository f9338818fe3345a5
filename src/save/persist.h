// What outlives a run: the user settings (envdata), the global variables
// (gloval.sav), the read history (kidoku.dat), the file and label logs, the
// save folder, and the one routine that writes them all.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "save/log_list.h"

namespace velm {

// ---- the files the process keeps ---------------------------------------------------

// Caps on reading them: nothing we write comes near.
constexpr size_t kSaveDataReadCap = size_t(64) << 20;
constexpr size_t kEnvdataReadCap = size_t(64) << 10;
constexpr size_t kLogReadCap = size_t(32) << 20;

enum class KeptRead { Missing, Read, Unreadable };
// Reads one of the engine's files. A file that is there but cannot be read
// (or is larger than `cap`, unless `prefix` asks for its first `cap` bytes)
// is Unreadable, and this process then never writes over it.
KeptRead ReadKeptFile(std::string_view name, size_t cap, std::string& out, bool prefix = false);
// Writes through the atomic writer; false when the write failed or the file
// is one that could not be read. Bytes equal to what the file last held
// (read or written by this process) are not written again.
bool WriteKeptFile(std::string_view name, std::string_view bytes);
struct KeptFileStatsT {
  int64_t writes = 0;
  int64_t bytesWritten = 0;
  int64_t unchanged = 0;
};
extern KeptFileStatsT KeptFileStats;
// Tests: the process forgets what it read, wrote and could not read.
void ForgetKeptFiles();

// ---- the save folder ----------------------------------------------------------------

// A folder inside the game folder: relative, no ".." component, no leading
// '/' or '\', no drive letter, at most 255 bytes. Empty is the game folder.
bool SaveFolderAllowed(std::string_view folder);
// "<saveFolder>\name", or the name alone without a save folder.
std::string SaveFolderFile(std::string_view name);
// `savedir`: a folder that is not allowed changes nothing (a trace line says
// so); else the logs move into it, emptied, and it becomes the save folder
// without one trailing '\'.
void SetSaveFolder(std::string_view folder);

// ---- the save and load menus --------------------------------------------------------

constexpr size_t kSaveMenuNameLimit = 255;
// `savenumber`: the slots the menus list (9 at every run start), kept
// within 1..kMaxSaveSlots.
constexpr int32_t kMaxSaveSlots = 20;
extern int32_t saveSlotCount;
// `savename`: the menus' titles and the word before each slot number.
struct SaveMenuNamesT {
  std::string saveTitle;
  std::string loadTitle;
  std::string slotName;
};
extern SaveMenuNamesT SaveMenuNames;

// ---- user settings ------------------------------------------------------------------

// The 14 items of envdata from the current settings.
std::string EnvdataImage();
// Writes envdata, but only once this process has applied the file that was
// there (or found none): a fatal error before that keeps the player's file.
void SaveEnvdata();
// Run start, before the script: only the save folder is taken from envdata.
void LoadEnvdataSaveDir();
// Run start, after the define block: the settings set and their window-menu
// commands posted and handled. The save folder is taken too, unless the
// define block chose one with `savedir`.
void ApplyEnvdata();
// The menu commands that give the window the settings read, in order.
struct EnvdataMenuSettings {
  int32_t fullScreen = 0;
  int32_t sound = 1;
  int32_t cdOn = 1;
  int32_t readSkip = 1;
  int32_t clickPage = 0;
  int32_t textSpeed = 1;
  std::string fontFace;
};
std::vector<uint32_t> EnvdataMenuCommands(const EnvdataMenuSettings& s);
// The 14 items as a file gives them: missing ones 0 and empty, strings cut
// to their fields (the save folder read whole, to be refused when too
// long), read-skip 0 or 1.
struct EnvdataItems {
  EnvdataMenuSettings menu;
  int32_t voice = 0, se = 0, music = 0;
  int32_t bgmDucking = 0;
  std::string cdDrive, saveFolder;
  int32_t autoTime = 0;
};
EnvdataItems ParseEnvdata(std::string_view bytes);

// ---- global variables ---------------------------------------------------------------

// `globalon`: gloval.sav is written; it is read at every run start anyway.
extern int32_t globalVarsEnabled;
// Every global variable as gloval.sav holds it; it grows as long strings need.
std::string GlobalVarImage();
// The global variables from these bytes (missing items 0 and empty).
void ReadGlobalVarImage(std::string_view bytes);
void SaveGlobalVariables();

// ---- read history -------------------------------------------------------------------

// `kidokuskip`: a bitmap for a script of `scriptLength` bytes, filled from
// kidoku.dat. A history that exists already is saved first.
void LoadReadHistory(int32_t scriptLength);
void ReadKidokuFile();
void SaveReadHistory();

// ---- the logs -----------------------------------------------------------------------

// The one-byte constant every log entry's bytes are combined with.
constexpr uint8_t kLogScramble = 0x22;
// Entries a log file gives are kept up to this many bytes.
constexpr size_t kLogEntryLimit = 2047;
// The entries a log file holds; malformed files give what precedes the fault.
std::vector<std::string> ParseLogFile(std::string_view bytes);
std::string LogFileImage(const LogList& list);
// From the list's file; a missing file changes nothing.
void LoadLogList(LogList& list);
// Written only once the list was loaded from its file (or it had none).
void SaveLogList(LogList& list);

}  // namespace velm
