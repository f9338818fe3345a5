// Readers of the script at the shared cursor: each skips the blanks before
// what it reads and leaves the cursor behind it. Every error is fatal.
#pragma once
#include <cstdint>
#include <string>

namespace velm {

// A string value holds at most this many bytes (a 2048-byte buffer).
constexpr size_t kMaxStringBytes = 2047;
// One literal holds at most this many bytes.
constexpr size_t kMaxLiteralBytes = 2046;

// Blanks are the space and the tab.
void SkipBlanks();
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
