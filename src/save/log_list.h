// A list of up to 10000 names kept in a file: the file log and the label log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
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
  // A name and its key are the same entry: lookups fold as they hash and
  // compare, so asking builds no key.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<std::string> entries_;
  std::unordered_set<std::string, KeyHash, KeyEqual> keys_;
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
