// Save data, settings, global variables and logs: the calls the core makes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velm {

// Page-start checkpoints are taken only while it is set.
extern int32_t checkpointEnabled;
// Takes the page-start checkpoint that a save writes: before a main-script
// statement on an empty page. It overwrites the image it took last.
void SaveCheckpoint();

// The checkpoint of a statement that changes nothing a save holds before
// the next statement takes a checkpoint of its own (DefersCheckpoint): only
// its offset is noted, and the image is made from the live state, which is
// still the state of then, when something reads it. Everything that reads
// SaveImage or Checkpoint calls MaterializeCheckpoint first.
struct DeferredCheckpointT {
  int32_t pending = 0;
  int32_t offset = 0;
};
extern DeferredCheckpointT DeferredCheckpoint;
enum class CheckpointMode : uint8_t {
  kDeferred,
  // Every checkpoint made at once.
  kEager,
  // Deferred, and made at once beside: every read compares the two images
  // and aborts on a difference. VELM_CHECKPOINT=checked (or eager) sets it.
  kChecked,
};
extern CheckpointMode checkpointMode;
void DeferCheckpointSlow(int32_t offset);
inline void DeferCheckpoint(int32_t offset) {
  if (checkpointMode != CheckpointMode::kDeferred) [[unlikely]] {
    DeferCheckpointSlow(offset);
    return;
  }
  DeferredCheckpoint.pending = 1;
  DeferredCheckpoint.offset = offset;
}
void MaterializeCheckpoint();
// The built-in commands whose checkpoint may be deferred: their every
// fatal error comes before their first store, and they neither wait, show,
// pump messages nor touch the text cursor, the checkpoint switch or a reset.
bool DefersCheckpoint(std::string_view builtinWord);
// The last checkpoint with the backlog and the script position into
// "save%d.dat"; retValue 0, or 1 when the file could not be written whole
// (the old file then stays as it was) or no checkpoint exists yet.
void SaveGame(int32_t slot);
// `savegame2`: the same, the name trailer '"', name, '"', '*' behind it.
void SaveGameWithName(int32_t slot, std::string_view name);
// Restores the slot and resumes at its statement; a slot without a file
// changes nothing and gives false. A save whose position is outside the script, or whose
// call stack is deeper than the stack, is the broken-save error.
bool LoadGame(int32_t slot);
// The script position as the save file keeps it: the line feeds before
// `offset` and the ':' bytes from `offset` back to the line's start.
void GetScriptLinePos(int32_t offset, int32_t& line, int32_t& colons);
// The cursor to that position; fatal when the script has no such place.
void SeekScriptLinePos(int32_t line, int32_t colons);
// The slot's "save%d.dat" whole; false when it is missing, cannot be read
// or is larger than any save.
bool ReadSaveFile(int32_t slot, std::string& bytes);
// "save%d.<extension>", in the save folder when one is set.
std::string SaveFileName(int32_t slot, const char* extension);

// `errorsave`: a fatal error first saves slot 999.
extern int32_t errorSaveOn;
// `savedir`, without a trailing '\'; empty is the game folder.
extern std::string saveFolder;

// One bit per script offset, set where a statement began; none until
// `kidokuskip`. Offsets from size * 8 on have no bit.
struct ReadHistoryT {
  std::unique_ptr<uint8_t[]> bits;
  int32_t size = 0;
};
extern ReadHistoryT ReadHistory;
// 1 when a statement began at `offset` before; 0 when not, or when the
// offset has no bit.
int32_t IsLineRead(int64_t offset);

void ReadSaveFolderSetting();
void SaveRunDefaults();
// From "gloval.sav"; every global variable 0 and empty when it is missing.
void LoadGlobalVariables();
void LoadLogsAsRequested();
void ApplyUserSettings();
// Read history, global variables, user settings, logs.
void SaveGlobalData();
// `errorsave`: the game into slot 999 before the error box.
void SaveOnFatalError();
void SaveResetDefaults();

}  // namespace velm
