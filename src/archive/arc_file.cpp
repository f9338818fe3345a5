/*
 * Moves archive bytes in and extracted bytes out through one 64 KiB buffer per ArcFile, and reads
 * the layout's big-endian numbers and NUL-ended names on top of it. When reading, Read and Peek
 * drain the buffer and call Fill once it is empty; the position is bufStart_ plus pos_, so Seek
 * touches no descriptor. When writing, Write gathers bytes up to end_ and Flush hands them to the
 * file. A failed write is remembered until the next open for writing, so Close's result tells
 * whether the output is whole.
 */
#include "archive/arc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace velm {
namespace {

constexpr size_t kBufferSize = size_t(64) << 10;

}  // namespace

ArcFile archiveInFile;
ArcFile extractOutFile;

bool ArcFile::OpenRead(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A folder opens on Linux but is no archive.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Fields are set only after every check has passed, so a failed open leaves the stream closed.
  fd_ = fd;
  writing_ = false;
  length_ = int64_t(st.st_size);
  limit_ = length_;
  if (!buf_) buf_.reset(new uint8_t[kBufferSize]);
  bufStart_ = 0;
  pos_ = end_ = 0;
  return true;
}

bool ArcFile::OpenWrite(const std::string& path) {
  Close();
  return AttachWriter(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

bool ArcFile::CreateNew(const std::string& path) {
  Close();
  return AttachWriter(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool ArcFile::AttachWriter(int fd) {
  if (fd < 0) return false;
  fd_ = fd;
  writing_ = true;
  writeFailed_ = false;
  length_ = limit_ = 0;
  if (!buf_) buf_.reset(new uint8_t[kBufferSize]);
  bufStart_ = 0;
  pos_ = end_ = 0;
  return true;
}

bool ArcFile::Close() {
  if (fd_ < 0) return true;
  bool ok = true;
  if (writing_) ok = Flush();
  // Closing can report a delayed write error, which matters only for output.
  if (::close(fd_) != 0 && writing_) ok = false;
  fd_ = -1;
  writing_ = false;
  length_ = limit_ = 0;
  bufStart_ = 0;
  pos_ = end_ = 0;
  return ok;
}

void ArcFile::SetLimit(int64_t end) {
  limit_ = end < length_ ? end : length_;
  // Bytes already buffered past the new limit are dropped.
  int64_t keep = limit_ - bufStart_;
  // Never cuts below the read position: with pos_ 100, a limit at buffer byte 50 leaves end_ at
  // 100, and the next Fill sees the limit passed.
  if (keep < int64_t(pos_)) keep = int64_t(pos_);
  if (keep < int64_t(end_)) end_ = size_t(keep);
}

void ArcFile::Seek(int64_t position) {
  if (position < 0) position = 0;
  // The end itself counts as inside; the next read then refills from there. With bufStart_ 65536
  // and a full buffer, position 70000 gives pos_ 4464.
  if (position >= bufStart_ && position <= bufStart_ + int64_t(end_)) {
    pos_ = size_t(position - bufStart_);
    return;
  }
  bufStart_ = position;
  pos_ = end_ = 0;
}

bool ArcFile::Fill() {
  if (fd_ < 0 || writing_) return false;
  int64_t at = Tell();
  if (at >= limit_) return false;
  // The window moves before the read, so a failed read leaves an empty buffer at an unchanged
  // Tell().
  bufStart_ = at;
  pos_ = end_ = 0;
  size_t want = kBufferSize;
  if (int64_t(want) > limit_ - at) want = size_t(limit_ - at);
  for (;;) {
    ssize_t n = ::pread(fd_, buf_.get(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    end_ = size_t(n);
    return true;
  }
}

size_t ArcFile::Read(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Fill()) break;
    size_t take = end_ - pos_;
    if (take > n - done) take = n - done;
    std::memcpy(out + done, buf_.get() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

size_t ArcFile::Peek(const uint8_t*& data) {
  if (pos_ == end_ && !Fill()) return 0;
  data = buf_.get() + pos_;
  return end_ - pos_;
}

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool ArcFile::Flush() {
  if (!WriteAll(fd_, buf_.get(), end_)) writeFailed_ = true;
  // Emptied even after a failure; writeFailed_ keeps the loss known.
  end_ = 0;
  return !writeFailed_;
}

bool ArcFile::Write(const void* src, size_t n) {
  if (fd_ < 0 || !writing_) return false;
  const auto* in = static_cast<const uint8_t*>(src);
  // Whole buffers' worth go straight to the file (a decoder's chunks).
  if (end_ == 0 && n >= kBufferSize) {
    // Needs an empty buffer, or bytes still waiting there would land after these.
    if (!WriteAll(fd_, in, n)) writeFailed_ = true;
    return !writeFailed_;
  }
  while (n > 0) {
    if (end_ == kBufferSize && !Flush()) return false;
    size_t take = kBufferSize - end_;
    if (take > n) take = n;
    std::memcpy(buf_.get() + end_, in, take);
    end_ += take;
    in += take;
    n -= take;
  }
  return !writeFailed_;
}

bool OpenArcFile(ArcFile& record, const std::string& path, const char* mode) {
  if (mode && mode[0] == 'w') {
    // No lookup on disk here, since a file to be created need not exist yet.
    std::string onDisk = path;
    for (char& c : onDisk) {
      if (c == '\\') c = '/';
    }
    return record.OpenWrite(onDisk);
  }
  std::string onDisk = platform::FindPath(path);
  return !onDisk.empty() && record.OpenRead(onDisk);
}

bool ReadBE16(ArcFile& record, uint32_t& out) {
  uint8_t b[2];
  if (record.Read(b, 2) != 2) return false;
  out = uint32_t(b[0]) << 8 | b[1];
  return true;
}

bool ReadBE32(ArcFile& record, uint32_t& out) {
  uint8_t b[4];
  if (record.Read(b, 4) != 4) return false;
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
  // int.
  out = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return true;
}

bool ReadCString(ArcFile& record, std::string& out) {
  out.clear();
  for (;;) {
    const uint8_t* data;
    size_t n = record.Peek(data);
    if (n == 0) return false;
    // Counts across refills: after 100 bytes from one span, 156 remain, enough for a 255-byte name
    // and its NUL.
    size_t room = kArcNameMax + 1 - out.size();
    size_t scan = n < room ? n : room;
    const void* nul = std::memchr(data, 0, scan);
    if (nul) {
      size_t len = size_t(static_cast<const uint8_t*>(nul) - data);
      out.append(reinterpret_cast<const char*>(data), len);
      record.Skip(len + 1);
      return true;
    }
    out.append(reinterpret_cast<const char*>(data), scan);
    record.Skip(scan);
    if (out.size() > kArcNameMax) return false;
  }
}

}  // namespace velm
