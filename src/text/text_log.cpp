/*
 * Gathers the displayed text into a current page and, on commit, moves it to the end of a bounded
 * history that is read back from the newest entry. Appending text or setting a tag reopens the
 * page by clearing the committed flag, which is what lets the next commit act. Pages and tags are
 * separate lists, and a page without text adds only its tag.
 */
#include "text/text_log.h"

#include "core/sjis_text.h"

namespace velm {

TextLogT TextLog;
int32_t lookbackEnabled = 0;
int32_t lookbackPageLimit = 16;
int32_t lookbackActive = 0;

void ConstructTextLog() {
  TextLog = TextLogT{};
  ClearLog();
}

void ClearLog() {
  TextLog.tagPending = 0;
  TextLog.pages.clear();
  TextLog.tags.clear();
  TextLog.pageText.clear();
  TextLog.committed = 0;
  // This needs committed at 0. With the log enabled it stores the current tag as the first entry
  // of the emptied list.
  CommitLogPage();
  // Needed while the log is disabled, because the commit then returns before clearing the tag.
  TextLog.pageTag.clear();
}

void CommitLogPage() {
  if (!lookbackEnabled) return;
  if (TextLog.committed) return;
  TextLog.committed = 1;
  if (!TextLog.pageText.empty()) TextLog.pages.push_back(TextLog.pageText);
  TextLog.tags.push_back(TextLog.pageTag);
  TextLog.pageTag.clear();
  TextLog.pageText.clear();
  TextLog.tagPending = 0;
  // One of each per commit: a lowered limit takes effect page by page.
  if (int64_t(TextLog.pages.size()) > lookbackPageLimit) {
    TextLog.pages.erase(TextLog.pages.begin());
    if (!TextLog.tags.empty()) TextLog.tags.erase(TextLog.tags.begin());
  }
}

void SetTextTag(std::string_view tag) {
  TextLog.pageTag.assign(tag.substr(0, SjisPrefixWithin(tag.data(), tag.size(), TextLogT::kTagLimit)));
  TextLog.tagPending = 1;
  TextLog.committed = 0;
}

void AppendLogText(std::string_view bytes) {
  if (!lookbackEnabled) return;
  TextLog.committed = 0;
  // The subtraction is unsigned, so it relies on pageText never being longer than kPageLimit.
  const size_t room = TextLogT::kPageLimit - TextLog.pageText.size();
  if (bytes.size() > room) bytes = bytes.substr(0, SjisPrefixWithin(bytes.data(), bytes.size(), room));
  TextLog.pageText.append(bytes);
}

void AppendLogByte(char c) { AppendLogText(std::string_view(&c, 1)); }

bool GetLogPage(int32_t n, std::string& out) {
  if (n < 0) return false;
  if (n == 0) {
    out = TextLog.pageText;
    return true;
  }
  const auto& pages = TextLog.pages;
  if (pages.empty()) {
    out.clear();
    return true;
  }
  const size_t count = pages.size();
  // With 3 pages, n 1 reads index 2 and n 2 index 1; from n 3 on it is the front.
  out = size_t(n) >= count ? pages.front() : pages[count - size_t(n)];
  return true;
}

bool GetTagLogEntry(int32_t n, std::string& out) {
  if (n < 0) return false;
  if (n == 0) {
    out = TextLog.pageTag;
    return true;
  }
  const auto& tags = TextLog.tags;
  if (tags.empty()) {
    out.clear();
    return true;
  }
  const size_t count = tags.size();
  out = size_t(n) >= count ? tags.front() : tags[count - size_t(n)];
  return true;
}

int32_t LogHasFewerPages(int32_t n) { return int64_t(TextLog.pages.size()) < n ? -1 : 0; }

void ClearLookbackActive() { lookbackActive = 0; }

}  // namespace velm
