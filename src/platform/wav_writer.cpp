/*
 * Streams 16-bit samples into a WAV file under a temporary name and gives it the real name only at
 * the end. Open writes a header with a zero data length to hold the place, Append and
 * AppendSilence add samples behind it and count the bytes, and Finish goes back to fill in the
 * true lengths. A failed write sets a flag that stops further appending and makes Finish report
 * failure.
 */
#include "platform/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio_mixer.h"

namespace velm::platform {
namespace {

// Low byte first whatever the host's byte order, as RIFF wants: 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

void Header(uint8_t* h, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. kMaxDataBytes
  // keeps this sum within 32 bits.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, kMixChannels);
  Put32(h + 24, kMixRate);
  Put32(h + 28, kMixRate * kMixChannels * 2);
  Put16(h + 32, kMixChannels * 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

WavFileWriter::~WavFileWriter() { Abandon(); }

void WavFileWriter::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(temp_.c_str());
}

bool WavFileWriter::Open(const std::string& path, std::string& error) {
  path_ = path;
  temp_ = path + ".tmp" + std::to_string(::getpid());
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_) {
    error = std::strerror(errno);
    return false;
  }
  uint8_t h[44];
  Header(h, 0);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  return true;
}

void WavFileWriter::Append(const int16_t* frames, size_t count) {
  if (!file_ || failed_) return;
  uint64_t bytes = uint64_t(count) * 4;
  if (dataBytes_ + bytes > kMaxDataBytes) {
    // Cut to whole 4-byte frames so left and right stay paired: with 11 bytes of room, 8 are
    // written.
    bytes = (kMaxDataBytes - dataBytes_) / 4 * 4;
    truncated_ = true;
  }
  uint8_t buf[4096];
  const size_t samples = size_t(bytes / 2);
  for (size_t i = 0; i < samples;) {
    const size_t n = std::min(samples - i, sizeof buf / 2);
    for (size_t k = 0; k < n; ++k) Put16(buf + 2 * k, uint16_t(frames[i + k]));
    if (std::fwrite(buf, 1, n * 2, file_) != n * 2) failed_ = true;
    i += n;
  }
  dataBytes_ += bytes;
}

void WavFileWriter::AppendSilence(uint64_t count) {
  static const int16_t zeros[2048] = {};
  while (count > 0 && !failed_ && !truncated_) {
    const size_t n = size_t(std::min<uint64_t>(count, 1024));
    Append(zeros, n);
    count -= n;
  }
}

bool WavFileWriter::Finish(std::string& error) {
  if (!file_) return true;
  uint8_t h[44];
  Header(h, uint32_t(dataBytes_));
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  std::string why = ok ? "" : std::strerror(errno ? errno : EIO);
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  file_ = nullptr;
  // Renamed only after fclose, which flushes the last buffered bytes and can itself fail.
  if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temp_.c_str());
    error = why;
  }
  return ok;
}

}  // namespace velm::platform
