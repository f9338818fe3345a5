/*
 * Looks up one value in ini text held in memory, in a single pass from top to bottom. Each line is
 * cut out and trimmed as a view into the caller's text, and only the value found is copied. Header
 * lines switch the search on at the wanted section, and the next header after it ends the search.
 * Names go through one comparison that knows two-byte characters.
 */
#include "commands/profile_file.h"

#include "core/sjis_text.h"
#include "platform/sjis.h"

namespace velm {
namespace {

// '\r' counts as a blank, so lines ending in CR LF lose the CR that splitting at '\n' leaves
// behind.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Two-byte characters must match exactly: the bytes 83 41 and 83 61 are different characters,
// although 41 and 61 alone are 'A' and 'a'. The equal sizes checked first keep b[i + 1] in range.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (platform::IsSjisLead(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = uint8_t(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = uint8_t(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool FindProfileValue(std::string_view text, std::string_view section, std::string_view key, std::string& value,
                      size_t limit) {
  value.clear();
  const std::string_view wantSection = Trim(section), wantKey = Trim(key);
  bool inSection = false, sectionSeen = false;
  size_t at = 0;
  // A UTF-8 byte-order mark is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    // Moved on before any `continue`, so every path reaches the next line; after a last line
    // without '\n' it lies past the end and stops the loop.
    at = end + 1;
    if (!line.empty() && line.front() == '[') {
      // Only the first section of the name counts.
      if (inSection) return false;
      const size_t close = line.find(']');
      // For "[Game]" close is 5, and the 4 bytes from index 1 are the name. Without a ']' the rest
      // of the line is the name.
      const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      inSection = !sectionSeen && SameName(name, wantSection);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    // The first '=' divides the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), wantKey)) continue;
    std::string_view v = Trim(line.substr(equals + 1));
    // Blanks inside the quotes survive, since trimming came first. A lone quote is too short for a
    // pair and stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    value.assign(v.substr(0, SjisPrefixWithin(v.data(), v.size(), limit)));
    return true;
  }
  return false;
}

}  // namespace velm
