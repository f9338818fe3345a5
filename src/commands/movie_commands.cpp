// The CD's mixer volume and its restoration at exit, and the movies.
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/variables.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace velm {
namespace {

// ---- the CD's volume -------------------------------------------------------------------

void GetCdVol() {
  // The target variable stands first in the script, so it is read before the volume is fetched.
  // ClampVariables then applies the variable limits to the stored value.
  const int32_t v = ReadVariableTarget('%', "構文エラー", "getcdvolの第一引数は数字変数です。");
  WriteNumVariable(v, int32_t(GetCdVolume()));
  ClampVariables();
}

void SetCdVol() { SetCdVolume(EvalIntExpr()); }
void SetCdRestoreVol() { cdRestoreVolume = EvalIntExpr(); }
// -1 is stored in place of a volume; `setcdrestorevol -1` leaves the same state.
void ResetCdRestoreVol() { cdRestoreVolume = -1; }
void RestoreCdVol() { ApplyCdRestoreVolume(); }

// ---- movies ----------------------------------------------------------------------------

void Avi() {
  // The name and the number are read in separate statements because both move the script cursor:
  // C++ does not fix the order in which the arguments of one call are evaluated.
  const std::string f = ReadStringArgument();
  ExpectComma();
  PlayAviMci(f, EvalIntExpr());
}

void MpegPlay() {
  const std::string f = ReadStringArgument();
  ExpectComma();
  PlayMovieDShow(f, EvalIntExpr());
  // A left click made during the movie is dropped, so the commands after it do not take it for
  // their own.
  ClickFlags.left = 0;
}

void MpegPlay2() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "mpegplay2の第一引数は数字変数です。");
  ExpectComma();
  const std::string f = ReadStringArgument();
  ExpectComma();
  const int32_t click = EvalIntExpr();
  // The result is written only once the player returns, into the variable named at the start of
  // the line.
  WriteNumVariable(v, PlayMovieDShow(f, click));
  ClampVariables();
}

void Movie() {
  MovieCommand();
  // Without an engine there is no window to repaint. Otherwise the whole client area is marked
  // without erasing its background, and UpdateWindow paints it at once instead of at the next turn
  // of the message loop.
  if (enginePtr) {
    platform::InvalidateRect(enginePtr->window, nullptr, false);
    platform::UpdateWindow(enginePtr->window);
  }
  ClickFlags.left = 0;
}

// Accepted and ignored; what follows on the line is left to the interpreter.
void Swf() {}

constexpr CommandDef kCommands[] = {
    {"avi", CommandGroup::R, Avi},
    {"getcdvol", CommandGroup::A, GetCdVol},
    {"movie", CommandGroup::R, Movie},
    {"mpegplay", CommandGroup::R, MpegPlay},
    {"mpegplay2", CommandGroup::R, MpegPlay2},
    {"resetcdrestorevol", CommandGroup::A, ResetCdRestoreVol},
    {"restorecdvol", CommandGroup::A, RestoreCdVol},
    {"setcdrestorevol", CommandGroup::A, SetCdRestoreVol},
    {"setcdvol", CommandGroup::A, SetCdVol},
    {"swf", CommandGroup::R, Swf},
};

}  // namespace

extern const CommandFamily kMovieCommands{"movie", kCommands};

}  // namespace velm
