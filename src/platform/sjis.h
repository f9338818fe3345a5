// Shift-JIS (code page 932) and UTF-8. What cannot be converted becomes a
// replacement character, never an error.
#pragma once
#include <string>
#include <string_view>

namespace velm::platform {

std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// A lead byte of a two-byte character.
constexpr bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace velm::platform
