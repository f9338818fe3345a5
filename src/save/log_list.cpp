#include "save/log_list.h"

namespace velm {

LogFlagsT LogFlags;
LogList FileLogList("Velmflog.dat");
LogList LabelLogList("Velmllog.dat");

namespace {

inline char Fold(char c) {
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  return c == '/' ? '\\' : c;
}

inline std::string_view UpToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

}  // namespace

std::string LogList::Key(std::string_view name) {
  std::string key(UpToNul(name));
  for (char& c : key) c = Fold(c);
  return key;
}

size_t LogList::KeyHash::operator()(std::string_view name) const {
  uint64_t h = 14695981039346656037ull;
  for (char c : UpToNul(name)) h = (h ^ uint8_t(Fold(c))) * 1099511628211ull;
  return size_t(h);
}

bool LogList::KeyEqual::operator()(std::string_view a, std::string_view b) const {
  a = UpToNul(a);
  b = UpToNul(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

void LogList::Reset(std::string fileName) {
  ++generation_;
  entries_.clear();
  keys_.clear();
  fileName_ = std::move(fileName);
  loaded_ = false;
}

void LogList::Replace(std::vector<std::string> entries) {
  ++generation_;
  entries_ = std::move(entries);
  if (entries_.size() > size_t(kCapacity)) entries_.resize(size_t(kCapacity));
  keys_.clear();
  for (const std::string& e : entries_) {
    if (Key(e) == e) keys_.insert(e);
  }
  loaded_ = true;
}

bool LogList::Contains(std::string_view name) const { return keys_.find(name) != keys_.end(); }

void LogList::Add(std::string_view name) {
  if (count() >= kCapacity || keys_.find(name) != keys_.end()) return;
  std::string key = Key(name);
  keys_.insert(key);
  entries_.push_back(std::move(key));
}

}  // namespace velm
