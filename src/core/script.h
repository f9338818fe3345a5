// The script buffer, the shared read position and the label table.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/strbuf.h"

namespace velm {

// A byte buffer that grows without zero-filling: loading writes the script
// straight into it. Bytes past size() up to the slack are zero.
class ScriptBytes {
 public:
  // Slack behind the terminator that block copies and scans may touch.
  static constexpr size_t kSlack = 64;

  // Room for `n` bytes; keeps the first size() bytes.
  char* Reserve(size_t n);
  // Sets the size and writes the terminator.
  void SetSize(size_t n);
  void assign(const char* bytes, size_t n);
  void Clear() { SetSize(0); }
  void Free();

  char* data() { return bytes_ ? bytes_.get() : empty_; }
  const char* data() const { return bytes_ ? bytes_.get() : empty_; }
  const char* c_str() const { return data(); }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return data()[i]; }
  char operator[](size_t i) const { return data()[i]; }
  std::string_view view() const { return std::string_view(data(), size_); }
  std::string substr(size_t pos, size_t n = std::string_view::npos) const { return std::string(view().substr(pos, n)); }
  size_t find(std::string_view s) const { return view().find(s); }
  size_t find(char c) const { return view().find(c); }
  bool operator==(std::string_view s) const { return view() == s; }
  // Changes whenever the buffer is resized or replaced (not when a byte is
  // written through data()), so what was read from it can be kept.
  uint32_t generation() const { return generation_; }

 private:
  uint32_t generation_ = 0;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes before the terminator and slack
  char empty_[1 + kSlack] = {};
};

// The whole script; scriptBuffer[scriptLength] is always the NUL that ends
// every scan.
extern ScriptBytes scriptBuffer;
extern int32_t scriptLength;
extern int32_t scriptCursor;
constexpr int32_t kScriptFiles = 100;
// For numbered text files: slot i holds the offset of the line feed that ends
// file i. A scrambled script leaves every slot 0 but the last.
extern int32_t scriptFileEnds[kScriptFiles];
constexpr int32_t kLastFileEndDefault = 16777215;
extern int32_t scriptFromTextFiles;

// XOR constants of the two scrambled script files.
constexpr unsigned char kZatScrambleKey = 0xA5;
constexpr unsigned char kDatScrambleKey = 0x84;

// A label's name, kept in its table's own storage.
struct LabelName {
  const char* text = nullptr;
  uint32_t length = 0;
  std::string_view view() const { return {text, length}; }
};

struct LabelEntry {
  int32_t offset = 0;
  LabelName name;  // lower-cased, without the asterisk
  // The label log's generation in which the name was found logged (0:
  // none), so a jump adds it only once.
  uint32_t loggedIn = 0;
};

struct LabelTableT {
  static constexpr int32_t kCapacity = 10000;
  std::vector<LabelEntry> entries;  // in script order

  void Clear();
  // Changes with every change of the table.
  uint32_t generation() const { return generation_; }
  // Index of the label with this lower-cased name, -1 when none. Names are
  // unique, so the first match of a scan in script order is the only one.
  int32_t Find(std::string_view loweredName) const;
  void Add(int32_t offset, std::string_view loweredName);
  // One probe for a name that is looked up and then added: the slot holding
  // it, or the free one where it goes; what the slot holds (-1: free); the
  // entry added there (`slot` from SlotOf with the table unchanged since).
  size_t SlotOf(std::string_view loweredName) const;
  int32_t InSlot(size_t slot) const { return slots_[slot]; }
  void AddInSlot(size_t slot, int32_t offset, std::string_view loweredName);

 private:
  // Open addressing over entry numbers, -1 for free; twice the capacity.
  static constexpr size_t kSlots = 32768;
  // The names, in blocks that never move (a longer name alone): a load
  // enters thousands of them without one allocation each.
  LabelName Keep(std::string_view name);
  static constexpr size_t kNameBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> nameBlocks_, bigNames_;
  size_t blockInUse_ = 0, blockUsed_ = 0;
  std::vector<int32_t> slots_ = std::vector<int32_t>(kSlots, -1);
  uint32_t generation_ = 0;
};
extern LabelTableT LabelTable;
extern int32_t labelCount;

// The byte at `offset`, or NUL past the end.
inline unsigned char ScriptByte(int64_t offset) {
  return offset >= 0 && offset < scriptLength ? static_cast<unsigned char>(scriptBuffer[size_t(offset)])
                                              : 0;
}

void LoadScript();
void FreeScript();
void BuildLabelTable();
// A label argument at the cursor: "*name" (a word, lower-cased) or a string
// expression that begins with "*" (the rest as written).
void ReadLabel(std::string& name);
void JumpToLabel(std::string_view name);

// A label argument as read at one offset: the cursor behind it, the name and
// its entry in the label table (-1: no such label, an error only at the
// jump). The "*name" form is read once per offset.
struct LabelTarget {
  int32_t after = 0;
  int32_t index = -1;
  std::string name;
};
const LabelTarget& ReadLabelTarget();
void JumpToLabelTarget(const LabelTarget& target);

}  // namespace velm
