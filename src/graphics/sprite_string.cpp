#include "graphics/sprite_string.h"

#include <algorithm>
#include <string>

#include "core/debug_window.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/sprites.h"
#include "platform/sjis.h"
#include "sound/channels.h"
#include "sound/sound.h"

namespace velm {
namespace {

// A number has at most 18 digits; the 19th is the error.
constexpr size_t kMaxDigits = 18;

// The byte at `pos`; the end of the string (or a NUL in it) reads '\0'.
char At(const std::string& text, size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

// The whole string as written, up to a NUL inside it.
[[noreturn]] void SpriteStringError(const std::string& text) {
  const std::string message = std::string(SJ("拡張ボタン指定が間違っています：")) + text.c_str();
  ScriptError(SJ("エラー"), message.c_str());
}

// The separators of M are not checked; a two-byte character counts as one,
// so that its trail byte is never run as a command letter.
void SkipSeparator(const std::string& text, size_t& pos) {
  const char c = At(text, pos);
  if (c == '\0') return;
  pos += platform::IsSjisLead(static_cast<unsigned char>(c)) && At(text, pos + 1) != '\0' ? 2 : 1;
}

bool Named(int32_t n) { return CheckSpriteNumber(n, "sprite string") && !SpriteTable.name[n].empty(); }

void Hide(int32_t n) {
  SpriteTable.visible[n] = 0;
  DirtySpriteRect(n);
}

// Cn hides a named, visible sprite; Cn-m hides every sprite of the range,
// named or not (a range running backwards is empty).
void HideCommand(const std::string& text, size_t& pos) {
  const int32_t n = ReadSpriteStringNumber(text, pos);
  if (At(text, pos) != '-') {
    if (Named(n) && SpriteTable.visible[n]) Hide(n);
    return;
  }
  ++pos;
  const int32_t m = ReadSpriteStringNumber(text, pos);
  if (n > m || !CheckSpriteNumber(n, "sprite string") || !CheckSpriteNumber(m, "sprite string")) return;
  for (int32_t i = n; i <= m; ++i) Hide(i);
}

// Mn,x,y shows a named sprite at (x, y): both its places are redrawn.
void MoveCommand(const std::string& text, size_t& pos) {
  const int32_t n = ReadSpriteStringNumber(text, pos);
  SkipSeparator(text, pos);
  const int32_t x = ReadSpriteStringNumber(text, pos);
  SkipSeparator(text, pos);
  const int32_t y = ReadSpriteStringNumber(text, pos);
  if (!Named(n)) return;
  SpriteTable.visible[n] = 1;
  DirtySpriteRect(n);
  SpriteTable.x[n] = x;
  SpriteTable.y[n] = y;
  DirtySpriteRect(n);
}

// Pn or Pn,c sets the cell (0 when absent); only a change or a hidden
// sprite shows and redraws it.
void CellCommand(const std::string& text, size_t& pos) {
  const int32_t n = ReadSpriteStringNumber(text, pos);
  int32_t cell = 0;
  if (At(text, pos) == ',') {
    ++pos;
    cell = ReadSpriteStringNumber(text, pos);
  }
  if (!Named(n)) return;
  Surface& s = SpriteTable.surface[n];
  // A cell is always one of the image's: the renderer and the animation
  // index by it.
  cell = std::min(cell, std::max(s.cellCount, 1) - 1);
  const bool changed = !SpriteTable.visible[n] || s.cell != cell;
  s.cell = cell;
  if (!changed) return;
  SpriteTable.visible[n] = 1;
  DirtySpriteRect(n);
}

// Sch,(file) plays the file once on channel ch; an empty name stops it.
// A missing `)` is the string's error as well: the name would run on past
// the end.
void SoundCommand(const std::string& text, size_t& pos) {
  const int32_t channel = ReadSpriteStringNumber(text, pos);
  if (At(text, pos) != ',' || At(text, pos + 1) != '(') SpriteStringError(text);
  pos += 2;
  // ')' is never the trail byte of a two-byte character.
  const size_t close = text.find(')', pos);
  const size_t nul = text.find('\0', pos);
  if (close == std::string::npos || (nul != std::string::npos && nul < close)) SpriteStringError(text);
  const std::string file = text.substr(pos, close - pos);
  pos = close + 1;
  if (channel >= kSoundChannels) {
    if (DebugWindowOpen()) {
      const std::string line = "sprite string: channel " + std::to_string(channel) + " is outside 0.." +
                               std::to_string(kSoundChannels - 1);
      DebugLogWrite(line.c_str());
    }
    return;
  }
  if (file.empty()) StopChannel(channel);
  else PlaySoundFile(channel, file.c_str(), 0);
}

}  // namespace

void RunSpriteString(const std::string& text) {
  size_t pos = 0;
  while (At(text, pos) != '\0') {
    switch (text[pos++]) {
      case ' ':
      case '\t':
        break;
      case 'C':
      case 'c':
        HideCommand(text, pos);
        break;
      case 'M':
      case 'm':
        MoveCommand(text, pos);
        break;
      case 'P':
      case 'p':
        CellCommand(text, pos);
        break;
      case 'S':
      case 's':
        SoundCommand(text, pos);
        break;
      default:
        SpriteStringError(text);
    }
  }
}

// Up to 18 digits fit in 64 bits; the value saturates at the largest 32-bit
// number, so a sprite number past the table is refused rather than wrapped
// into it.
int32_t ReadSpriteStringNumber(const std::string& text, size_t& pos) {
  const size_t start = pos;
  int64_t value = 0;
  while (At(text, pos) >= '0' && At(text, pos) <= '9') {
    if (pos - start == kMaxDigits) {
      const std::string message = std::string(SJ("数字が長すぎます。:")) + text.substr(start, kMaxDigits + 1);
      ScriptError(SJ("構文エラー"), message.c_str());
    }
    value = std::min<int64_t>(value * 10 + (text[pos] - '0'), INT32_MAX);
    ++pos;
  }
  return int32_t(value);
}

}  // namespace velm
