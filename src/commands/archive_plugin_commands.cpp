// The archive switches and the plug-in tables of the define block.
#include <array>
#include <string>

#include "archive/archive.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/image_load.h"
#include "platform/sjis.h"
#include "plugins/plugins.h"
#include "sound/sound.h"

namespace velm {
namespace {

constexpr size_t kMaxArchiveFolder = 255;


// A trailing backslash goes, unless it is the second byte of a two-byte
// character ("表" ends in 0x5C).
void DropTrailingBackslash(std::string& folder) {
  size_t i = 0, last = std::string::npos;
  while (i < folder.size()) {
    last = i;
    i += platform::IsSjisLead(uint8_t(folder[i])) && i + 1 < folder.size() ? 2 : 1;
  }
  if (last != std::string::npos && last == folder.size() - 1 && folder[last] == '\\') folder.pop_back();
}

std::string ReadArchiveFolder() {
  std::string folder;
  ReadStringExpr(folder);
  TruncateSjis(folder, kMaxArchiveFolder);
  DropTrailingBackslash(folder);
  return folder;
}

void Qxa() { archivesEnabled = true; }
void Qx2() {
  archivesEnabled = true;
  ArchivePrefix.oneByte = 1;
}
void Qx3() {
  archivesEnabled = true;
  ArchivePrefix.twoBytes = 1;
}
void QxaDir() { archiveFolder = ReadArchiveFolder(); }
void AddQxaDir() { extraArchiveFolder = ReadArchiveFolder(); }

// Entries are matched against lower-case extensions and DLL names; the
// second byte of a two-byte character is no letter.
void LowerAscii(std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (platform::IsSjisLead(uint8_t(s[i]))) {
      ++i;
    } else if (s[i] >= 'A' && s[i] <= 'Z') {
      s[i] = char(s[i] - 'A' + 'a');
    }
  }
}

// One more entry of a 50-entry table, read and lower-cased; the table's own
// message when it is full.
template <size_t N>
void RegisterEntry(std::array<std::string, N>& table, int32_t& count, const char* fullText) {
  if (count >= int32_t(N)) ScriptError(SJ("エラー"), fullText);
  std::string entry;
  ReadStringExpr(entry);
  LowerAscii(entry);
  table[size_t(count++)] = entry;
}

void Spi() { RegisterEntry(PictureLoaderTable, pictureLoaderCount, SJ("SPI設定が多すぎます。")); }
void Arc() { RegisterEntry(ArchivePluginTable, archivePluginCount, SJ("SPI設定が多すぎます。")); }
void SoundPressPlugin() {
  RegisterEntry(SoundPluginTable, soundDecoderCount, SJ("Sound press plug-in設定が多すぎます。"));
}

void SetLayer() { LoadLayerPlugin(); }

void LayerMessage() {
  const int32_t n = EvalIntExpr();
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  if (SendLayerMessage(n, text)) AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height);
}

void ExecDllCommand() {
  std::string text;
  ReadStringExpr(text);
  ExecDll(text);
}

constexpr CommandDef kCommands[] = {
    {"qxa", CommandGroup::D, Qxa},
    {"qx2", CommandGroup::D, Qx2},
    {"qx3", CommandGroup::D, Qx3},
    {"qxadir", CommandGroup::D, QxaDir},
    {"addqxadir", CommandGroup::A, AddQxaDir},
    {"arc", CommandGroup::D, Arc},
    {"spi", CommandGroup::D, Spi},
    {"soundpressplgin", CommandGroup::D, SoundPressPlugin},
    {"setlayer", CommandGroup::D, SetLayer},
    {"layermessage", CommandGroup::R, LayerMessage},
    {"exec_dll", CommandGroup::A, ExecDllCommand},
};

}  // namespace

extern const CommandFamily kArchivePluginCommands{"archive_plugin", kCommands};

}  // namespace velm
