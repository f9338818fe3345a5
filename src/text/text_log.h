// The text log (backlog): the committed pages of the story, oldest first,
// each with its tag, and the page being written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

struct TextLogT {
  // The page text holds at most this many bytes (a 5000-byte buffer).
  static constexpr size_t kPageLimit = 4999;
  static constexpr size_t kTagLimit = 255;

  std::vector<std::string> pages;  // oldest first
  std::vector<std::string> tags;   // oldest first
  // The page being written was committed already: a second commit does
  // nothing.
  int32_t committed = 0;
  std::string pageText;  // pageLength is its size
  std::string pageTag;
  // A tag was given for the page being written; only the save data reads it.
  int32_t tagPending = 0;

  int32_t pageLength() const { return int32_t(pageText.size()); }
};
extern TextLogT TextLog;

// While 0 the display appends nothing and a commit does nothing. 1 after
// every reset.
extern int32_t lookbackEnabled;
// The most pages kept (`maxkaisoupage`).
extern int32_t lookbackPageLimit;
// The backlog viewer is open.
extern int32_t lookbackActive;

// Both lists made and the log cleared (at start-up nothing is committed,
// since lookbackEnabled is still 0).
void ConstructTextLog();
// Empties everything and commits the empty page, so that while the log is
// enabled the tags hold one element more than the pages.
void ClearLog();
void CommitLogPage();
// At most 255 bytes, cut on a character boundary.
void SetTextTag(std::string_view tag);
// Bytes of the page being written, only while lookbackEnabled; nothing past
// 4999 bytes is kept, and a two-byte character that does not fit whole is
// dropped whole.
void AppendLogText(std::string_view bytes);
void AppendLogByte(char c);
// n 0 the page being written, 1 the newest committed page, beyond the
// count the oldest (the empty string when none); false for n < 0, leaving
// `out` alone.
bool GetLogPage(int32_t n, std::string& out);
// The same on the tags: 0 the tag of the page being written.
bool GetTagLogEntry(int32_t n, std::string& out);
// -1 when fewer than n pages are stored, else 0.
int32_t LogHasFewerPages(int32_t n);
void ClearLookbackActive();

}  // namespace velm
