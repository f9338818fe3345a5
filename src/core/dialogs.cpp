#include "core/dialogs.h"

namespace velm {

InputDialogT InputDialog;
TextSpeedRangeT TextSpeedRange;

// TODO: the CD-ROM roots in a drop-down under "デフォルト"; OK sets cdDrive
// and restarts a playing track on the new drive.
void OpenCdDriveDialog() {}
// TODO: three vertical trackbars (voice, effects, BGM) applied while they move
// and again at the close; the BGM one disabled with delbgmvol.
void OpenVolumeDialog() {}
// TODO: one trackbar over TextSpeedRange; the speed and the first default
// speed take its position at the close.
void OpenTextSpeedDialog() {}
// TODO: one trackbar over AutoSpeedRange; autoModeWait takes its position at
// the close.
void OpenAutoSpeedDialog() {}
// TODO: the edit control with its label; the answer's checks (numeric, empty,
// too long, full width only) and the cancel rule.
void OpenInputDialog() {}

}  // namespace velm
