// Sound decoding: compressed wave data to PCM, whole Ogg files for the
// channel loader, and a streaming decoder for the music player. Pure
// codecs: no backend involved. Every decode refuses bad bytes and output
// over its limit; nothing here logs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wave_format.h"

namespace velm::platform {

// 16-bit signed little-endian samples, channels interleaved.
struct PcmSound {
  int32_t channels = 0;
  int32_t samplesPerSecond = 0;
  std::vector<uint8_t> bytes;
  int32_t BlockAlign() const { return channels * 2; }
  int64_t Frames() const { return channels > 0 ? int64_t(bytes.size()) / BlockAlign() : 0; }
};

// The bytes ConvertWaveToPcm makes of `sourceBytes` bytes of data in
// `format`, when the format alone tells (fixed-size samples, whole ADPCM
// blocks); -1 when only decoding can tell.
int64_t ConvertedPcmLength(const WaveFormat& format, int64_t sourceBytes);

// Wave data of any tag the decoders know (ADPCM, mu-law, A-law, MPEG audio,
// IEEE float, PCM wider than 16 bits, the extensible record) to 16-bit PCM
// of the channels and rate it decodes to. False when nothing decodes or the
// PCM would pass `maxBytes`; undecodable packets inside are skipped.
bool ConvertWaveToPcm(const WaveFormat& format, const uint8_t* data, size_t size, int64_t maxBytes, PcmSound& out);

// A whole Ogg file (Vorbis, or any audio the Ogg container carries).
bool DecodeOggFile(const std::string& path, int64_t maxBytes, PcmSound& out);
bool DecodeOggMemory(const uint8_t* data, size_t size, int64_t maxBytes, PcmSound& out);

// A whole RIFF wave file of any data the decoders know.
bool DecodeWaveFileWhole(const std::string& path, int64_t maxBytes, PcmSound& out);

// Any sound file the decoders know (Ogg, MP3, WAV, FLAC), read in pieces.
class AudioStream {
 public:
  AudioStream();
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // From the next Open: resampled to this rate and channel count (0 keeps
  // the source's).
  void SetOutputFormat(int32_t samplesPerSecond, int32_t channels);
  // Open closes what was open first. The memory must outlive the stream.
  bool Open(const std::string& path);
  bool OpenMemory(const uint8_t* data, size_t size);
  // The sound of a movie file (AVI, MPEG, MP4, Matroska ...).
  bool OpenMovie(const std::string& path);
  void Close();
  bool IsOpen() const;
  int32_t Channels() const;
  int32_t SamplesPerSecond() const;
  // Seconds, -1 when the file does not tell.
  double Duration() const;
  // Up to `frames` frames into `dst` (room for frames * Channels()); the
  // frames written, 0 at the end or after an error.
  int64_t Read(int16_t* dst, int64_t frames);
  // The next Read starts at `seconds` (clamped at 0); false when the file
  // cannot seek.
  bool Seek(double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velm::platform
