// What was read from the script at an offset, kept so that reading there
// again costs one lookup. The owner passes a key that changes whenever what
// it read may read differently (a new script, new labels, new commands);
// a new key empties the cache.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "core/script.h"

namespace velm {

template <class Value>
class OffsetCache {
 public:
  const Value* Find(int32_t offset, uint64_t key) const {
    if (key != key_) return nullptr;
    for (size_t slot = Slot(offset);; slot = (slot + 1) & mask_) {
      const SlotEntry& e = slots_[slot];
      if (e.offset == offset) return e.value;
      if (!e.value) return nullptr;
    }
  }

  // The value stays where it is until the key changes (a deque never moves
  // its elements), so a caller may hold it while the script runs on.
  const Value& Add(int32_t offset, uint64_t key, Value value) {
    if (key != key_) {
      values_.clear();
      slots_.assign(kFirstSize, SlotEntry{});
      mask_ = kFirstSize - 1;
      key_ = key;
    }
    if ((values_.size() + 1) * 2 > slots_.size()) Grow();
    values_.push_back(std::move(value));
    Place(offset, &values_.back());
    return values_.back();
  }

 private:
  static constexpr size_t kFirstSize = 1024;
  // The offset beside its value, so a lookup reads one slot. Script
  // offsets are distinct and mostly far apart: their low bits spread well.
  struct SlotEntry {
    int32_t offset = -1;
    const Value* value = nullptr;
  };
  size_t Slot(int32_t offset) const { return size_t(uint32_t(offset)) & mask_; }
  void Place(int32_t offset, const Value* value) {
    size_t slot = Slot(offset);
    while (slots_[slot].value) slot = (slot + 1) & mask_;
    slots_[slot] = SlotEntry{offset, value};
  }
  void Grow() {
    std::vector<SlotEntry> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const SlotEntry& e : old) {
      if (e.value) Place(e.offset, e.value);
    }
  }

  std::deque<Value> values_;
  // Never empty, so a lookup needs no test for it; a first slot of offset
  // -1 matches no offset a caller asks for.
  std::vector<SlotEntry> slots_ = std::vector<SlotEntry>(1);
  size_t mask_ = 0;
  uint64_t key_ = ~uint64_t(0);
};

// A key from the script's generation and the owner's own generation.
inline uint64_t ScriptKey(uint32_t own = 0) { return (uint64_t(scriptBuffer.generation()) << 32) | own; }

}  // namespace velm
