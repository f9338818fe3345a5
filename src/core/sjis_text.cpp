/*
 * Turns UTF-8 literals into cached Shift-JIS and cuts Shift-JIS text by walking whole characters
 * from its start.
 */
#include "core/sjis_text.h"

#include <mutex>
#include <unordered_map>

#include "platform/sjis.h"

namespace velm {

const char* SjisLiteral(const char* utf8) {
  static std::mutex lock;
  // Keyed by address, not content, so a reused buffer would get its old conversion. Rehashing
  // leaves the stored strings in place.
  static std::unordered_map<const char*, std::string> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(utf8);
  if (it == cache.end()) it = cache.emplace(utf8, platform::Utf8ToSjis(utf8)).first;
  return it->second.c_str();
}

}  // namespace velm

namespace velm {

size_t SjisPrefixWithin(const char* text, size_t length, size_t maxBytes) {
  if (length <= maxBytes) return length;
  size_t i = 0;
  while (i < maxBytes) {
    size_t step = platform::IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    // With a limit of 3, two double-byte characters give 2.
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

void TruncateSjis(std::string& text, size_t maxBytes) {
  text.resize(SjisPrefixWithin(text.data(), text.size(), maxBytes));
}

}  // namespace velm
