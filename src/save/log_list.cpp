/*
 * Keeps names in the order they came and finds them through a hash index beside them. Add and
 * Contains both fold a name to its key first, so case and slash direction do not matter. Replace
 * takes a file's entries unfolded, and only those that already are keys enter the index. Index
 * numbers point into the ordered entries, so clearing or replacing these must also clear the
 * index.
 */
#include "save/log_list.h"

#include <algorithm>
#include <array>
#include <functional>

namespace velm {

LogFlagsT LogFlags;
LogList FileLogList("Velmflog.dat");
LogList LabelLogList("Velmllog.dat");

namespace {

// A table rather than toupper, so that the locale plays no part: only a to z and '/' change, as in
// "bg/a.bmp" to "BG\A.BMP".
constexpr std::array<char, 256> kFold = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = char(c);
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = char(c - 'a' + 'A');
  t['/'] = '\\';
  return t;
}();

inline size_t KeyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }

inline std::string_view UpToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

}  // namespace

std::string LogList::Key(std::string_view name) {
  std::string key(UpToNul(name));
  for (char& c : key) c = kFold[uint8_t(c)];
  return key;
}

void LogList::Reset(std::string fileName) {
  ++generation_;
  entries_.clear();
  slots_.clear();
  indexed_ = 0;
  fileName_ = std::move(fileName);
  loaded_ = false;
}

void LogList::Replace(std::vector<std::string> entries) {
  ++generation_;
  entries_ = std::move(entries);
  if (entries_.size() > size_t(kCapacity)) entries_.resize(size_t(kCapacity));
  slots_.clear();
  indexed_ = 0;
  // An entry such as "a.bmp" stays in the list and is saved again, but its key is "A.BMP", so no
  // lookup meets it. Of equal entries the first is indexed.
  for (int32_t i = 0; i < count(); ++i) {
    const std::string& e = entries_[size_t(i)];
    if (Key(e) == e && Find(e, KeyHash(e)) < 0) Index(i);
  }
  loaded_ = true;
}

int32_t LogList::Find(std::string_view key, size_t hash) const {
  if (slots_.empty()) return -1;
  // The mask works as a modulo only because the slot count is a power of two: 64, then doubled.
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry < 0) return -1;
    if (slot.hash == uint32_t(hash) && entries_[size_t(slot.entry)] == key) return slot.entry;
  }
}

void LogList::Index(int32_t entry) {
  // At most half full, so that every probe ends soon at an empty slot.
  if (size_t(indexed_ + 1) * 2 > slots_.size()) {
    // The 33rd key would pass half of 64 slots, so the table grows to 128 and each old slot is
    // placed again from its stored hash.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    for (const Slot& s : old) {
      if (s.entry < 0) continue;
      size_t at = s.hash & (slots_.size() - 1);
      while (slots_[at].entry >= 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = s;
    }
  }
  const size_t hash = KeyHash(entries_[size_t(entry)]);
  size_t at = hash & (slots_.size() - 1);
  while (slots_[at].entry >= 0) at = (at + 1) & (slots_.size() - 1);
  slots_[at] = Slot{uint32_t(hash), entry};
  ++indexed_;
}

bool LogList::Contains(std::string_view name) const {
  // Label names and file names fit the buffer; a longer one builds its key.
  char buffer[256];
  if (name.size() > sizeof buffer) {
    const std::string key = Key(name);
    return Find(key, KeyHash(key)) >= 0;
  }
  size_t n = 0;
  for (; n < name.size() && name[n] != '\0'; ++n) buffer[n] = kFold[uint8_t(name[n])];
  const std::string_view key(buffer, n);
  return Find(key, KeyHash(key)) >= 0;
}

void LogList::Add(std::string_view name) {
  // Contains comes second, so a full list skips the lookup.
  if (count() >= kCapacity || Contains(name)) return;
  entries_.push_back(Key(name));
  Index(count() - 1);
}

}  // namespace velm
