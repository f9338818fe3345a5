// The save stream: one flat byte image of little-endian 32-bit integers and
// NUL-terminated Shift-JIS strings, with no header, lengths or padding. The
// writer appends to the process's SaveImage; the reader walks a save file's
// bytes, which are outside data.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velm {

// The memory image of the last checkpoint, and behind it, once a save has
// happened since, the log section. It grows as the state needs (a thousand
// long sprite names alone pass any fixed size) and is rewound, never freed,
// at every checkpoint, so a checkpoint allocates nothing once it has room.
class SaveImageT {
 public:
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }

 private:
  friend class SaveWriter;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
extern SaveImageT SaveImage;

class SaveWriter {
 public:
  static constexpr bool kWriting = true;

  explicit SaveWriter(SaveImageT& image) : image_(image) {}
  // The image empty again, its room kept.
  void Rewind() { image_.size_ = 0; }
  size_t size() const { return image_.size_; }

  // Room for `n` more bytes; the puts below are unchecked after it.
  void Reserve(size_t n) {
    if (image_.capacity_ - image_.size_ < n) [[unlikely]] Grow(n);
  }
  // `n` bytes at the end of the image for the caller to fill through the
  // Store helpers: a loop that keeps its own pointer in a register.
  uint8_t* Claim(size_t n) {
    Reserve(n);
    uint8_t* at = image_.bytes_.get() + image_.size_;
    image_.size_ += n;
    return at;
  }
  static uint8_t* StoreInt(uint8_t* at, int32_t v) {
    uint32_t u = uint32_t(v);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    std::memcpy(at, &u, 4);
    return at + 4;
  }
  static uint8_t* StoreString(uint8_t* at, std::string_view s) {
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at[s.size()] = 0;
    return at + s.size() + 1;
  }
  void PutInt(int32_t v) {
    uint32_t u = uint32_t(v);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    std::memcpy(image_.bytes_.get() + image_.size_, &u, 4);
    image_.size_ += 4;
  }
  void PutString(std::string_view s) {
    uint8_t* at = image_.bytes_.get() + image_.size_;
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at[s.size()] = 0;
    image_.size_ += s.size() + 1;
  }

  // The transfer interface the item list is written against.
  void Int(const int32_t& v) {
    Reserve(4);
    PutInt(v);
  }
  void Str(std::string_view s) {
    Reserve(s.size() + 1);
    PutString(s);
  }
  void Str(const std::string& s, size_t) { Str(std::string_view(s)); }
  template <size_t N>
  void Str(const char (&field)[N]) {
    Str(std::string_view(field, strnlen(field, N)));
  }

 private:
  void Grow(size_t n);
  SaveImageT& image_;
};

// Reads items from a save file's bytes. A file that ends early gives 0 for
// every missing integer and "" for every missing string; a string longer
// than its destination is cut there on a character boundary and the rest
// up to its NUL skipped, so the items behind it stay aligned.
class SaveReader {
 public:
  static constexpr bool kWriting = false;

  SaveReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  void Reserve(size_t) {}
  int32_t GetInt() {
    if (end_ - at_ < 4) {
      at_ = end_;
      return 0;
    }
    uint32_t u;
    std::memcpy(&u, at_, 4);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    at_ += 4;
    return int32_t(u);
  }
  // The string's bytes up to `cap`, cut on a character boundary.
  std::string_view GetString(size_t cap);
  bool AtEnd() const { return at_ >= end_; }
  size_t remaining() const { return size_t(end_ - at_); }

  void Int(int32_t& v) { v = GetInt(); }
  void Str(std::string& s, size_t cap) { s.assign(GetString(cap)); }
  // A fixed field of N bytes: at most N - 1 and the NUL.
  template <size_t N>
  void Str(char (&field)[N]) {
    const std::string_view s = GetString(N - 1);
    std::memcpy(field, s.data(), s.size());
    field[s.size()] = '\0';
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace velm
