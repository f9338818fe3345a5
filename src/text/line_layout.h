// The line-break look-ahead: after a character is drawn, which of the
// characters behind it must stay on one line with the next one (kinsoku),
// and whether the line breaks before that next one. The text window uses it
// after every cell; string sprites, the lookback viewer and in-window items
// lay out their lines with it in their own coordinates.
#pragma once
#include <cstdint>
#include <string_view>

namespace velm {

// The two-byte characters that follow a drawn cell, as far as one look
// reaches. Lives on the caller's stack: a look allocates nothing.
struct LookaheadBuffer {
  static constexpr int32_t kCapacity = 128;
  char chars[2 * kCapacity];
  // A character of a ruby base: while the rules are on it never ends a
  // line, so a base is never split.
  bool base[kCapacity];
  int32_t count = 0;
  // An `@` or `\` came before any character: the line waits there anyway.
  bool waitFollows = false;

  std::string_view Char(int32_t k) const { return std::string_view(chars + 2 * k, 2); }
};

// Fills the buffer from the rest of a display line (the bytes behind the
// cell, up to the line's end or a NUL), one character per step for at most
// 128 steps. Ruby readings are left out; markup and single-byte characters
// are passed over.
void FillLookahead(std::string_view rest, LookaheadBuffer& buffer);

// Whether a two-byte character is in a list of two-byte characters.
bool InCharList(std::string_view list, std::string_view c);

// How many characters behind the next one must stay on its line with it:
// one that may not end a line keeps the one after it, one that may not
// begin a line keeps the one before it. 0 with the rules off.
int32_t KeptWithNext(const LookaheadBuffer& buffer, std::string_view noLineStart, std::string_view noLineEnd,
                     bool rulesOff);

// Whether the line breaks before the next character. `pen` is where the
// next character goes along the line, `advance` the step between cells,
// `lastCell` the position of the line's last cell, `roomOnNewLine` the cells
// a new line offers. A run that cannot fit even a new line is not kept
// together: that line breaks by its width alone.
bool BreaksBefore(int64_t pen, int64_t advance, int32_t kept, int64_t lastCell, int64_t roomOnNewLine);

// A horizontal ruby group at the pen: `baseChars` characters under
// `readingChars` of the ruby font's width. A reading wider than its base
// needs `extra` pixels beyond the base; the group moves to the next line
// first when it would reach `lineEnd`.
struct RubyGroupFit {
  bool newLine = false;
  int64_t extra = 0;
};
RubyGroupFit FitRubyGroup(int64_t pen, int64_t lineEnd, int64_t baseChars, int64_t readingChars, int64_t rubyWidth,
                          int64_t charAdvance, int64_t fontWidth);

}  // namespace velm
