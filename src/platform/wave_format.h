// The wave format record, shared by the engine's RIFF reader and the
// converter below the platform line.
#pragma once
#include <cstdint>
#include <vector>

namespace velm::platform {

// Format tags the loader and the converter name.
constexpr uint16_t kWaveTagPcm = 0x0001;
constexpr uint16_t kWaveTagMsAdpcm = 0x0002;
constexpr uint16_t kWaveTagIeeeFloat = 0x0003;
constexpr uint16_t kWaveTagALaw = 0x0006;
constexpr uint16_t kWaveTagMuLaw = 0x0007;
constexpr uint16_t kWaveTagImaAdpcm = 0x0011;
constexpr uint16_t kWaveTagMpegLayer3 = 0x0055;
constexpr uint16_t kWaveTagExtensible = 0xFFFE;

// One sound's bytes, as read and as decoded.
constexpr int64_t kMaxSoundBytes = int64_t(256) << 20;

struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t avgBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // The bytes the extra-size field counts, after the basic record (none for PCM).
  std::vector<uint8_t> extra;
};

}  // namespace velm::platform
