// The low-level readers every archive routine shares: one buffered stream
// per archive file, and the big-endian fields of the archive layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace velm {

// An archive file opened for reading (or an extraction's output opened for
// writing): a buffered stream over one descriptor with the length the file
// had when it was opened. Reads never pass `limit()`: the file's length, or
// the end of the member that OpenArchiveMember positioned the stream at.
class ArcFile {
 public:
  ArcFile() = default;
  ~ArcFile() { Close(); }
  ArcFile(const ArcFile&) = delete;
  ArcFile& operator=(const ArcFile&) = delete;

  // `path` is a path on disk (FindPath's result); false when it is not a
  // regular file that can be read.
  bool OpenRead(const std::string& path);
  // Creates or empties the file.
  bool OpenWrite(const std::string& path);
  // Creates a file that must not exist yet, private to this user, never
  // through a link; false when it exists or cannot be made.
  bool CreateNew(const std::string& path);
  // False when a file opened for writing lost bytes (a full disk): the
  // copy is not what was written to it.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  int64_t length() const { return length_; }
  int64_t limit() const { return limit_; }
  // Reads stop at `end` (never beyond the file's length as taken at open).
  void SetLimit(int64_t end);
  int64_t Tell() const { return bufStart_ + int64_t(pos_); }
  // A position past the limit reads nothing.
  void Seek(int64_t position);

  // The next byte, or -1 at the limit or the end of the file.
  int ReadByte() {
    if (pos_ == end_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  size_t Read(void* dst, size_t n);
  // The buffered bytes at the read position (refilled when none are left),
  // without consuming them; 0 at the limit or the end of the file.
  size_t Peek(const uint8_t*& data);
  // Consumes bytes that Peek showed.
  void Skip(size_t n) { pos_ += n; }

  // Write mode: buffered; false once a write failed.
  bool Write(const void* src, size_t n);

 private:
  bool AttachWriter(int fd);
  bool Fill();
  bool Flush();

  int fd_ = -1;
  bool writing_ = false;
  bool writeFailed_ = false;
  int64_t length_ = 0;
  int64_t limit_ = 0;
  std::unique_ptr<uint8_t[]> buf_;
  int64_t bufStart_ = 0;  // file offset of buf_[0]
  size_t pos_ = 0, end_ = 0;
};

// The archive reader state of the process, one reader at a time on the main
// thread: the archive being read (the LZSS and spb readers take their bytes
// from wherever the caller positioned it) and an extraction's output.
extern ArcFile archiveInFile;
extern ArcFile extractOutFile;

// Opens `path` (`\` or `/`, any letter case) in `mode` ("rb" for archives;
// a mode beginning with `w` creates the file). False when it cannot be opened.
bool OpenArcFile(ArcFile& record, const std::string& path, const char* mode);
// False when the file ends before the field is complete.
bool ReadBE16(ArcFile& record, uint32_t& out);
bool ReadBE32(ArcFile& record, uint32_t& out);
// Names in the directory: at most 255 bytes before their NUL.
constexpr size_t kArcNameMax = 255;
// The bytes up to the NUL (not included in `out`). False when the file ends
// first, or when no NUL comes within 256 bytes: a directory entry can then
// not be trusted, so its reader stops there.
bool ReadCString(ArcFile& record, std::string& out);

// Packed bytes of a member, from memory or from a file's buffer span by
// span, at most `left` of them beyond the current span. The decoders read
// `p` up to `end` and ask for the next span.
struct ByteSpans {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* spanStart = nullptr;
  ArcFile* file = nullptr;
  int64_t left = 0;

  bool NextSpan() {
    if (!file) return false;
    file->Skip(size_t(end - spanStart));
    spanStart = p = end;
    if (left <= 0) return false;
    const uint8_t* data;
    size_t n = file->Peek(data);
    if (n == 0) return false;
    if (int64_t(n) > left) n = size_t(left);
    left -= int64_t(n);
    spanStart = p = data;
    end = data + n;
    return true;
  }
  // Gives the file back what was taken of the current span.
  void Finish() {
    if (file) file->Skip(size_t(p - spanStart));
    spanStart = p;
  }
};

inline uint32_t LoadBE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

}  // namespace velm
