// The RIFF wave reader over arbitrary bytes, and the converter over what
// it accepts (and the Ogg decoder over Ogg pages), under a small size
// bound. A refused file is a correct outcome; a crash, an overrun or a
// sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound_decode.h"
#include "sound/riff.h"

using namespace velm;

// Decoding is the slow part; bigger inputs only test the reader.
constexpr size_t kFuzzDecodeBytes = 64 << 10;
constexpr int64_t kFuzzPcmBytes = 4 << 20;

void CheckPcm(const platform::PcmSound& pcm, bool ok) {
  if (!ok) {
    if (!pcm.bytes.empty()) __builtin_trap();
    return;
  }
  if (pcm.channels <= 0 || pcm.samplesPerSecond <= 0 || pcm.bytes.empty() ||
      int64_t(pcm.bytes.size()) > kFuzzPcmBytes || pcm.bytes.size() % size_t(pcm.BlockAlign())) {
    __builtin_trap();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the input is caught.
  std::vector<uint8_t> bytes(data, data + size);
  WaveLayout w;
  const WaveError e = ParseWave(bytes.data(), bytes.size(), w);
  if (e == WaveError::kNone) {
    if (w.presentLength <= 0 || w.presentLength > w.dataLength || w.dataLength > kMaxSoundBytes ||
        w.dataOffset < 0 || w.dataOffset + w.presentLength > int64_t(size) ||
        w.format.extra.size() > kWaveFormatBufferBytes - kWaveFormatWithExtraSizeBytes) {
      __builtin_trap();
    }
    platform::ConvertedPcmLength(w.format, w.dataLength);
    if (w.format.tag != kWaveTagPcm && size <= kFuzzDecodeBytes) {
      platform::PcmSound pcm;
      const bool ok = platform::ConvertWaveToPcm(w.format, bytes.data() + w.dataOffset, size_t(w.presentLength),
                                                 kFuzzPcmBytes, pcm);
      CheckPcm(pcm, ok);
    }
  }
  if (size >= 4 && size <= kFuzzDecodeBytes && std::memcmp(data, "OggS", 4) == 0) {
    platform::PcmSound pcm;
    CheckPcm(pcm, platform::DecodeOggMemory(bytes.data(), bytes.size(), kFuzzPcmBytes, pcm));
  }
  return 0;
}
