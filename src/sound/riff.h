// RIFF wave files as the channel loader reads them: the tags "fmt " and
// "data" are found by a byte-wise scan, not by walking the chunk list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wave_format.h"

namespace velm {

// The format record is held in a buffer of this size.
constexpr size_t kWaveFormatBufferBytes = 146;
// The fields every record needs, and the extra-size field after them.
constexpr size_t kWaveFormatBasicBytes = 16;
constexpr size_t kWaveFormatWithExtraSizeBytes = 18;
// A streamed file's data length, written before the length was known.
constexpr uint32_t kWaveStreamedLength = 0xFFFFFFFFu;

using platform::kMaxSoundBytes;
using platform::kWaveTagPcm;
using platform::WaveFormat;

enum class WaveError {
  kNone,
  kUnreadable,      // the file cannot be opened or read
  kNoFormat,        // the file ends before "fmt " and its record
  kFormatTooLong,   // the record would not fit its buffer
  kFormatTooShort,  // shorter than the fields its tag needs
  kNoData,          // the file ends before "data" and its length
  kEmptyData,       // no byte of sound
  kTooLarge,        // more than kMaxSoundBytes
};

struct WaveLayout {
  WaveFormat format;
  // Where the sound starts, from the start of the file or buffer.
  int64_t dataOffset = 0;
  // The length the sound occupies: the data chunk's length, or the bytes
  // present for a streamed file.
  int64_t dataLength = 0;
  // The bytes of it the file holds (a file cut short holds fewer; the rest
  // plays as silence).
  int64_t presentLength = 0;
};

// A wave file in memory; the sound is data[dataOffset, dataOffset + presentLength).
WaveError ParseWave(const uint8_t* data, size_t size, WaveLayout& out);
// A wave file on disk (a path FindPath gave), with the bytes of sound it holds.
WaveError LoadWaveFile(const std::string& path, WaveLayout& out, std::vector<uint8_t>& sound);

}  // namespace velm
