#include "save/save.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/files.h"
#include "save/persist.h"
#include "save/save_state.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_module.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

int32_t checkpointEnabled = 1;
DeferredCheckpointT DeferredCheckpoint;

namespace {

CheckpointMode ModeFromEnvironment() {
  const char* mode = std::getenv("VELM_CHECKPOINT");
  if (mode && std::strcmp(mode, "eager") == 0) return CheckpointMode::kEager;
  if (mode && std::strcmp(mode, "checked") == 0) return CheckpointMode::kChecked;
  return CheckpointMode::kDeferred;
}

// The checked mode's image as the checkpoint made it at once.
SaveImageT checkedImage;

// The state part as of now into `image`, with the checkpoint's own copies.
void SerializeCheckpoint(SaveImageT& image) {
  SaveWriter out(image);
  out.Rewind();
  for (int i = 0; i < kStandingImageCount; ++i) {
    Checkpoint.ldCell[i] = StandingImages.surface[i].cell;
    Checkpoint.ldAlpha[i] = StandingImages.surface[i].alpha;
  }
  // The sprites' cells and opacities are copied as their records are written.
  SerializeState(out);
}

void TakeCheckpoint(int32_t offset) {
  DeferredCheckpoint.pending = 0;
  Checkpoint.offset = offset;
  Checkpoint.logSaved = 0;
  SerializeCheckpoint(SaveImage);
  Checkpoint.taken = 1;
}

}  // namespace

CheckpointMode checkpointMode = ModeFromEnvironment();
int32_t errorSaveOn = 0;
std::string saveFolder;
ReadHistoryT ReadHistory;

int32_t IsLineRead(int64_t offset) {
  if (!ReadHistory.bits || offset < 0 || offset / 8 >= ReadHistory.size) return 0;
  return (ReadHistory.bits[size_t(offset / 8)] >> (offset % 8)) & 1;
}

namespace {

constexpr char kBgCopyName[] = "*bgcpy";
constexpr char kSaveTitle[] = "エラー";
constexpr char kBrokenSave[] = "セーブデータが壊れています。";

[[noreturn]] void BrokenSave() { ScriptError(SJ(kSaveTitle), SJ(kBrokenSave)); }

// The log section behind the state part: the backlog as it stands at the
// first save after the checkpoint, and where the checkpoint's statement is.
void AppendLogSection() {
  SaveWriter out(SaveImage);
  out.Int(int32_t(TextLog.pages.size()));
  for (const std::string& page : TextLog.pages) out.Str(page);
  out.Int(int32_t(TextLog.tags.size()));
  for (const std::string& tag : TextLog.tags) out.Str(tag);
  int32_t line = 0, colons = 0;
  GetScriptLinePos(Checkpoint.offset, line, colons);
  out.Int(line);
  out.Int(colons);
}

// Writes the image (and the name trailer) in one go; the `.ss` copy
// follows only a complete `.dat`, so the pair stays one save.
void WriteSave(int32_t slot, std::string_view trailer) {
  MaterializeCheckpoint();
  if (!Checkpoint.taken) {
    retValue = 1;
    return;
  }
  if (!Checkpoint.logSaved) {
    Checkpoint.logSaved = 1;
    AppendLogSection();
  }
  const std::string path = platform::GameOutputPath(SaveFileName(slot, "dat"));
  const bool written = platform::WriteFileAtomically(path, [&](const platform::AtomicWrite& write) {
    return write(SaveImage.data(), SaveImage.size()) && write(trailer.data(), trailer.size());
  });
  retValue = written ? 0 : 1;
  if (!written) return;
  const std::string ss = SaveFileName(slot, "ss");
  if (backgroundName == kBgCopyName) {
    std::vector<uint8_t> bmp;
    if (BackgroundSurface.dib.EncodeDibFile(bmp)) {
      platform::WriteFileAtomically(platform::GameOutputPath(ss),
                                    std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    }
  } else {
    const std::string old = platform::FindPath(ss);
    if (!old.empty()) std::remove(old.c_str());
  }
}

// Everything stops at once: the fades of a stop would hold the load.
void StopSoundForLoad() {
  const int32_t cdFade = FadeTimes.cdFadeOut, bgmFade = FadeTimes.bgmFadeOut;
  FadeTimes.cdFadeOut = 0;
  FadeTimes.bgmFadeOut = 0;
  StopAllSound(true);
  CloseCdDevice();
  StopAndCloseWaveDevice();
  for (int32_t n = 0; n < kSoundChannels; ++n) StopDsChannel(n);
  FadeTimes.cdFadeOut = cdFade;
  FadeTimes.bgmFadeOut = bgmFade;
  if (soundModuleLoaded) {
    for (int32_t n = 0; n < kSoundChannels; ++n) ModuleClose(n);
  }
}

// The pages and tags are untrusted counts: a file holds at most one item
// per remaining byte, so reading stops where the file does.
void ReadLogSection(SaveReader& in) {
  const int32_t pages = in.GetInt();
  for (int32_t i = 0; i < pages && !in.AtEnd(); ++i) TextLog.pages.emplace_back(in.GetString(TextLogT::kPageLimit));
  const int32_t tags = in.GetInt();
  for (int32_t i = 0; i < tags && !in.AtEnd(); ++i) TextLog.tags.emplace_back(in.GetString(TextLogT::kTagLimit));
}

void LoadClickGlyphs() {
  if (ClickGlyph.spec[0].empty()) {
    LoadDefaultClickGlyphs();
  } else {
    systemImageLoading = 1;
    for (int k = 0; k < 2; ++k) LoadImageToSurface(ClickGlyph.surface[k], ClickGlyph.spec[k]);
  }
  systemImageLoading = 0;
}

bool IsHexColour(const std::string& name) {
  if (name.size() != 7 || name[0] != '#') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// A copy that is missing or no picture of the screen's size leaves black.
void LoadBackgroundCopy(int32_t slot, int32_t W, int32_t H) {
  const std::string path = platform::FindPath(SaveFileName(slot, "ss"));
  Surface copy;
  if (!path.empty() && copy.LoadSurfaceBmp(path) && copy.HasImage()) {
    BackgroundSurface.BltIntoSurface(0, 0, W, H, copy, 0, 0);
  }
}

void RestoreBackground(int32_t slot) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  BackgroundSurface.FreeSurfaceDC();
  BackgroundSurface.CreateSurface(W, H, 24);
  const std::string& name = backgroundName;
  if (name == kBgCopyName) {
    LoadBackgroundCopy(slot, W, H);
  } else if (!name.empty() && name[0] == '#') {
    const uint32_t colour = IsHexColour(name) ? ParseColor(name.c_str() + 1) : 0;
    BackgroundSurface.FillSurfaceRect(0, 0, W, H, RgbToGdi(colour));
  } else if (name == "black" || name == "white") {
    BackgroundSurface.FillSurfaceRect(0, 0, W, H, name == "black" ? 0x000000 : 0xFFFFFF);
  } else if (!name.empty()) {
    LoadImageToSurface(BackgroundSurface, name);
  }
}

// A saved cell past the image's cells shows its last one.
void PlaceCell(Surface& s, int32_t cell, int32_t alpha) {
  s.cell = std::clamp(cell, 0, std::max(s.cellCount - 1, 0));
  s.alpha = alpha;
}

void RestoreImages() {
  for (int i = 0; i < kStandingImageCount; ++i) {
    Surface& s = StandingImages.surface[i];
    if (!StandingImages.name[i].empty()) LoadImageToSurface(s, StandingImages.name[i]);
    PlaceCell(s, Checkpoint.ldCell[i], Checkpoint.ldAlpha[i]);
  }
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    Surface& s = SpriteTable.surface[n];
    if (!SpriteTable.name[n].empty()) LoadImageToSurface(s, SpriteTable.name[n]);
    PlaceCell(s, Checkpoint.spriteCell[n], Checkpoint.spriteAlpha[n]);
  }
  for (ExtSprite& e : ExtSpriteTable) {
    // Loading an image resets the opacity the file gave.
    const int32_t alpha = e.surface.alpha;
    if (!e.name.empty()) LoadImageToSurface(e.surface, e.name);
    e.surface.cell = 0;
    e.surface.alpha = alpha;
  }
  if (!buttonImage.empty()) LoadImageToSurface(ButtonSurface, buttonImage);
  textWindowShown = 0;
  textWindowDrawn = 0;
}

// The players set and clear the engine's names themselves, so every name
// and flag is taken before the first of them runs.
void RestartMusic() {
  const Engine& e = *enginePtr;
  const int32_t cdTrack = e.cdTrack, cdLoop = e.cdLoop;
  const std::string midi = e.midiFile, wave = e.waveFile, bgm = e.bgmFile;
  const int32_t midiLoop = e.midiLoop, waveLoop = e.waveLoop, bgmLoop = e.bgmLoop;
  const std::string intro = LoopBgm.introName, loop = LoopBgm.loopName;
  double start = 0.0;
  if (bgmStartPosOn) {
    const char* text = bgmStartPos.c_str();
    std::from_chars(text, text + bgmStartPos.size(), start);
  }
  if (cdTrack != -1) PlayCdTrack(cdTrack, cdLoop);
  if (!midi.empty()) PlayMidi(midi, midiLoop);
  if (!wave.empty() && waveLoop) PlayWaveMci(wave.c_str(), 1);
  if (!bgm.empty()) PlayBgm(bgm, bgmLoop, bgmStartPosOn ? start : 0.0, bgmStartPosOn);
  if (!intro.empty()) StartLoopBgm(intro, loop);
}

}  // namespace

bool ReadSaveFile(int32_t slot, std::string& bytes) {
  bool cut = false;
  return platform::ReadFileUpTo(SaveFileName(slot, "dat"), kSaveDataReadCap, bytes, cut) ==
             platform::ReadOutcome::Read &&
         !cut;
}

std::string SaveFileName(int32_t slot, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "save%d.%s", int(slot), extension);
  return SaveFolderFile(name);
}

void SaveCheckpoint() { TakeCheckpoint(scriptCursor); }

void DeferCheckpointSlow(int32_t offset) {
  if (checkpointMode == CheckpointMode::kEager) {
    TakeCheckpoint(offset);
    return;
  }
  DeferredCheckpoint.pending = 1;
  DeferredCheckpoint.offset = offset;
  SerializeCheckpoint(checkedImage);
}

void MaterializeCheckpoint() {
  if (!DeferredCheckpoint.pending) return;
  TakeCheckpoint(DeferredCheckpoint.offset);
  if (checkpointMode == CheckpointMode::kChecked && SaveImage.view() != checkedImage.view()) {
    std::fprintf(stderr, "velm: the deferred checkpoint at offset %d differs from the one taken there\n",
                 int(Checkpoint.offset));
    std::abort();
  }
}

bool DefersCheckpoint(std::string_view builtinWord) {
  // Each was read for the rule above; "for" stores its variable before it
  // reads "to", "gosub" pushes before it finds its label, "mov3" and the
  // like store before they read their next value.
  static constexpr std::string_view kWords[] = {"mov", "add", "sub", "mul", "div", "mod",
                                                "inc", "dec", "next", "if", "notif", "goto"};
  return std::find(std::begin(kWords), std::end(kWords), builtinWord) != std::end(kWords);
}

void SaveGame(int32_t slot) { WriteSave(slot, {}); }

void SaveGameWithName(int32_t slot, std::string_view name) {
  std::string trailer;
  trailer.reserve(name.size() + 3);
  trailer += '"';
  trailer += name;
  trailer += "\"*";
  WriteSave(slot, trailer);
}

bool LoadGame(int32_t slot) {
  // A broken file ends in the fatal error, whose save must find the
  // checkpoint of before the load.
  MaterializeCheckpoint();
  std::string bytes;
  // A file that cannot be read, or larger than any save, is left alone like
  // a missing one.
  if (!ReadSaveFile(slot, bytes)) return false;
  Checkpoint.logSaved = 0;
  StopSoundForLoad();
  ClearLog();
  SaveReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  SerializeState(in);
  ReadLogSection(in);
  const int32_t line = in.GetInt();
  const int32_t colons = in.GetInt();
  SeekScriptLinePos(line, colons);
  LoadClickGlyphs();
  menuMode = 0;
  TextCursor = TextCursorT{};
  if (!TextWindowSettings.windowImage.empty() && TextWindowSettings.windowColor == -1) {
    LoadImageToSurface(windowSurface, TextWindowSettings.windowImage);
  }
  ClearTextLayers();
  TextColorLayer.name.clear();
  clickGlyphShown = 0;
  textWindowShown = 0;
  textWindowDrawn = 0;
  RestoreBackground(slot);
  RestoreImages();
  RestartMusic();
  ComposeRect(nullptr);
  RunEffect(1, 0, std::string(), nullptr);
  TextButtonTable.count = 0;
  SaveCheckpoint();
  if (HookFlags.loadgosubOn) {
    if (CallStack.depth >= CallStackT::kCapacity) {
      ScriptError(SJ("スタックエラー"), SJ("gosub文のせいでスタックが溢れました。"));
    }
    PushCallStack(scriptCursor);
    JumpToLabel(HookLabels.loadgosub);
  }
  return true;
}

void GetScriptLinePos(int32_t offset, int32_t& line, int32_t& colons) {
  // After a new run with another script the offset may be past its end.
  const int32_t at = std::clamp(offset, 0, scriptLength);
  const char* b = scriptBuffer.c_str();
  line = int32_t(std::count(b, b + at, '\n'));
  colons = 0;
  for (int32_t i = at; i >= 0 && b[i] != '\n'; --i) {
    if (b[i] == ':') ++colons;
  }
}

void SeekScriptLinePos(int32_t line, int32_t colons) {
  if (line < 0 || colons < 0) BrokenSave();
  const char* b = scriptBuffer.c_str();
  int32_t at = 0;
  for (int32_t i = 0; i < line; ++i) {
    while (b[at] != '\n') {
      if (at >= scriptLength || b[at] == '\0') BrokenSave();
      ++at;
    }
    ++at;
  }
  for (int32_t i = 0; i < colons; ++i) {
    while (at < scriptLength && b[at] != ':' && b[at] != '\n' && b[at] != '\0') ++at;
    if (at >= scriptLength || b[at] != ':') BrokenSave();
    ++at;
  }
  scriptCursor = at;
}

void SaveOnFatalError() {
  if (errorSaveOn) SaveGame(999);
}

void SaveResetDefaults() { checkpointEnabled = 1; }

}  // namespace velm
