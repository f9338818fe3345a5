// One second of output with 16 voices playing at mixed rates and formats,
// resampled as they are mixed, against SDL_MixAudioFormat summing the same
// voices already converted to 44100 Hz stereo. Both mix in the callback's
// 1024-frame blocks. A third run measures how long the mixing side waits
// for its lock while another thread changes volumes and plays (it only
// tries the lock, so the wait is the cost of a try).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

using namespace velm::platform;

constexpr size_t kBlock = 1024;
constexpr size_t kSecond = kMixRate;

struct VoiceSpec {
  uint32_t channels, bits, rate;
  int32_t volume;
};

// What a scene of a game plays at once: voices, effects, loops.
constexpr VoiceSpec kVoices[16] = {
    {1, 16, 22050, 0},    {2, 16, 44100, -300},  {1, 16, 11025, -600},  {2, 16, 48000, -100},
    {1, 8, 22050, -900},  {2, 16, 32000, -200},  {1, 16, 16000, -1200}, {2, 8, 11025, -400},
    {1, 16, 44100, -50},  {2, 16, 22050, -700},  {1, 16, 8000, -1500},  {2, 16, 24000, -250},
    {1, 8, 44100, -800},  {2, 16, 96000, -350},  {1, 16, 48000, -450},  {2, 16, 12000, -1000},
};

std::vector<uint8_t> Noise(const VoiceSpec& v, uint32_t seed) {
  PcmFormat f{v.channels, v.bits, v.rate};
  std::vector<uint8_t> pcm(size_t(v.rate) * 2 * f.BlockAlign());  // two seconds
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : pcm) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return pcm;
}

void AddVoices(AudioMixer& mixer, std::vector<uint32_t>* ids = nullptr) {
  for (uint32_t i = 0; i < 16; ++i) {
    const VoiceSpec& s = kVoices[i];
    const uint32_t id = mixer.CreateVoice(PcmFormat{s.channels, s.bits, s.rate}, Noise(s, i), "");
    mixer.SetVoiceVolume(id, s.volume);
    mixer.PlayVoice(id, true);
    if (ids) ids->push_back(id);
  }
}

void BM_MixSixteenVoices(benchmark::State& state) {
  AudioMixer mixer;
  AddVoices(mixer);
  std::vector<int16_t> out(2 * kBlock);
  for (auto _ : state) {
    for (size_t done = 0; done < kSecond; done += kBlock) {
      mixer.Render(out.data(), std::min(kBlock, kSecond - done));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSecond));
}
BENCHMARK(BM_MixSixteenVoices)->Unit(benchmark::kMicrosecond);

// Each voice rendered alone by our mixer at full volume: the converted
// buffers SDL then sums with the voice's volume as its 0..128 factor.
struct Converted {
  std::vector<std::vector<int16_t>> voices;
  std::vector<int> volumes;
  Converted() {
    for (uint32_t i = 0; i < 16; ++i) {
      const VoiceSpec& s = kVoices[i];
      AudioMixer one;
      const uint32_t id = one.CreateVoice(PcmFormat{s.channels, s.bits, s.rate}, Noise(s, i), "");
      one.PlayVoice(id, true);
      std::vector<int16_t> pcm(2 * kSecond);
      one.Render(pcm.data(), kSecond);
      voices.push_back(std::move(pcm));
      volumes.push_back(int(VolumeGain(s.volume) * int64_t(SDL_MIX_MAXVOLUME) >> 16));
    }
  }
};

void ref_SdlMixAudioFormat(benchmark::State& state) {
  static const Converted converted;
  std::vector<int16_t> out(2 * kBlock);
  for (auto _ : state) {
    for (size_t done = 0; done < kSecond; done += kBlock) {
      const size_t n = std::min(kBlock, kSecond - done);
      std::memset(out.data(), 0, n * 4);
      for (size_t v = 0; v < 16; ++v) {
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                           reinterpret_cast<const Uint8*>(converted.voices[v].data() + 2 * done),
                           AUDIO_S16SYS, Uint32(n * 4), converted.volumes[v]);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSecond));
}
BENCHMARK(ref_SdlMixAudioFormat)->Unit(benchmark::kMicrosecond);

// The callback's wait for the lock while the engine side changes volumes,
// stops and plays voices and writes a stream as fast as it can: the
// longest wait and the longest hold in the run, in microseconds, and how
// many trades a busy lock put off to the next block.
void BM_CallbackLockWaitUnderLoad(benchmark::State& state) {
  AudioMixer mixer;
  std::vector<uint32_t> ids;
  AddVoices(mixer, &ids);
  const uint32_t stream = mixer.CreateStream(PcmFormat{2, 16, kMixRate}, kMixRate, "");
  mixer.StartStream(stream);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> updates{0};
  std::thread engine([&] {
    std::vector<int16_t> pcm(2 * 512, 100);
    uint32_t k = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const uint32_t id = ids[k % ids.size()];
      mixer.SetVoiceVolume(id, -int32_t(k % 2000));
      if (k % 7 == 0) {
        mixer.StopVoice(id);
        mixer.PlayVoice(id, true);
      }
      mixer.WriteStream(stream, pcm.data(), pcm.size() * 2);
      mixer.GetStreamStatus(stream);
      ++k;
      updates.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<int16_t> out(2 * kBlock);
  mixer.ResetLockWait();
  for (auto _ : state) {
    mixer.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  stop.store(true);
  engine.join();
  state.counters["max_lock_wait_us"] = double(mixer.MaxLockWaitNs()) / 1000.0;
  state.counters["max_lock_hold_us"] = double(mixer.MaxLockHoldNs()) / 1000.0;
  state.counters["deferred_trades"] = double(mixer.DeferredTrades());
  state.counters["blocks"] = double(state.iterations());
  state.counters["engine_updates"] = double(updates.load());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_CallbackLockWaitUnderLoad)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
