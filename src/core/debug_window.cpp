#include "core/debug_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/script.h"
#include "core/sjis_text.h"
#include "platform/ui/debug_panel.h"

namespace velm {

int32_t debugLogToFile = 0;
void (*debugLogHook)(const char* line) = nullptr;

namespace {

// The box's text buffer of 1000 bytes: whatever goes in is cut to 999, on a
// character boundary.
constexpr size_t kBoxTextLimit = 999;
constexpr const char* kDebugLogFile = "debuglog.txt";

// Where the lines and files of the script begin, built once per script while
// the window is open, so a trace costs two searches instead of a scan of
// everything before the cursor.
struct LineIndex {
  bool built = false;
  uint32_t generation = 0;
  int32_t length = 0;
  std::array<int32_t, kScriptFiles> fileEnds{};
  std::vector<int32_t> lineFeeds;    // offsets of every '\n', ascending
  std::vector<int64_t> fileStarts;   // the offset at which file k + 1 begins
  std::vector<int32_t> feedsBefore;  // line feeds before fileStarts[k]
};
LineIndex lineIndex;

bool IndexCurrent() {
  return lineIndex.built && lineIndex.generation == scriptBuffer.generation() && lineIndex.length == scriptLength &&
         std::equal(lineIndex.fileEnds.begin(), lineIndex.fileEnds.end(), scriptFileEnds);
}

void BuildLineIndex() {
  LineIndex& x = lineIndex;
  x.lineFeeds.clear();
  x.fileStarts.clear();
  x.feedsBefore.clear();
  const char* b = scriptBuffer.data();
  for (const char* p = b; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(b + scriptLength - p)))); ++p) {
    x.lineFeeds.push_back(int32_t(p - b));
  }
  // The file number moves on at the byte after a file's closing line feed,
  // at most one file a byte, and never past the last file.
  int64_t at = -1;
  for (int32_t f = 0; f < kScriptFiles - 1; ++f) {
    at = std::max<int64_t>(int64_t(scriptFileEnds[f]) + 1, at + 1);
    x.fileStarts.push_back(at);
    x.feedsBefore.push_back(
        int32_t(std::lower_bound(x.lineFeeds.begin(), x.lineFeeds.end(), at) - x.lineFeeds.begin()));
  }
  std::copy(scriptFileEnds, scriptFileEnds + kScriptFiles, x.fileEnds.begin());
  x.generation = scriptBuffer.generation();
  x.length = scriptLength;
  x.built = true;
}

struct TracePosition {
  int32_t file = 0;
  int32_t line = 1;
  int64_t lineStart = 0;  // the byte after the last line feed before the cursor
};

// The file and line as the fatal error box names them.
TracePosition LocateTrace(int64_t cursor) {
  if (!IndexCurrent()) BuildLineIndex();
  const LineIndex& x = lineIndex;
  TracePosition pos;
  const size_t f = size_t(std::lower_bound(x.fileStarts.begin(), x.fileStarts.end(), cursor) - x.fileStarts.begin());
  const int32_t before = f > 0 ? x.feedsBefore[f - 1] : 0;
  const int32_t feeds = int32_t(std::lower_bound(x.lineFeeds.begin(), x.lineFeeds.end(), cursor) - x.lineFeeds.begin());
  pos.file = int32_t(f);
  pos.line = feeds - before + 1;
  // The script's first line has no line feed before it: it starts at 0.
  pos.lineStart = feeds > 0 ? int64_t(x.lineFeeds[size_t(feeds - 1)]) + 1 : 0;
  return pos;
}

void AppendToLog(const std::string& bytes) {
  std::FILE* f = std::fopen(kDebugLogFile, "ab");
  if (!f) return;  // skipped silently
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The window's receiver of every read the term readers log.
void LogToWindow(const char* line) {
  std::string text = platform::ui::DebugPanelText();
  TruncateSjis(text, kBoxTextLimit);
  text += "\r\n";
  text += line;
  TruncateSjis(text, kBoxTextLimit);
  platform::ui::SetDebugPanelText(text);
  if (debugLogToFile) {
    // Written as a text-mode file is: every line feed as CR LF.
    std::string out;
    for (const char* p = line; *p; ++p) {
      if (*p == '\n') out += '\r';
      out += *p;
    }
    out += "\r\n";
    AppendToLog(out);
  }
}

void WindowClosed() {
  debugLogHook = nullptr;
  lineIndex = LineIndex{};
}

}  // namespace

void DebugLogWrite(const char* line) {
  if (debugLogHook) debugLogHook(line);
}

void CreateDebugWindow() {
  if (platform::ui::DebugPanelWindow() != 0) return;
  platform::ui::DebugPanelDesc desc;
  desc.title = SJ("デバッグウィンドウ");
  desc.checkCaption = SJ("ステップ実行");
  // Under the main window, left edges aligned.
  const platform::WindowHandle main = enginePtr ? enginePtr->window : platform::GetMainWindow();
  if (main != 0) platform::GetWindowPosition(main, desc.x, desc.y);
  desc.y += ScreenSize.height + 40;
  desc.onClosed = WindowClosed;
  platform::ui::OpenDebugPanel(desc);
  debugLogHook = LogToWindow;
}

void TraceCommand(std::string_view word) {
  if (platform::ui::DebugPanelWindow() == 0) return;
  const int64_t cursor = std::clamp<int64_t>(scriptCursor, 0, scriptLength);
  const TracePosition pos = LocateTrace(cursor);
  char head[64];
  std::snprintf(head, sizeof head, "%d.txt line:%d ", pos.file, pos.line);
  std::string text = head;
  text += SJ("命令:");
  text.append(word.data(), std::min(word.size(), kBoxTextLimit));
  text += "\r\n> ";
  // The statement's whole source line.
  const char* b = scriptBuffer.data();
  const void* feed = std::memchr(b + pos.lineStart, '\n', size_t(scriptLength - pos.lineStart));
  const int64_t lineEnd = feed ? static_cast<const char*>(feed) - b : scriptLength;
  text.append(b + pos.lineStart, size_t(std::min<int64_t>(lineEnd - pos.lineStart, int64_t(kBoxTextLimit))));
  TruncateSjis(text, kBoxTextLimit);
  platform::ui::SetDebugPanelText(text);
  if (debugLogToFile) AppendToLog(text + "\r\n");
}

bool DebugStepChecked() { return platform::ui::DebugPanelChecked(); }

}  // namespace velm
