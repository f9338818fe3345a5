/*
 * Finds line breaks by looking at characters not drawn yet, and keeps no state of its own. A
 * caller fills a LookaheadBuffer from the text behind the cell just drawn, reduces it to a count
 * of characters tied to the next one, and tests that count against the room left on the line. Ruby
 * groups are measured separately, as a whole.
 */
#include "text/line_layout.h"

#include "platform/sjis.h"

namespace velm {

void FillLookahead(std::string_view rest, LookaheadBuffer& buffer) {
  enum class Part { kText, kBase, kReading };
  Part part = Part::kText;
  buffer.count = 0;
  buffer.waitFollows = false;
  size_t i = 0;
  for (int32_t step = 0; step < LookaheadBuffer::kCapacity && i < rest.size() && rest[i] != '\0'; ++step) {
    const unsigned char c = static_cast<unsigned char>(rest[i]);
    // A lead byte at the line's end has no character to make.
    if (platform::IsSjisLead(c) && i + 1 < rest.size() && rest[i + 1] != '\0') {
      if (part != Part::kReading) {
        buffer.chars[2 * buffer.count] = rest[i];
        buffer.chars[2 * buffer.count + 1] = rest[i + 1];
        buffer.base[buffer.count] = part == Part::kBase;
        ++buffer.count;
      }
      i += 2;
      continue;
    }
    // Whole two-byte characters were consumed above, so a second byte equal to `\` is not taken
    // for markup.
    switch (c) {
      case '(':
        part = Part::kBase;
        break;
      case '/':
        part = Part::kReading;
        break;
      case ')':
        part = Part::kText;
        break;
      case '@':
      case '\\':
        if (buffer.count == 0) buffer.waitFollows = true;
        break;
      default:
        break;
    }
    ++i;
  }
}

bool InCharList(std::string_view list, std::string_view c) {
  if (c.size() != 2) return false;
  // Steps by pairs, so the second byte of one entry and the first of the next cannot match
  // together.
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    if (list[i] == c[0] && list[i + 1] == c[1]) return true;
  }
  return false;
}

int32_t KeptWithNext(const LookaheadBuffer& buffer, std::string_view noLineStart, std::string_view noLineEnd,
                     bool rulesOff) {
  if (rulesOff) return 0;
  const auto mayNotEnd = [&](int32_t k) { return buffer.base[k] || InCharList(noLineEnd, buffer.Char(k)); };
  const auto mayNotBegin = [&](int32_t k) { return !buffer.base[k] && InCharList(noLineStart, buffer.Char(k)); };
  // The chain grows pair by pair: for an opening bracket, a letter and a full stop the bracket
  // keeps the letter, the letter keeps the stop, and the result is 2.
  int32_t kept = 0;
  while (kept + 1 < buffer.count && (mayNotEnd(kept) || mayNotBegin(kept + 1))) ++kept;
  return kept;
}

bool BreaksBefore(int64_t pen, int64_t advance, int32_t kept, int64_t lastCell, int64_t roomOnNewLine) {
  // Kept whole, such a run would break the line after every character and
  // run out of lines.
  if (kept >= roomOnNewLine) kept = 0;
  // With pen 240, step 24 and last cell 264, one kept character still fits at 264; two reach 288
  // and break.
  return pen + kept * advance > lastCell;
}

RubyGroupFit FitRubyGroup(int64_t pen, int64_t lineEnd, int64_t baseChars, int64_t readingChars, int64_t rubyWidth,
                          int64_t charAdvance, int64_t fontWidth) {
  RubyGroupFit fit;
  if (readingChars * rubyWidth > baseChars * charAdvance) {
    fit.newLine = pen + charAdvance + readingChars * rubyWidth >= lineEnd;
    // Five reading characters of 12 over two of font width 24 and step 26: 60 exceeds 52, so extra
    // is 60 - 48 = 12.
    fit.extra = readingChars * rubyWidth - baseChars * fontWidth;
  } else {
    fit.newLine = pen + charAdvance * (baseChars + 1) >= lineEnd;
  }
  return fit;
}

}  // namespace velm
