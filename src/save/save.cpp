#include "save/save.h"

namespace velm {

int32_t checkpointEnabled = 1;
ReadHistoryT ReadHistory;

int32_t IsLineRead(int64_t offset) {
  if (!ReadHistory.bits || offset < 0 || offset / 8 >= ReadHistory.size) return 0;
  return (ReadHistory.bits[size_t(offset / 8)] >> (offset % 8)) & 1;
}

// TODO: record the script position, the variables and the screen state for
// the next save.
void SaveCheckpoint() {}

// TODO: the save folder from the user settings file.
void ReadSaveFolderSetting() {}
// TODO: saveSlotCount 9, the save menu's names "しおり", "＜セーブ＞", "＜ロード＞".
void SaveRunDefaults() {}
// TODO: read "gloval.sav" (in the save folder when set).
void LoadGlobalVariables() {}
// TODO: load the file log and the label log when filelog / labellog were given.
void LoadLogsAsRequested() {}
// TODO: apply the user settings by posting their menu commands.
void ApplyUserSettings() {}
// TODO: write kidoku.dat, gloval.sav, envdata and the logs.
void SaveGlobalData() {}
// TODO: with errorsave, save the last checkpoint into slot 999.
void SaveOnFatalError() {}
void SaveResetDefaults() { checkpointEnabled = 1; }

}  // namespace velm
