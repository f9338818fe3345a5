#include "save/log_list.h"

namespace velm {

LogFlagsT LogFlags;
LogList FileLogList("Velmflog.dat");
LogList LabelLogList("Velmllog.dat");

std::string LogList::Key(std::string_view name) {
  std::string key(name.substr(0, name.find('\0')));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c == '/') c = '\\';
  }
  return key;
}

void LogList::Reset(std::string fileName) {
  entries_.clear();
  keys_.clear();
  fileName_ = std::move(fileName);
}

bool LogList::Contains(std::string_view name) const { return keys_.count(Key(name)) != 0; }

void LogList::Add(std::string_view name) {
  if (count() >= kCapacity) return;
  std::string key = Key(name);
  if (keys_.insert(key).second) entries_.push_back(std::move(key));
}

}  // namespace velm
