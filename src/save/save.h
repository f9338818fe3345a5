// Save data, settings, global variables and logs: the calls the core makes.
#pragma once
#include <cstdint>
#include <memory>

namespace velm {

// Page-start checkpoints are taken only while it is set.
extern int32_t checkpointEnabled;
// Takes the page-start checkpoint that a save writes.
void SaveCheckpoint();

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
