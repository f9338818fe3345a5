// The program's own texts are Shift-JIS. Sources are UTF-8, so each literal
// is converted once, on first use, and kept for the life of the process.
#pragma once
#include <string>

namespace velm {

// Shift-JIS form of a UTF-8 literal; the pointer stays valid until exit.
const char* SjisLiteral(const char* utf8);

}  // namespace velm

#define SJ(utf8) ::velm::SjisLiteral(utf8)

namespace velm {

// Cuts `text` to at most `maxBytes`, never inside a two-byte character.
void TruncateSjis(std::string& text, size_t maxBytes);
// The length of the longest prefix of `text[0, length)` within `maxBytes`
// that ends on a character boundary.
size_t SjisPrefixWithin(const char* text, size_t length, size_t maxBytes);

}  // namespace velm
