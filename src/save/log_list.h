// A list of up to 10000 names kept in a file: the file log and the label log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

class LogList {
 public:
  static constexpr int32_t kCapacity = 10000;

  explicit LogList(std::string fileName) : fileName_(std::move(fileName)) {}

  // count 0 and a new file, which is not loaded yet.
  void Reset(std::string fileName);
  // The entries a file held, as they stand (duplicates and all); only those
  // that are their own key can be found, as a byte-wise compare finds them.
  void Replace(std::vector<std::string> entries);
  bool Contains(std::string_view name) const;
  // Once per key; a full list does not grow.
  void Add(std::string_view name);
  int32_t count() const { return int32_t(entries_.size()); }
  const std::string& entry(int32_t i) const { return entries_[size_t(i)]; }
  const std::string& fileName() const { return fileName_; }
  // Changes whenever entries may go (Reset), never when one is added: a
  // name found here stays here while the generation holds.
  uint32_t generation() const { return generation_; }
  // The list holds what its file held (or the file was missing): saving it
  // then loses nothing.
  bool loaded() const { return loaded_; }
  void MarkLoaded() { loaded_ = true; }

  // Upper-cased in the ASCII sense (trail bytes too), '/' turned into '\'.
  static std::string Key(std::string_view name);

 private:
  // The index beside the ordered entries: open addressing over the entries
  // that are keys, each slot with the key's hash, so a lookup makes the key
  // of the name asked for once and compares plain bytes.
  struct Slot {
    uint32_t hash = 0;
    int32_t entry = -1;
  };
  int32_t Find(std::string_view key, size_t hash) const;
  void Index(int32_t entry);
  std::vector<std::string> entries_;
  std::vector<Slot> slots_;
  int32_t indexed_ = 0;
  std::string fileName_;
  uint32_t generation_ = 1;
  bool loaded_ = false;
};

// `filelog` and `labellog`: whether each list is loaded at run start, fed
// and saved; never cleared.
struct LogFlagsT {
  int32_t fileLog = 0;
  int32_t labelLog = 0;
};
extern LogFlagsT LogFlags;

extern LogList FileLogList;
extern LogList LabelLogList;

}  // namespace velm
