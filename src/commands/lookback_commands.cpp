// The backlog from the script: its size, controls, colour and sound,
// logging on and off, and the stored pages and tags read into variables.
#include <string>

#include "commands/families.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/image_load.h"
#include "platform/sjis.h"
#include "text/lookback.h"
#include "text/text_log.h"

namespace velm {
namespace {

constexpr size_t kSoundNameLimit = 255;

int32_t StringTarget(const char* utf8Message) { return ReadVariableTarget('$', "構文エラー", utf8Message); }

// A page of the log holds up to 4999 bytes: the variable keeps it whole.
// Holders of 2047 bytes that it is copied into cut it there.
void StorePage(int32_t v, std::string_view text) {
  if (v >= 0 && v < kVariableCount) {
    StrVariables[v].Assign(text);
    return;
  }
  WriteStrVariable(v, text);
}

// Line feeds (and with `backslashes` the '\' waits) left out; two-byte
// characters are copied whole, so a trail byte is never taken for either.
std::string WithoutBreaks(const std::string& page, bool backslashes) {
  std::string out;
  out.reserve(page.size());
  for (size_t i = 0; i < page.size();) {
    const unsigned char c = static_cast<unsigned char>(page[i]);
    if (platform::IsSjisLead(c) && i + 1 < page.size()) {
      out.append(page, i, 2);
      i += 2;
      continue;
    }
    if (c != '\n' && !(backslashes && c == '\\')) out.push_back(char(c));
    ++i;
  }
  return out;
}

// ---- define block ------------------------------------------------------------

void MaxKaisouPage() { lookbackPageLimit = EvalIntExpr(); }

void LookbackSp() {
  const int32_t older = EvalIntExpr();
  ExpectComma();
  const int32_t newer = EvalIntExpr();
  LookbackSprites.on = 1;
  LookbackSprites.first = older;
  LookbackSprites.second = newer;
}

void LookbackButton() {
  Surface* const targets[] = {&LookbackButtons.upOn, &LookbackButtons.upOff, &LookbackButtons.downOn,
                              &LookbackButtons.downOff};
  bool first = true;
  for (Surface* target : targets) {
    if (!first) ExpectComma();
    first = false;
    std::string spec;
    ReadStringExpr(spec);
    LoadImageToSurface(*target, spec);
  }
  LookbackButtons.given = 1;
}

void LookbackColorCommand() {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != '#') {
    ScriptError(SJ("エラー"), SJ("lookbackcolorのパラメータは#rrggbbの色指定です。"));
  }
  const uint32_t colour = ParseColor(scriptBuffer.c_str() + scriptCursor + 1);
  scriptCursor += 7;
  LookbackColor.red = int32_t(colour >> 16 & 0xFF);
  LookbackColor.green = int32_t(colour >> 8 & 0xFF);
  LookbackColor.blue = int32_t(colour & 0xFF);
}

// A longer name is cut on a character boundary.
void LookbackVoice() {
  ReadStringExpr(lookbackSound);
  TruncateSjis(lookbackSound, kSoundNameLimit);
}

// ---- main script ---------------------------------------------------------------

void LookbackOn() { lookbackEnabled = 1; }
void LookbackOff() { lookbackEnabled = 0; }
void LookbackFlush() { ClearLog(); }

// The variable limits are not applied.
void CheckPage() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "checkpageの第一引数は数字変数です。");
  ExpectComma();
  const int32_t n = EvalIntExpr();
  WriteNumVariable(v, LogHasFewerPages(n) == 0 ? 1 : 0);
}

void GetText() {
  const int32_t v = StringTarget("gettextの引数は文字変数です。");
  std::string page;
  GetLogPage(0, page);
  StorePage(v, WithoutBreaks(page, true));
}

void GetLog() {
  const int32_t v = StringTarget("getlogの引数は文字変数です。");
  ExpectComma();
  std::string page;
  StorePage(v, GetLogPage(EvalIntExpr(), page) ? page : std::string());
}

void GetTagLog() {
  const int32_t v = StringTarget("gettaglogの引数は文字変数です。");
  ExpectComma();
  std::string tag;
  WriteStrVariable(v, GetTagLogEntry(EvalIntExpr(), tag) ? tag : std::string());
}

// The page number is a single term here.
void GetLogText() {
  const int32_t v = StringTarget("getlogtextの引数は文字変数です。");
  ExpectComma();
  std::string page;
  StorePage(v, GetLogPage(ReadIntTerm(), page) ? WithoutBreaks(page, false) : std::string());
}

constexpr CommandDef kCommands[] = {
    {"maxkaisoupage", CommandGroup::D, MaxKaisouPage},
    {"lookbacksp", CommandGroup::D, LookbackSp},
    {"lookbackbutton", CommandGroup::D, LookbackButton},
    {"lookbackcolor", CommandGroup::D, LookbackColorCommand},
    {"lookbackvoice", CommandGroup::D, LookbackVoice},
    {"lookbackon", CommandGroup::R, LookbackOn},
    {"lookbackoff", CommandGroup::R, LookbackOff},
    {"lookbackflush", CommandGroup::R, LookbackFlush},
    {"checkpage", CommandGroup::R, CheckPage},
    {"gettext", CommandGroup::R, GetText},
    {"getlog", CommandGroup::R, GetLog},
    {"gettaglog", CommandGroup::R, GetTagLog},
    {"getlogtext", CommandGroup::R, GetLogText},
};

}  // namespace

extern const CommandFamily kLookbackCommands{"lookback", kCommands};

}  // namespace velm
