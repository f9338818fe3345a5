// String holders and lists: every table of names and texts is built from
// these. Texts are Shift-JIS byte strings; nothing here interprets them
// except ToLower's ASCII folding.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velm {

// Owns one NUL-terminated string, or none (a slot never assigned).
class StrBuf {
 public:
  StrBuf() = default;  // null, as StrBufInit
  StrBuf(const StrBuf& other) { if (other.text_) Assign(other.text_.get()); }
  StrBuf& operator=(const StrBuf& other) {
    if (this != &other) {
      if (other.text_) Assign(other.text_.get());
      else Free();
    }
    return *this;
  }
  StrBuf(StrBuf&&) noexcept = default;
  StrBuf& operator=(StrBuf&&) noexcept = default;

  static StrBuf Empty() {
    StrBuf b;
    b.InitEmpty();
    return b;
  }

  void Init() { Free(); }
  void InitEmpty();
  void Free();
  // A zeroed block of `size` bytes (at least one) holding the empty string.
  void Alloc(size_t size);
  // Null stores an empty string; the holder is never null afterwards.
  void Assign(const char* text);
  void Assign(std::string_view text);
  void ToLower();
  // Unsigned byte comparison; null text compares as "".
  int Compare(const char* other) const;
  bool Equals(std::string_view other) const { return view() == other; }
  // Null changes nothing; a null holder is simply assigned.
  void Append(const char* text);

  bool IsNull() const { return !text_; }
  // "" for a null holder: readers treat it as no text.
  const char* c_str() const { return text_ ? text_.get() : ""; }
  std::string_view view() const { return text_ ? std::string_view(text_.get(), length_) : std::string_view(); }
  size_t length() const { return text_ ? length_ : 0; }
  // The fixed-capacity block of Alloc, for callers that fill it.
  char* data() { return text_.get(); }
  size_t capacity() const { return capacity_; }
  // After filling data(): recount the length up to the terminator.
  void Refresh();

 private:
  void Store(const char* text, size_t length);
  std::unique_ptr<char[]> text_;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// A doubly linked list of holders that always ends in an empty sentinel.
// Walking goes from head along next and stops at tail without visiting it.
struct StrListNode {
  std::unique_ptr<StrBuf> value;
  StrListNode* next = nullptr;
  StrListNode* prev = nullptr;
};

class StrList {
 public:
  StrList() { Init(); }
  ~StrList() { Destroy(); }
  StrList(const StrList&) = delete;
  StrList& operator=(const StrList&) = delete;

  void Init();
  // Copies the text into the sentinel, which becomes the last element, and
  // links a new sentinel behind it.
  void Append(const StrBuf& value);
  void Append(std::string_view text);
  void PopFront();
  void Clear();
  void Destroy();

  StrListNode* head() const { return head_; }
  StrListNode* tail() const { return tail_; }
  int32_t count() const { return count_; }
  bool empty() const { return head_ == tail_; }

 private:
  static StrListNode* NewSentinel();
  StrListNode* head_ = nullptr;
  StrListNode* tail_ = nullptr;
  int32_t count_ = 0;
};

// A hash for maps keyed by std::string that are looked up with string
// views, so a lookup makes no copy (use with std::equal_to<>).
struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// ASCII lower-casing of every byte, trail bytes of two-byte characters too:
// the result is a comparison key, not a display form.
void AsciiToLower(std::string& text);

}  // namespace velm
