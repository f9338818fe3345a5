// The archive switches and the plug-in tables of the define block.
#include <string>

#include "archive/archive.h"
#include "commands/families.h"
#include "core/lexer.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/image_load.h"
#include "platform/sjis.h"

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

void Spi() {
  if (pictureLoaderCount >= kMaxPictureLoaders) ScriptError(SJ("エラー"), SJ("SPI設定が多すぎます。"));
  std::string entry;
  ReadStringExpr(entry);
  LowerAscii(entry);
  PictureLoaderTable[size_t(pictureLoaderCount++)] = entry;
}

// TODO: arc and soundpressplgin (their tables come with the archive and
// sound plug-ins), setlayer, layermessage and exec_dll (the plug-in host).
constexpr CommandDef kCommands[] = {
    {"qxa", CommandGroup::D, Qxa},          {"qx2", CommandGroup::D, Qx2},
    {"qx3", CommandGroup::D, Qx3},          {"qxadir", CommandGroup::D, QxaDir},
    {"addqxadir", CommandGroup::A, AddQxaDir}, {"spi", CommandGroup::D, Spi},
};

}  // namespace

extern const CommandFamily kArchivePluginCommands{"archive_plugin", kCommands};

}  // namespace velm
