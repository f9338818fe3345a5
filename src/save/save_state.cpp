/*
 * Moves the state part of a save between the live globals and a byte image. TransferState and its
 * helpers are templates run with SaveWriter to append and with SaveReader to fill, so the order of
 * their io calls is the file layout: a call added, dropped or moved shifts everything behind it.
 * Cells and opacities of standing images and sprites pass through Checkpoint, because a load can
 * apply them only after the images are loaded again. A read ends in SanitizeLoadedState, which
 * pulls chosen values into range before the caller uses them.
 */
#include "save/save_state.h"

#include <algorithm>
#include <cstring>

#include "core/engine.h"
#include "core/interpreter.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/bars.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "input/input.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "text/glyph.h"
#include "text/system_menu.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

SaveImageT SaveImage;
CheckpointT Checkpoint;

// Makes room for n bytes behind the present size. With 60000 bytes used and n = 80000, 64 KiB
// doubles to 131072, which leaves 71072, and so once more to 262144. The old buffer is freed, so a
// pointer into it must not be kept across this call.
void SaveWriter::Grow(size_t n) {
  // Doubling keeps the copies few while long names and local strings grow
  // the state; the first checkpoint of a default world fits at once.
  size_t capacity = std::max<size_t>(image_.capacity_ ? image_.capacity_ : 0, 64 * 1024);
  while (capacity - image_.size_ < n) capacity *= 2;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
  if (image_.size_) std::memcpy(bytes.get(), image_.bytes_.get(), image_.size_);
  image_.bytes_ = std::move(bytes);
  image_.capacity_ = capacity;
}

// The result points into the file's bytes and must be copied before they go. The cursor passes the
// whole string even when the result is cut to `cap`, so the next item stays in step. Without a NUL
// the rest of the file is the string; at the end of the file the result is empty.
std::string_view SaveReader::GetString(size_t cap) {
  const uint8_t* start = at_;
  const void* nul = std::memchr(at_, 0, size_t(end_ - at_));
  const uint8_t* stop = nul ? static_cast<const uint8_t*>(nul) : end_;
  at_ = nul ? stop + 1 : end_;
  const char* text = reinterpret_cast<const char*>(start);
  return {text, SjisPrefixWithin(text, size_t(stop - start), cap)};
}

namespace {

// Numbers the writer takes from the live state and the reader puts back;
// an item the reader must not store goes through a scratch copy.
template <class IO>
void Scratch(IO& io, int32_t value) {
  // The reader stores into the by-value parameter, which is then dropped.
  io.Int(value);
}

template <class IO>
void TransferSprites(IO& io) {
  SpriteTableT& t = SpriteTable;
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    if constexpr (IO::kWriting) {
      const std::string& name = t.name[n];
      // The text sprite's name goes out as an empty string, so a load does not try to open it as
      // an image: RestoreImages skips empty names.
      const std::string_view shown = name == kTextSpriteName ? std::string_view() : std::string_view(name);
      // The checkpoint's copies are taken here, in the one pass.
      const Surface& surface = t.surface[n];
      const int32_t cell = surface.cell, alpha = surface.alpha;
      Checkpoint.spriteCell[n] = cell;
      Checkpoint.spriteAlpha[n] = alpha;
      // The claimed size must equal what the stores below write: the name, its NUL and five
      // numbers, so 10 + 1 + 20 = 31 bytes for a 10-byte name.
      uint8_t* p = io.Claim(shown.size() + 1 + 5 * 4);
      p = io.StoreString(p, shown);
      p = io.StoreInt(p, t.x[n]);
      p = io.StoreInt(p, t.y[n]);
      p = io.StoreInt(p, t.visible[n]);
      p = io.StoreInt(p, cell);
      io.StoreInt(p, alpha);
    } else {
      io.Str(t.name[n], kSaveNameCap);
      io.Int(t.x[n]);
      io.Int(t.y[n]);
      io.Int(t.visible[n]);
      // Kept in Checkpoint and not put into the surface, whose image is not loaded yet;
      // RestoreImages places both values afterwards.
      io.Int(Checkpoint.spriteCell[n]);
      io.Int(Checkpoint.spriteAlpha[n]);
    }
  }
}

// Variables from firstGlobalVariable on are left out of the slot's state. The count is not in the
// file, so a load must run with the same boundary as the save, or all items behind the variables
// are read from the wrong place.
int32_t LocalVariableCount() { return std::clamp(firstGlobalVariable, 0, kVariableCount); }

template <class IO>
void TransferLocalVariables(IO& io) {
  const int32_t count = LocalVariableCount();
  for (int32_t i = 0; i < count; ++i) {
    if constexpr (IO::kWriting) {
      const std::string_view text = StrVariables[i].view();
      // Four bytes for the number, then the text and its NUL.
      uint8_t* p = io.Claim(4 + text.size() + 1);
      io.StoreString(io.StoreInt(p, NumVariables[i]), text);
    } else {
      io.Int(NumVariables[i]);
      // Every local holder is assigned after a load, the empty ones too.
      const std::string_view text = io.GetString(kSaveStrVarCap);
      StrVariables[i].Assign(text);
    }
  }
}

template <class IO>
void TransferCallStack(IO& io) {
  io.Int(CallStack.depth);
  if constexpr (!IO::kWriting) {
    // A full stack, depth equal to kCapacity, is still valid. The depth is zeroed before the error
    // is raised, so no impossible depth stays in the live stack while the error is handled.
    if (CallStack.depth < 0 || CallStack.depth > CallStackT::kCapacity) {
      CallStack.depth = 0;
      ScriptError(SJ("エラー"), SJ("セーブデータが壊れています。"));
    }
  }
  const int32_t depth = std::clamp(CallStack.depth, 0, CallStackT::kCapacity);
  io.Reserve(size_t(depth) * 4);
  for (int32_t i = 0; i < depth; ++i) io.Int(CallStack.entries[i]);
}

template <class IO>
void TransferBars(IO& io) {
  if constexpr (IO::kWriting) {
    // One claim covers both tables: seven numbers per bar and six per number display. A field
    // added to either list needs this size and the matching read list changed too.
    uint8_t* p = io.Claim(size_t(kBarCount) * 7 * 4 + size_t(kNumberDisplayCount) * 6 * 4);
    for (const Bar& b : BarTable) {
      for (int32_t v : {b.value, b.x, b.y, b.width, b.height, b.max, b.colour}) p = io.StoreInt(p, v);
    }
    for (const NumberDisplay& d : NumberDisplayTable) {
      for (int32_t v : {d.value, d.x, d.y, d.width, d.height, d.colour}) p = io.StoreInt(p, v);
    }
  } else {
    for (Bar& b : BarTable) {
      for (int32_t* v : {&b.value, &b.x, &b.y, &b.width, &b.height, &b.max, &b.colour}) io.Int(*v);
    }
    for (NumberDisplay& d : NumberDisplayTable) {
      for (int32_t* v : {&d.value, &d.x, &d.y, &d.width, &d.height, &d.colour}) io.Int(*v);
    }
  }
}

template <class IO>
void TransferArrays(IO& io) {
  // Neither the number of arrays nor their sizes are in the file; both come from the live
  // definitions, which must match those at the time of the save.
  const int32_t count = std::clamp(arrayVars.arrayVarCount, 0, kMaxArrays);
  for (int32_t a = 0; a < count; ++a) {
    ArrayVar& array = arrayVars.arrays[a];
    // A negative element count is taken as 0, and the vector's real size bounds the loop.
    const size_t n = std::min(size_t(std::max(array.elementCount, 0)), array.elements.size());
    io.Reserve(n * 4);
    for (size_t i = 0; i < n; ++i) io.Int(array.elements[i]);
  }
}

template <class IO>
void TransferExtSprites(IO& io) {
  for (ExtSprite& s : ExtSpriteTable) {
    // The live opacity; the loader keeps it over the image load.
    if constexpr (IO::kWriting) {
      // Name, NUL and eight numbers. The read list below must keep the same order; unlike the
      // sprites, the opacity goes straight into the surface there.
      uint8_t* p = io.Claim(s.name.size() + 1 + 8 * 4);
      p = io.StoreString(p, s.name);
      for (int32_t v : {s.centerX, s.centerY, s.scaleX, s.scaleY, s.angle, s.visible, s.surface.alpha, s.additive}) {
        p = io.StoreInt(p, v);
      }
    } else {
      io.Str(s.name, kSaveNameCap);
      for (int32_t* v : {&s.centerX, &s.centerY, &s.scaleX, &s.scaleY, &s.angle, &s.visible, &s.surface.alpha,
                         &s.additive}) {
        io.Int(*v);
      }
    }
  }
}

// The page length is derived from the page text here, which a load empties;
// the file's number is read past, never trusted.
template <class IO>
void TransferPageLength(IO& io) {
  if constexpr (IO::kWriting) {
    io.Int(TextLog.pageLength());
  } else {
    io.GetInt();
  }
}

template <class IO>
void TransferState(IO& io) {
  // The writer puts out kSaveVersion; the reader replaces it with the file's number, which decides
  // below whether the bars are present.
  int32_t version = kSaveVersion;
  io.Int(version);
  TextWindowSettingsT& w = TextWindowSettings;
  io.Int(w.bold);
  io.Int(w.shadow);
  TransferPageLength(io);
  io.Int(rightClickEnabled);
  // The file order here is red, blue, green, which differs from the tint's order further down.
  io.Int(TextColor.red);
  io.Int(TextColor.blue);
  io.Int(TextColor.green);
  io.Str(ClickGlyph.spec[0], kSaveNameCap);
  io.Str(ClickGlyph.spec[1], kSaveNameCap);
  io.Int(WindowEffect.type);
  io.Int(WindowEffect.time);
  io.Str(WindowEffect.mask, kSaveNameCap);
  // One list of pointers serves both directions: the writer reads through them and the reader
  // stores through them.
  for (int32_t* v : {&w.x, &w.y, &w.charsPerLine, &w.lines, &w.fontWidth, &w.fontHeight, &w.charAdvance,
                     &w.lineAdvance, &w.windowColor, &w.speed, &w.windowLeft, &w.windowTop, &w.windowRight,
                     &w.windowBottom}) {
    io.Int(*v);
  }
  io.Str(w.windowImage, kSaveNameCap);
  io.Int(ClickGlyph.relative[0]);
  io.Int(ClickGlyph.relative[1]);
  io.Int(ClickGlyph.x[0]);
  io.Int(ClickGlyph.x[1]);
  io.Int(ClickGlyph.y[0]);
  io.Int(ClickGlyph.y[1]);
  io.Str(backgroundName, kSaveNameCap);
  for (int i = 0; i < kStandingImageCount; ++i) io.Str(StandingImages.name[i], kSaveNameCap);
  for (int i = 0; i < kStandingImageCount; ++i) io.Int(StandingImages.x[i]);
  for (int i = 0; i < kStandingImageCount; ++i) io.Int(StandingImages.y[i]);
  // These come from Checkpoint, so the caller must fill ldCell and ldAlpha from the surfaces
  // before writing. The sprites' copies are taken inside TransferSprites.
  for (int i = 0; i < kStandingImageCount; ++i) io.Int(Checkpoint.ldCell[i]);
  for (int i = 0; i < kStandingImageCount; ++i) io.Int(Checkpoint.ldAlpha[i]);
  TransferSprites(io);
  TransferLocalVariables(io);
  TransferCallStack(io);
  // The tint's colour goes blue, green, red.
  io.Int(ScreenFilter.monocro);
  io.Int(ScreenFilter.monocroBlue);
  io.Int(ScreenFilter.monocroGreen);
  io.Int(ScreenFilter.monocroRed);
  io.Int(ScreenFilter.nega);
  static Engine noEngine;
  // Without an engine the music items go to or from a spare object, so the layout stays the same.
  Engine& e = enginePtr ? *enginePtr : noEngine;
  io.Str(e.midiFile);
  io.Str(e.waveFile);
  io.Int(e.cdTrack);
  io.Int(e.midiLoop);
  io.Int(e.waveLoop);
  io.Int(e.cdLoop);
  io.Int(e.bgmLoop);
  // Must come before the music name, whose handling depends on it in both directions.
  // bgmSlotIsVoice is not in the file, so the live value is used.
  io.Int(bgmRestore);
  // A voice in the music slot is no tune to restart.
  if constexpr (IO::kWriting) {
    io.Str(bgmRestore != 0 && bgmSlotIsVoice == 0 ? std::string_view(e.bgmFile, strnlen(e.bgmFile, sizeof e.bgmFile))
                                                  : std::string_view());
  } else {
    // The name is read even when it is not kept, to stay in step with the file. The cap of one
    // less than the array leaves room for the NUL added below.
    const std::string_view name = io.GetString(sizeof e.bgmFile - 1);
    if (bgmRestore != 0 && bgmSlotIsVoice == 0) {
      std::memcpy(e.bgmFile, name.data(), name.size());
      e.bgmFile[name.size()] = '\0';
    }
  }
  io.Int(eraseTextWindow);
  io.Int(textMode);
  // A version 0 file has no bars; reading one leaves both tables as they were.
  if (version > 0) TransferBars(io);
  Scratch(io, 0);  // reserved
  io.Int(spritesHidden);
  io.Int(lookbackEnabled);
  io.Str(buttonImage, kSaveNameCap);
  // Relies on the arrays being defined already, since the file holds only their elements.
  TransferArrays(io);
  io.Int(effectSpeed);
  io.Int(eraseTextWindow2);
  io.Str(LoopBgm.introName, kSaveLoopNameCap);
  io.Str(LoopBgm.loopName, kSaveLoopNameCap);
  io.Int(RubySettings.on);
  io.Int(RubySettings.fontWidth);
  io.Int(RubySettings.fontHeight);
  io.Str(RubySettings.fontFace, kSaveNameCap);
  io.Int(RubySettings.on2);
  TransferExtSprites(io);
  io.Int(TextLog.tagPending);
  io.Int(lineTagHandled);
  io.Int(TextLog.committed);
  // Written twice; on reading the later copy wins.
  io.Int(TextLog.tagPending);
  io.Int(spritesHidden);
  io.Int(extSpritesHidden);
  io.Int(bgmStartPosOn);
  io.Str(bgmStartPos, kSaveStartPosCap);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }
// A colour value 0xRRGGBB, or -1 where -1 means none.
int32_t RgbOrNone(int32_t v) { return v == -1 ? -1 : int32_t(uint32_t(v) & 0xFFFFFF); }

}  // namespace

void SerializeState(SaveWriter& out) { TransferState(out); }

// The values are checked only after the whole state is read, so nothing may use them before this
// returns. A bad call stack depth ends in the script error before that.
void SerializeState(SaveReader& in) {
  TransferState(in);
  SanitizeLoadedState();
}

void SerializeArrays(SaveWriter& out) { TransferArrays(out); }
void SerializeArrays(SaveReader& in) { TransferArrays(in); }

// Values out of range are pulled in, not refused, so a damaged save can still load: a colour part
// of 300 becomes 255 and an opacity of -7 becomes -1.
void SanitizeLoadedState() {
  // The largest window the setwindow command accepts.
  constexpr int32_t kMaxWindowCells = 10000;
  TextWindowSettingsT& w = TextWindowSettings;
  w.charsPerLine = Clamp(w.charsPerLine, 0, kMaxWindowCells);
  w.lines = Clamp(w.lines, 0, kMaxWindowCells);
  // -1 has to survive, because LoadGame loads the window image only when the colour is exactly
  // that. Other values lose their top byte: 0x1FF8040 becomes 0xFF8040.
  w.windowColor = RgbOrNone(w.windowColor);
  for (int32_t* c : {&TextColor.red, &TextColor.green, &TextColor.blue, &ScreenFilter.monocroRed,
                     &ScreenFilter.monocroGreen, &ScreenFilter.monocroBlue}) {
    *c = Clamp(*c, 0, 255);
  }
  // Opacities are -1 (none) or 0..255; cells are checked again against
  // the image once it is loaded.
  for (int32_t& a : Checkpoint.ldAlpha) a = Clamp(a, -1, 255);
  for (int32_t& a : Checkpoint.spriteAlpha) a = Clamp(a, -1, 255);
  for (int32_t& c : Checkpoint.ldCell) c = std::max(c, 0);
  for (int32_t& c : Checkpoint.spriteCell) c = std::max(c, 0);
  for (ExtSprite& s : ExtSpriteTable) s.surface.alpha = Clamp(s.surface.alpha, -1, 255);
  // There is no "none" value here, so -1 turns into 0xFFFFFF, unlike the window colour above.
  for (Bar& b : BarTable) b.colour &= 0xFFFFFF;
  for (NumberDisplay& d : NumberDisplayTable) d.colour &= 0xFFFFFF;
  effectSpeed = Clamp(effectSpeed, 0, 2);
  // Any nonzero number in the file counts as set and becomes 1.
  TextLog.committed = TextLog.committed != 0;
}

}  // namespace velm
