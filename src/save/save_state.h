// The state part of a saved game: every saved item in its file order, one
// list for both directions, and the page-start checkpoint's own copies.
#pragma once
#include <cstdint>

#include "graphics/sprites.h"
#include "save/save_stream.h"

namespace velm {

// Cells and opacities at the checkpoint: the live values move with
// animation while the page is read, a save must give the page's start.
struct CheckpointT {
  int32_t ldCell[kStandingImageCount] = {};
  int32_t ldAlpha[kStandingImageCount] = {};
  int32_t spriteCell[kSpriteCount] = {};
  int32_t spriteAlpha[kSpriteCount] = {};
  // The statement the checkpoint was taken at.
  int32_t offset = 0;
  // The log section is already behind the state part in SaveImage.
  int32_t logSaved = 0;
  // SaveImage holds a state part: a save before the first checkpoint would
  // write a log section that reads back as state.
  int32_t taken = 0;
};
extern CheckpointT Checkpoint;

// The writer always writes this version; from 1 on the bars and number
// displays are in the file.
constexpr int32_t kSaveVersion = 1;
// Sprites the string-sprite commands drew from text carry this name; they
// are saved without one.
constexpr char kTextSpriteName[] = "bklg";

// Caps of the string items when read.
constexpr size_t kSaveNameCap = 255;
constexpr size_t kSaveLoopNameCap = 259;
constexpr size_t kSaveStartPosCap = 63;
constexpr size_t kSaveStrVarCap = 2047;

// The checkpoint's copy of the state: SaveImage rewound and rewritten.
void SerializeState(SaveWriter& out);
// A save file's state part into the live variables. Values that index
// another table are brought into range (SanitizeLoadedState); a call-stack
// depth outside 0..1000 is the broken-save error.
void SerializeState(SaveReader& in);
// The declared arrays' elements, in table order.
void SerializeArrays(SaveWriter& out);
void SerializeArrays(SaveReader& in);

// What a loaded state must hold before anything reads it: colours in
// 0..255, cells and opacities in their ranges, counts within their tables.
void SanitizeLoadedState();

}  // namespace velm
