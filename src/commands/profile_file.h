// Private-profile (ini) text, read as the Windows reader reads it; also the
// stand-in for the registry, `registry.ini` in the game folder.
#pragma once
#include <string>
#include <string_view>

namespace velm {

// `getini` keeps at most 255 bytes of a value, `getreg` 255 as well (a
// 256-byte buffer with its terminator).
constexpr size_t kProfileValueLimit = 255;
// The registry's stand-in: each section is a key path such as
// [Software\Maker\Game] and holds that key's string values.
constexpr char kRegistryFile[] = "registry.ini";

// The value of `key` in the first [section] of that name. Sections and keys
// are matched ignoring the case of ASCII letters (never a second byte of a
// Shift-JIS character), with the blanks around them trimmed; the value is
// trimmed, a pair of quotes (" or ') around it removed, and cut to `limit`
// bytes on a character boundary. The first matching key of the first
// matching section wins. False (value empty) when there is none.
bool FindProfileValue(std::string_view text, std::string_view section, std::string_view key, std::string& value,
                      size_t limit = kProfileValueLimit);

}  // namespace velm
