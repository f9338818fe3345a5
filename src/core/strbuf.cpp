/*
 * Implements an owning string holder and a linked list built from such holders. A holder is either
 * null or owns a terminated block, and assigning replaces the whole block. The list keeps its end
 * node as a blank that the next append fills, so an initialised list has a node even when empty.
 */
#include "core/strbuf.h"

#include <cstring>

namespace velm {

void StrBuf::InitEmpty() { Store("", 0); }

void StrBuf::Free() {
  text_.reset();
  length_ = 0;
  capacity_ = 0;
}

// The copy is finished before the old block goes, so text may point into this holder.
void StrBuf::Store(const char* text, size_t length) {
  auto block = std::make_unique<char[]>(length + 1);
  // An empty text may come without a pointer.
  if (length > 0) std::memcpy(block.get(), text, length);
  block[length] = '\0';
  text_ = std::move(block);
  length_ = length;
  capacity_ = length + 1;
}

void StrBuf::Alloc(size_t size) {
  if (size == 0) size = 1;
  text_ = std::make_unique<char[]>(size);  // zeroed
  length_ = 0;
  capacity_ = size;
}

void StrBuf::Assign(const char* text) {
  if (!text) {
    Store("", 0);
    return;
  }
  Store(text, std::strlen(text));
}

void StrBuf::Assign(std::string_view text) {
  // Texts are NUL-terminated strings: anything behind a NUL is not part of it.
  size_t n = text.find('\0');
  Store(text.data(), n == std::string_view::npos ? text.size() : n);
}

void StrBuf::ToLower() {
  if (!text_) return;
  for (size_t i = 0; i < length_; ++i) {
    char& c = text_[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
}

// If one text is a prefix of the other, its terminator decides: "ab" against "abc" gives 0 - 99 =
// -99.
int StrBuf::Compare(const char* other) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(other ? other : "");
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return int(*a) - int(*b);
}

void StrBuf::Append(const char* text) {
  if (!text) return;
  if (!text_) {
    Assign(text);
    return;
  }
  size_t add = std::strlen(text);
  auto block = std::make_unique<char[]>(length_ + add + 1);
  std::memcpy(block.get(), text_.get(), length_);
  // The extra byte copies the terminator.
  std::memcpy(block.get() + length_, text, add + 1);
  text_ = std::move(block);
  length_ += add;
  capacity_ = length_ + 1;
}

// The last byte of the block is never counted, even when a caller has filled it.
void StrBuf::Refresh() {
  if (text_) length_ = strnlen(text_.get(), capacity_ ? capacity_ - 1 : 0);
}

StrListNode* StrList::NewSentinel() {
  auto* node = new StrListNode;
  node->value = std::make_unique<StrBuf>(StrBuf::Empty());
  return node;
}

// Overwrites the pointers without deleting nodes, so any old nodes must be gone first.
void StrList::Init() {
  head_ = tail_ = NewSentinel();
  count_ = 0;
}

void StrList::Append(const StrBuf& value) { Append(value.view()); }

// Needs a sentinel: after Destroy, Init must run before this.
void StrList::Append(std::string_view text) {
  StrListNode* old = tail_;
  old->value->Assign(text);
  StrListNode* sentinel = NewSentinel();
  old->next = sentinel;
  sentinel->prev = old;
  tail_ = sentinel;
  ++count_;
}

void StrList::PopFront() {
  if (head_ == tail_) return;
  StrListNode* first = head_;
  head_ = first->next;
  // Clear walks backwards and stops at this null, so it never reaches the deleted node.
  head_->prev = nullptr;
  delete first;
  --count_;
}

void StrList::Clear() {
  StrListNode* node = tail_;
  while (node) {
    StrListNode* prev = node->prev;
    delete node;
    node = prev;
  }
  Init();
}

void StrList::Destroy() {
  StrListNode* node = head_;
  while (node) {
    StrListNode* next = node->next;
    delete node;
    node = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

void AsciiToLower(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
}

}  // namespace velm
