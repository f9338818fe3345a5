// A log file over arbitrary bytes: at most 10000 entries of at most 2047
// bytes, each found when it is a key, and the list writes a file that reads
// back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "save/log_list.h"
#include "save/persist.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> entries = ParseLogFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (entries.size() > size_t(LogList::kCapacity)) std::abort();
  LogList list("fuzz");
  list.Replace(entries);
  for (const std::string& e : entries) {
    if (e.size() > kLogEntryLimit || e.find('\0') != std::string::npos) std::abort();
    if (LogList::Key(e) == e && !list.Contains(e)) std::abort();
  }
  if (ParseLogFile(LogFileImage(list)) != entries) std::abort();
  list.Add("added/name.bmp");
  return 0;
}
