// A 44100 Hz 16-bit stereo WAV file written as the mix goes, into a
// temporary file beside the target that Finish renames over it, so an
// interrupted session never leaves half a file under the name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace velm::platform {

class WavFileWriter {
 public:
  // The data chunk's 32-bit length bounds what one file holds.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WavFileWriter() = default;
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // Interleaved stereo frames; what passes the bound is dropped (Truncated).
  void Append(const int16_t* frames, size_t count);
  void AppendSilence(uint64_t count);
  // Writes the lengths, closes and renames; false (with a reason) when any
  // write failed, and the target is then left as it was.
  bool Finish(std::string& error);
  // Closes and removes the temporary file; the target is left alone.
  void Abandon();
  uint64_t DataBytes() const { return dataBytes_; }
  bool Truncated() const { return truncated_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_, temp_;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
  bool truncated_ = false;
};

}  // namespace velm::platform
