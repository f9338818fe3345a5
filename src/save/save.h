// Save data, settings, global variables and logs: the calls the core makes.
#pragma once

namespace velm {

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
