/*
 * Carries the user settings, the global variables, the read history and the two name logs between
 * memory and their files. Loads and saves go through ReadKeptFile and WriteKeptFile, which share a
 * record of each file's last known bytes and of the files that could not be read; the first spares
 * needless writes, the second blocks overwriting. LoadEnvdataSaveDir has to run before a `savedir`
 * choice and ApplyEnvdata after it, since the first clears the flag that the last one obeys. The
 * other files take their paths from the save folder, so that must be settled before they are
 * loaded.
 */
#include "save/persist.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/main_window.h"
#include "core/menu_words.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "save/save.h"
#include "save/save_state.h"
#include "save/save_stream.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_thread.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

KeptFileStatsT KeptFileStats;
int32_t saveSlotCount = 9;
SaveMenuNamesT SaveMenuNames;
int32_t globalVarsEnabled = 0;

namespace {

constexpr char kEnvdataName[] = "envdata";
constexpr char kGlobalVarName[] = "gloval.sav";
constexpr char kReadHistoryName[] = "kidoku.dat";
// envdata's strings: the font face, the CD drive's root and the save folder.
constexpr size_t kFaceLimit = 255;
constexpr size_t kCdDriveLimit = 11;
constexpr size_t kSaveFolderLimit = 255;
// The save folder is read up to a string's length, so that a longer one is
// refused rather than cut into another folder.
constexpr size_t kFolderReadCap = 2047;
// An auto-mode time of 0 is stored as this, so that 0 can mean "no item".
constexpr int32_t kAutoModeZero = 99999;

void Trace(const std::string& line) {
  if (DebugWindowOpen()) DebugLogWrite(line.c_str());
}

// What this process knows of each file it keeps, by the path writes go to.
struct KeptFiles {
  // Paths in here are refused by WriteKeptFile. A later successful read does not take a path out;
  // only ForgetKeptFiles does.
  std::set<std::string> unreadable;
  // The bytes the file held when this process last read or wrote it whole.
  std::map<std::string, std::string> last;
};
KeptFiles& Kept() {
  static KeptFiles kept;
  return kept;
}

// Looks at presence, kind and size only, which is enough to notice that a file was deleted or cut
// since the last write without reading it again.
bool SameFileStillThere(const std::string& path, size_t size) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == size;
}

// The user settings file went through these states in this process; it may
// be written only once it is Applied or Absent.
enum class EnvdataState { Unknown, Absent, Pending, Applied, Unreadable };
// Pending means that a file exists whose settings are not in force yet: a save at that point would
// replace them with the values this process happens to hold.
EnvdataState envdataState = EnvdataState::Unknown;
// The define block of this run chose the save folder with `savedir`: the
// folder envdata remembers does not override it.
bool saveDirChosen = false;

// The clamp lets a firstGlobalVariable below 0 clear from variable 0, and one at or past
// kVariableCount clear nothing.
void ClearGlobalVariables() {
  for (int32_t i = std::clamp(firstGlobalVariable, 0, kVariableCount); i < kVariableCount; ++i) {
    NumVariables[i] = 0;
    StrVariables[i].Assign(std::string_view());
  }
}

// A folder that envdata gives and that may not be used keeps the one there is.
void TakeSaveFolder(const std::string& folder) {
  if (SaveFolderAllowed(folder)) {
    saveFolder = folder;
  } else {
    Trace("envdata: save folder \"" + folder + "\" is not a folder inside the game folder; ignored");
  }
}

// envdata's bytes when it is there and can be read; the file's state
// follows what was found.
bool ReadEnvdata(std::string& bytes) {
  switch (ReadKeptFile(kEnvdataName, kEnvdataReadCap, bytes)) {
    case KeptRead::Unreadable:
      envdataState = EnvdataState::Unreadable;
      return false;
    case KeptRead::Missing:
      // Unreadable is sticky: a file that vanishes after a failed read does not open the way for
      // writing.
      if (envdataState != EnvdataState::Unreadable) envdataState = EnvdataState::Absent;
      return false;
    case KeptRead::Read:
      // A file this process wrote after finding none holds nothing to lose.
      if (envdataState == EnvdataState::Unknown) envdataState = EnvdataState::Pending;
      return true;
  }
  return false;
}

// A volume outside 0..100 keeps the value it had.
int32_t VolumeOr(int32_t read, int32_t had) { return read >= 0 && read <= 100 ? read : had; }

}  // namespace

// ---- the files the process keeps ---------------------------------------------------

KeptRead ReadKeptFile(std::string_view name, size_t cap, std::string& out, bool prefix) {
  // Set by the read when the file holds more than `cap` bytes. Without `prefix` that counts as
  // unreadable, since saving the shortened content would lose the rest.
  bool cut = false;
  const platform::ReadOutcome got = platform::ReadFileUpTo(name, cap, out, cut);
  const std::string path = platform::GameOutputPath(name);
  if (got == platform::ReadOutcome::Missing) {
    Kept().last.erase(path);
    return KeptRead::Missing;
  }
  if (got == platform::ReadOutcome::Failed || (cut && !prefix)) {
    out.clear();
    if (!path.empty()) Kept().unreadable.insert(path);
    Trace(std::string(name) + ": the file cannot be read; it is kept as it is");
    return KeptRead::Unreadable;
  }
  // The bytes of a cut read are not the whole file, so they must not serve as its last known
  // content: WriteKeptFile would compare against them.
  if (cut) Kept().last.erase(path);
  else Kept().last[path] = out;
  return KeptRead::Read;
}

bool WriteKeptFile(std::string_view name, std::string_view bytes) {
  const std::string path = platform::GameOutputPath(name);
  if (path.empty() || Kept().unreadable.count(path)) return false;
  const auto last = Kept().last.find(path);
  // Equal bytes alone do not settle it: if the file was removed meanwhile, the size check fails
  // and it is written again. A skipped write still reports success.
  if (last != Kept().last.end() && last->second == bytes && SameFileStillThere(path, bytes.size())) {
    ++KeptFileStats.unchanged;
    return true;
  }
  // The remembered bytes change only after the write succeeded, so a failed one is tried again at
  // the next save, even with the same content.
  if (!platform::WriteFileAtomically(path, bytes)) return false;
  ++KeptFileStats.writes;
  KeptFileStats.bytesWritten += int64_t(bytes.size());
  Kept().last[path] = std::string(bytes);
  return true;
}

// Also lifts the ban on files that could not be read, and sends the settings file back to Unknown,
// so the next save looks for it afresh.
void ForgetKeptFiles() {
  Kept().unreadable.clear();
  Kept().last.clear();
  KeptFileStats = KeptFileStatsT{};
  envdataState = EnvdataState::Unknown;
  saveDirChosen = false;
}

// ---- the save folder ----------------------------------------------------------------

bool SaveFolderAllowed(std::string_view folder) {
  if (folder.size() > kSaveFolderLimit || folder.find('\0') != std::string_view::npos) return false;
  if (folder.empty()) return true;
  // Absolute paths and drive forms are out, "C:save" as well as "C:\save", because either would
  // leave the game folder.
  if (folder[0] == '/' || folder[0] == '\\') return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (folder.size() >= 2 && letter(folder[0]) && folder[1] == ':') return false;
  // Components split at '\' and '/', never at a trail byte.
  size_t start = 0;
  // Runs one step past the end so that the last component is tested too. "a\..\b" and "a\.." are
  // refused, while "a..b" passes because only a component that is exactly ".." counts. A two-byte
  // character is stepped over whole, as its second byte can equal '\'.
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && platform::IsSjisLead(uint8_t(folder[i])) && i + 1 < folder.size()) {
      ++i;
      continue;
    }
    if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
      if (folder.substr(start, i - start) == "..") return false;
      start = i + 1;
    }
  }
  return true;
}

std::string SaveFolderFile(std::string_view name) {
  if (saveFolder.empty()) return std::string(name);
  std::string path = saveFolder;
  path += '\\';
  path += name;
  return path;
}

void SetSaveFolder(std::string_view folder) {
  if (!SaveFolderAllowed(folder)) {
    Trace("savedir: \"" + std::string(folder) + "\" is not a folder inside the game folder; ignored");
    return;
  }
  // The log names are built before the trailing '\' goes, and keep it. An
  // empty folder is the game folder, not the root of the disk.
  const std::string base(folder);
  const std::string prefix = base.empty() ? std::string() : base + "\\";
  // Reset empties both logs and marks them not loaded, so SaveLogList writes nothing to the new
  // files until LoadLogList has looked at them.
  FileLogList.Reset(prefix + "Velmflog.dat");
  LabelLogList.Reset(prefix + "Velmllog.dat");
  saveFolder = base;
  saveDirChosen = true;
  // The last byte goes only if it is a character of its own. When it is the trail byte of a
  // two-byte character, the prefix of size - 1 bytes falls back to size - 2, the compare fails and
  // the name stays whole.
  if (!saveFolder.empty() && saveFolder.back() == '\\' &&
      SjisPrefixWithin(saveFolder.data(), saveFolder.size(), saveFolder.size() - 1) == saveFolder.size() - 1) {
    saveFolder.pop_back();
  }
}

// ---- user settings ------------------------------------------------------------------

EnvdataItems ParseEnvdata(std::string_view bytes) {
  SaveReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EnvdataItems e;
  e.menu.fullScreen = in.GetInt();
  e.menu.sound = in.GetInt();
  e.menu.textSpeed = in.GetInt();
  e.menu.clickPage = in.GetInt();
  e.menu.fontFace.assign(in.GetString(kFaceLimit));
  e.menu.cdOn = in.GetInt();
  e.cdDrive.assign(in.GetString(kCdDriveLimit));
  e.voice = in.GetInt();
  e.se = in.GetInt();
  e.music = in.GetInt();
  e.menu.readSkip = in.GetInt() != 0 ? 1 : 0;
  e.bgmDucking = in.GetInt();
  e.saveFolder.assign(in.GetString(kFolderReadCap));
  e.autoTime = in.GetInt();
  return e;
}

// Takes the live values, not those last read from the file, so it gives the user's settings only
// once ApplyEnvdata has put them in force. Strings are cut to the reader's limits at a whole
// character, never between lead and trail byte.
std::string EnvdataImage() {
  SaveImageT image;
  SaveWriter out(image);
  out.Int(enginePtr ? enginePtr->fullScreen : 0);
  out.Int(soundEnabled);
  out.Int(textSpeedMenu);
  out.Int(clickPageMode);
  out.Str(std::string_view(selectedFontFace).substr(0, SjisPrefixWithin(selectedFontFace.data(),
                                                                           selectedFontFace.size(), kFaceLimit)));
  out.Int(cdAudioEnabled);
  out.Str(std::string_view(cdDrive).substr(0, SjisPrefixWithin(cdDrive.data(), cdDrive.size(), kCdDriveLimit)));
  out.Int(voiceVolume);
  out.Int(seVolume);
  out.Int(musicVolume.load());
  out.Int(readSkipMode);
  out.Int(bgmDucking.load());
  out.Str(saveFolder);
  out.Int(autoModeWait == 0 ? kAutoModeZero : autoModeWait);
  return std::string(image.view());
}

void SaveEnvdata() {
  // A save can come before any load. Finding a file then makes the state Pending, and the next
  // test leaves that file alone.
  if (envdataState == EnvdataState::Unknown) {
    envdataState = platform::FindPath(kEnvdataName).empty() ? EnvdataState::Absent : EnvdataState::Pending;
  }
  if (envdataState != EnvdataState::Applied && envdataState != EnvdataState::Absent) return;
  WriteKeptFile(kEnvdataName, EnvdataImage());
}

void LoadEnvdataSaveDir() {
  // Cleared for every run, so that a folder chosen by an earlier run's `savedir` does not hold
  // back the one in envdata.
  saveDirChosen = false;
  std::string bytes;
  if (ReadEnvdata(bytes)) TakeSaveFolder(ParseEnvdata(bytes).saveFolder);
}

// Lists only commands that move a setting away from an assumed start. With sound 1, cdOn 0,
// readSkip 1, text speed 2 and the default font in a window, the result is kMenuCdOff,
// kMenuTextSlow + 2 and kMenuDefaultFont. A text speed outside 0..2 or a font that is not in the
// table adds no command.
std::vector<uint32_t> EnvdataMenuCommands(const EnvdataMenuSettings& s) {
  std::vector<uint32_t> ids;
  if (s.fullScreen) ids.push_back(kMenuFull);
  if (s.sound == 0) ids.push_back(kMenuWaveOff);
  if (s.cdOn == 0) ids.push_back(kMenuCdOff);
  if (s.readSkip == 0) ids.push_back(kMenuKidokuOff);
  if (s.clickPage != 0) ids.push_back(kMenuClickPage);
  if (s.textSpeed >= 0 && s.textSpeed <= 2) ids.push_back(kMenuTextSlow + uint32_t(s.textSpeed));
  if (s.fontFace == defaultFontFace) {
    ids.push_back(kMenuDefaultFont);
  } else {
    const int32_t faces = std::min(fontFaceCount, kFontFaceCapacity);
    for (int32_t k = 0; k < faces; ++k) {
      if (FontFaceTable[k] == s.fontFace) {
        ids.push_back(uint32_t(FontMenuCommandId(k)));
        break;
      }
    }
  }
  return ids;
}

void ApplyEnvdata() {
  std::string bytes;
  if (!ReadEnvdata(bytes)) return;
  const EnvdataItems e = ParseEnvdata(bytes);
  cdDrive = e.cdDrive;
  const int32_t voiceHad = voiceVolume, seHad = seVolume, musicHad = musicVolume.load();
  // A read value of 130 with 80 in force leaves 80, so a damaged item cannot push a volume out of
  // range.
  voiceVolume = VolumeOr(e.voice, voiceHad);
  seVolume = VolumeOr(e.se, seHad);
  musicVolume = VolumeOr(e.music, musicHad);
  bgmVolume = musicVolume.load();
  readSkipMode = e.menu.readSkip;
  bgmDucking = e.bgmDucking;
  if (!saveDirChosen) TakeSaveFolder(e.saveFolder);
  // 0 leaves the time in force, 99999 sets it to 0, and any other value is taken as it stands.
  if (e.autoTime != 0) autoModeWait = e.autoTime == kAutoModeZero ? 0 : e.autoTime;
  selectedFontFace = e.menu.fontFace;
  textFontFace = e.menu.fontFace;
  const platform::WindowHandle window = enginePtr ? enginePtr->window : 0;
  // Posted rather than applied here, so the menu's own command handling makes the changes. The
  // loop below gives the queue time to be worked off; on a first load the state is still Pending
  // meanwhile, so a save during it writes nothing.
  for (uint32_t id : EnvdataMenuCommands(e.menu)) platform::PostMessage(window, platform::WM_COMMAND, id, 0);
  for (int i = 0; i < 100; ++i) DoEventsSleep();
  if (envdataState != EnvdataState::Unreadable) envdataState = EnvdataState::Applied;
}

// ---- global variables ---------------------------------------------------------------

std::string GlobalVarImage() {
  SaveImageT image;
  SaveWriter out(image);
  for (int32_t i = std::clamp(firstGlobalVariable, 0, kVariableCount); i < kVariableCount; ++i) {
    out.Int(NumVariables[i]);
    out.Str(StrVariables[i].view());
  }
  return std::string(image.view());
}

void ReadGlobalVarImage(std::string_view bytes) {
  SaveReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (int32_t i = std::clamp(firstGlobalVariable, 0, kVariableCount); i < kVariableCount; ++i) {
    NumVariables[i] = in.GetInt();
    StrVariables[i].Assign(in.GetString(kSaveStrVarCap));
  }
}

void SaveGlobalVariables() { WriteKeptFile(SaveFolderFile(kGlobalVarName), GlobalVarImage()); }

void LoadGlobalVariables() {
  std::string bytes;
  if (ReadKeptFile(SaveFolderFile(kGlobalVarName), kSaveDataReadCap, bytes) == KeptRead::Read) {
    ReadGlobalVarImage(bytes);
  } else {
    // Missing and unreadable files both start the variables empty. In the unreadable case
    // WriteKeptFile refuses the later save, so the empty values do not replace the file.
    ClearGlobalVariables();
  }
}

// ---- read history -------------------------------------------------------------------

void LoadReadHistory(int32_t scriptLength) {
  // The old history has to be saved before its buffer and size are replaced, or the marks made
  // since the last save are gone.
  if (ReadHistory.bits) SaveReadHistory();
  // One bit per script byte, rounded down: a length of 1000 gives 125 bytes. A negative length
  // gives 0, and with that size neither the read nor the save touches the file.
  ReadHistory.size = std::max(scriptLength, 0) / 8;
  ReadHistory.bits = std::make_unique<uint8_t[]>(size_t(ReadHistory.size));
  ReadKidokuFile();
}

void ReadKidokuFile() {
  if (!ReadHistory.bits || ReadHistory.size <= 0) return;
  std::string bytes;
  // Capped at the buffer's size with `prefix` set, so a longer file is cut to fit instead of being
  // refused. A shorter one fills the front, and a fresh buffer stays zero behind it.
  if (ReadKeptFile(SaveFolderFile(kReadHistoryName), size_t(ReadHistory.size), bytes, true) != KeptRead::Read) return;
  std::copy(bytes.begin(), bytes.end(), ReadHistory.bits.get());
}

void SaveReadHistory() {
  if (!ReadHistory.bits || ReadHistory.size <= 0) return;
  WriteKeptFile(SaveFolderFile(kReadHistoryName),
                std::string_view(reinterpret_cast<const char*>(ReadHistory.bits.get()), size_t(ReadHistory.size)));
}

// ---- the logs -----------------------------------------------------------------------

std::vector<std::string> ParseLogFile(std::string_view bytes) {
  size_t at = 0;
  const auto space = [&] {
    while (at < bytes.size() && (bytes[at] == ' ' || (bytes[at] >= '\t' && bytes[at] <= '\r'))) ++at;
  };
  space();
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
  int64_t count = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    // Capped at each digit so that a long number cannot overflow: 99999 runs 9, 99, 999, 9999 and
    // then stops at 10000.
    count = std::min<int64_t>(count * 10 + (bytes[at++] - '0'), LogList::kCapacity);
  }
  if (negative) count = 0;
  space();
  std::vector<std::string> entries;
  for (int64_t i = 0; i < count; ++i) {
    if (at >= bytes.size() || bytes[at] != '"') break;
    const size_t close = bytes.find('"', at + 1);
    if (close == std::string_view::npos) break;
    std::string entry(bytes.substr(at + 1, close - at - 1));
    at = close + 1;
    // A NUL (a '"' before scrambling) ends the name, as it ends a C string.
    entry.resize(std::min(entry.find('\0'), entry.size()));
    // The same XOR as in LogFileImage, which undoes itself when applied twice. It must follow the
    // search for the closing quote, because the quotes are stored unscrambled.
    for (char& c : entry) c = char(uint8_t(c) ^ kLogScramble);
    entry.resize(SjisPrefixWithin(entry.data(), entry.size(), kLogEntryLimit));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string LogFileImage(const LogList& list) {
  std::string out = std::to_string(list.count());
  out += '\n';
  for (int32_t i = 0; i < list.count(); ++i) {
    out += '"';
    for (char c : list.entry(i)) out += char(uint8_t(c) ^ kLogScramble);
    out += '"';
  }
  return out;
}

void LoadLogList(LogList& list) {
  std::string bytes;
  switch (ReadKeptFile(list.fileName(), kLogReadCap, bytes)) {
    case KeptRead::Missing:
      // With no file there is nothing to lose, so the list may be saved. Names already in memory
      // stay. The unreadable case leaves the mark unset, and SaveLogList then skips a freshly
      // reset list.
      list.MarkLoaded();
      return;
    case KeptRead::Unreadable:
      return;
    case KeptRead::Read:
      list.Replace(ParseLogFile(bytes));
      return;
  }
}

void SaveLogList(LogList& list) {
  if (!list.loaded()) return;
  WriteKeptFile(list.fileName(), LogFileImage(list));
}

void LoadLogsAsRequested() {
  if (LogFlags.fileLog) LoadLogList(FileLogList);
  if (LogFlags.labelLog) LoadLogList(LabelLogList);
}

// ---- the run's calls ----------------------------------------------------------------

void ReadSaveFolderSetting() { LoadEnvdataSaveDir(); }

void SaveRunDefaults() {
  saveSlotCount = 9;
  SaveMenuNames.saveTitle = SJ("＜セーブ＞");
  SaveMenuNames.loadTitle = SJ("＜ロード＞");
  SaveMenuNames.slotName = SJ("しおり");
}

void ApplyUserSettings() { ApplyEnvdata(); }

// Each part guards itself: the history needs a buffer, the settings an Applied or Absent state,
// and a log both its flag and a finished load. A part that is held back does not stop those after
// it.
void SaveGlobalData() {
  SaveReadHistory();
  if (globalVarsEnabled) SaveGlobalVariables();
  SaveEnvdata();
  if (LogFlags.fileLog) SaveLogList(FileLogList);
  if (LogFlags.labelLog) SaveLogList(LabelLogList);
}

}  // namespace velm
