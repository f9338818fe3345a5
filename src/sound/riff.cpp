#include "sound/riff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velm {
namespace {

// One cursor over the file or the buffer; Next gives -1 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Next() = 0;
  // False when fewer than n bytes remain (the cursor then stands at the end).
  virtual bool Read(uint8_t* dst, size_t n) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Next() override { return at_ < size_ ? data_[at_++] : -1; }
  bool Read(uint8_t* dst, size_t n) override {
    if (n > size_ - at_) {
      at_ = size_;
      return false;
    }
    if (n) std::memcpy(dst, data_ + at_, n);
    at_ += n;
    return true;
  }
  int64_t Position() const override { return int64_t(at_); }
  int64_t Size() const override { return int64_t(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file, int64_t size) : file_(file), size_(size) {}
  int Next() override {
    const int c = std::getc(file_);
    if (c != EOF) ++at_;
    return c == EOF ? -1 : c;
  }
  bool Read(uint8_t* dst, size_t n) override {
    const size_t got = n ? std::fread(dst, 1, n, file_) : 0;
    at_ += int64_t(got);
    return got == n;
  }
  int64_t Position() const override { return at_; }
  int64_t Size() const override { return size_; }

 private:
  std::FILE* file_;
  int64_t size_;
  int64_t at_ = 0;
};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A byte that breaks a partial match restarts the comparison with the byte
// after it: it is not itself tried as the tag's first letter, so "ffmt "
// holds no "fmt ". Files depend on what the loader has always found.
bool ScanForTag(ByteSource& in, const char* tag) {
  size_t matched = 0;
  for (int c; (c = in.Next()) >= 0;) {
    if (c == uint8_t(tag[matched])) {
      if (++matched == 4) return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

WaveError ReadFormat(ByteSource& in, WaveFormat& format) {
  if (!ScanForTag(in, "fmt ")) return WaveError::kNoFormat;
  uint8_t word[4];
  if (!in.Read(word, 4)) return WaveError::kNoFormat;
  const uint32_t n = Le32(word);
  if (n > kWaveFormatBufferBytes) return WaveError::kFormatTooLong;
  uint8_t record[kWaveFormatBufferBytes] = {};
  if (!in.Read(record, n)) return WaveError::kNoFormat;
  if (n < kWaveFormatBasicBytes) return WaveError::kFormatTooShort;
  format.tag = Le16(record);
  format.channels = Le16(record + 2);
  format.samplesPerSecond = Le32(record + 4);
  format.avgBytesPerSecond = Le32(record + 8);
  format.blockAlign = Le16(record + 12);
  format.bitsPerSample = Le16(record + 14);
  format.extra.clear();
  // PCM has no extra bytes; any other tag names how many follow, and they
  // must lie inside the chunk.
  if (format.tag == kWaveTagPcm) return WaveError::kNone;
  if (n < kWaveFormatWithExtraSizeBytes) return WaveError::kFormatTooShort;
  const size_t extraSize = Le16(record + 16);
  if (extraSize > n - kWaveFormatWithExtraSizeBytes) return WaveError::kFormatTooShort;
  format.extra.assign(record + kWaveFormatWithExtraSizeBytes, record + kWaveFormatWithExtraSizeBytes + extraSize);
  return WaveError::kNone;
}

WaveError ReadLayout(ByteSource& in, WaveLayout& out) {
  out = WaveLayout{};
  if (WaveError e = ReadFormat(in, out.format); e != WaveError::kNone) return e;
  if (!ScanForTag(in, "data")) return WaveError::kNoData;
  uint8_t word[4];
  if (!in.Read(word, 4)) return WaveError::kNoData;
  const uint32_t declared = Le32(word);
  out.dataOffset = in.Position();
  const int64_t remaining = std::max<int64_t>(0, in.Size() - out.dataOffset);
  out.dataLength = declared == kWaveStreamedLength ? remaining : int64_t(declared);
  out.presentLength = std::min(out.dataLength, remaining);
  if (out.presentLength == 0) return WaveError::kEmptyData;
  if (out.dataLength > kMaxSoundBytes) return WaveError::kTooLarge;
  return WaveError::kNone;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

WaveError ParseWave(const uint8_t* data, size_t size, WaveLayout& out) {
  MemorySource in(data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0);
  const WaveError e = ReadLayout(in, out);
  if (e != WaveError::kNone) out = WaveLayout{};
  return e;
}

WaveError LoadWaveFile(const std::string& path, WaveLayout& out, std::vector<uint8_t>& sound) {
  out = WaveLayout{};
  sound.clear();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return WaveError::kUnreadable;
  if (fseeko(file.get(), 0, SEEK_END) != 0) return WaveError::kUnreadable;
  const int64_t size = ftello(file.get());
  if (size < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) return WaveError::kUnreadable;
  FileSource in(file.get(), size);
  WaveError e = ReadLayout(in, out);
  if (e == WaveError::kNone) {
    sound.resize(size_t(out.presentLength));
    // The file may have shrunk since its size was taken.
    if (!in.Read(sound.data(), sound.size())) e = WaveError::kUnreadable;
  }
  if (e != WaveError::kNone) {
    out = WaveLayout{};
    sound.clear();
  }
  return e;
}

}  // namespace velm
