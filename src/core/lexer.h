// Readers of the script at the shared cursor: each skips the blanks before
// what it reads and leaves the cursor behind it. Every error is fatal.
#pragma once
#include <cstdint>
#include <string>

#include "core/script.h"

namespace velm {

// A string value holds at most this many bytes (a 2048-byte buffer).
constexpr size_t kMaxStringBytes = 2047;
// One literal holds at most this many bytes.
constexpr size_t kMaxLiteralBytes = 2046;

// Blanks are the space and the tab. Inline: every reader starts with it.
inline void SkipBlanks() {
  if (scriptCursor < 0) return;
  const char* b = scriptBuffer.c_str();
  // The buffer ends in a NUL, which is no blank.
  while (scriptCursor < scriptLength && (b[scriptCursor] == ' ' || b[scriptCursor] == '\t')) ++scriptCursor;
}
// Blanks and line feeds.
void SkipWhitespace();
// Blanks, a required comma, and the blanks behind it.
void ExpectComma();
// A word: a letter or underscore, then letters, digits and underscores,
// lower-cased; at most 254 characters. Empty when none is at the cursor.
void ReadToken(std::string& word);
// The six hexadecimal digits at `text` (after the "#") as 0xRRGGBB.
uint32_t ParseColor(const char* text);
int32_t ReadIntTerm();
void ReadStringTerm(std::string& text);
// String terms joined by "+".
void ReadStringExpr(std::string& text);


}  // namespace velm
