#include "core/script_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/script.h"
#include "core/sjis_text.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "plugins/plugins.h"
#include "save/save.h"
#include "sound/sound.h"

namespace velm {

int fatalErrorRaised = 0;

namespace {

constexpr size_t kMemoryReserveBytes = size_t(1) << 20;

// The context lines' buffer of 2000 bytes: longer context keeps its end,
// where the error is.
constexpr size_t kContextLimit = 1999;

struct ErrorPosition {
  int32_t file = 0;
  int32_t line = 1;
  int64_t lastLf[3] = {0, 0, 0};  // last, second-last, third-last
};

ErrorPosition LocateCursor() {
  ErrorPosition pos;
  const int64_t cursor = std::min<int64_t>(scriptCursor, scriptLength);
  int32_t f = 0;
  int64_t n = 0, before = 0;
  const char* b = scriptBuffer.data();
  for (int64_t i = 0; i < cursor; ++i) {
    // The file index moves at most one slot a byte and never past the last.
    if (i > scriptFileEnds[f] && f < kScriptFiles - 1) {
      ++f;
      before = n;
    }
    if (b[i] == '\n') {
      ++n;
      pos.lastLf[2] = pos.lastLf[1];
      pos.lastLf[1] = pos.lastLf[0];
      pos.lastLf[0] = i;
    }
  }
  pos.file = f;
  pos.line = int32_t(n - before + 1);
  return pos;
}

std::string ContextLines(const ErrorPosition& pos) {
  const int64_t cursor = std::min<int64_t>(scriptCursor, scriptLength);
  std::string out;
  const char* b = scriptBuffer.data();
  for (int64_t i = pos.lastLf[2]; i < cursor; ++i) {
    out.push_back(b[i]);
    if (b[i] == '\n') out.push_back(i == pos.lastLf[0] ? '>' : '|');
  }
  if (out.size() > kContextLimit) {
    // Cut from the front on a character boundary: the copy starts at a line
    // start, so boundaries are known walking forward.
    size_t cut = 0;
    while (cut < out.size() - kContextLimit) {
      cut += platform::IsSjisLead(static_cast<unsigned char>(out[cut])) ? 2 : 1;
    }
    out.erase(0, std::min(cut, out.size()));
  }
  return out;
}

}  // namespace

std::string FormatScriptErrorText(const char* text) {
  std::string box = text ? text : "";
  box += "\n\n";
  ErrorPosition pos = LocateCursor();
  char name[32];
  std::snprintf(name, sizeof name, "%d.txt", pos.file);
  char where[64];
  std::snprintf(where, sizeof where, platform::FileExists(name) ? "%d.txt line:%d\n" : "0%d.txt line:%d\n",
                pos.file, pos.line);
  box += where;
  box += ContextLines(pos);
  return box;
}

void ScriptError(const char* title, const char* text) {
  std::string titleCopy = title ? title : "";
  std::string textCopy = text ? text : "";
  // An error while an error is being reported (a failing save, say) only
  // shows its box; the first report goes on with the shutdown.
  static int depth = 0;
  static std::string reportedTitle, reportedText;
  struct DepthScope {
    DepthScope() { ++depth; }
    ~DepthScope() { --depth; }  // a test's replaced exit unwinds through here
  } scope;
  if (depth > 1) {
    // The same error come round again while its box is open (a message
    // dispatched by the box's loop failed the same way): one box is enough.
    if (titleCopy == reportedTitle && textCopy == reportedText) platform::ExitProcess(1);
    platform::MessageBox(enginePtr ? enginePtr->window : 0, textCopy, titleCopy, platform::MB_OK);
    platform::ExitProcess(1);
  }
  reportedTitle = titleCopy;
  reportedText = textCopy;
  SaveOnFatalError();
  std::string box = FormatScriptErrorText(textCopy.c_str());
  std::snprintf(messageBuffer, kMessageBufferSize, "%s", box.c_str());
  FinalizeLayerPlugins();
  platform::WindowHandle window = enginePtr ? enginePtr->window : 0;
  // The timer's jobs stay still while the box is open: the job that failed
  // would fail again and again.
  if (window) platform::KillTimer(window, kMainTimerId);
  platform::MessageBox(window, messageBuffer, titleCopy, platform::MB_OK);
  FadeTimes.cdFadeOut = 0;
  FadeTimes.bgmFadeOut = 0;
  StopAllSound(true);
  StopAndCloseWaveDevice();
  StopAllChannels();
  fatalErrorRaised = 1;
  // The window's destruction ends the process.
  if (window && platform::IsWindow(window)) platform::DestroyWindow(window);
  platform::ExitProcess(1);
}

namespace {

std::unique_ptr<char[]> memoryReserve;

// `text` is Shift-JIS; `plain` is what standard error gets should the box
// fail too.
[[noreturn]] void ReportFatal(const char* text, const std::string& plain) {
  try {
    ScriptError(SJ("エラー"), text);
  } catch (const std::exception&) {
    // The report failed as well (memory again): a plain line is what is left.
  }
  std::fprintf(stderr, "velm: %s\n", plain.c_str());
  std::fflush(stderr);
  platform::ExitProcess(1);
}

}  // namespace

void KeepMemoryReserve() {
  if (memoryReserve) return;
  memoryReserve.reset(new (std::nothrow) char[kMemoryReserveBytes]);
  // Converted now: the box's texts must not need memory then.
  SJ("エラー");
  SJ("メモリが足りません。");
}

void FatalOutOfMemory() {
  memoryReserve.reset();
  ReportFatal(SJ("メモリが足りません。"), "メモリが足りません。");
}

void FatalException(const char* what) {
  memoryReserve.reset();
  std::string shown = what && *what ? what : "unknown";
  // A library's own words, ASCII as a rule; cut so the box keeps its position lines.
  TruncateSjis(shown, 255);
  std::string text = SJ("予期しないエラーが発生しました。:");
  text += shown;
  ReportFatal(text.c_str(), "予期しないエラーが発生しました。:" + shown);
}

}  // namespace velm
