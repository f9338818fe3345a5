// The software mixer behind the audio device: whole-buffer voices and
// streams summed into 44100 Hz, 16-bit stereo. Both backends consume its
// output: the headless one on the virtual clock, the desktop one in the
// sound card's callback (or a silent sink paced by the real clock).
//
// Arithmetic, so that the same input always gives the same bytes:
// - a voice's position is 32.32 fixed point in source frames; each output
//   frame adds step = floor(rate * 2^32 / 44100) (truncated: a voice runs
//   at most one part in 2^32 slow);
// - between frames a and b the sample is a + floor((b - a) * f / 2^15),
//   f being the top 15 bits of the position's fraction; past the last frame
//   b is the first frame for a looping voice and the last frame again for a
//   one-shot one;
// - 8-bit samples are unsigned: (u - 128) * 256; a mono source feeds both
//   sides;
// - the gain is g = round(2^16 * 10^(v / 2000)) for v hundredths of a
//   decibel (v = -10000 is 0); each sample contributes floor(s * g / 2^16);
// - contributions are summed in 32 bits and saturated to 16 at the end.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm::platform {

constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;
constexpr int32_t kVolumeSilent = -10000;
constexpr int32_t kVolumeFull = 0;

// What a voice or a stream holds: interleaved PCM, 8-bit unsigned or
// 16-bit signed little-endian.
struct PcmFormat {
  uint32_t channels = 2;
  uint32_t bitsPerSample = 16;
  uint32_t samplesPerSecond = kMixRate;
  uint32_t BlockAlign() const { return channels * (bitsPerSample / 8); }
};

// 1 or 2 channels, 8 or 16 bits, 100..200000 Hz.
bool IsVoiceFormat(const PcmFormat& format);
// Streams come already at the mix rate (their decoders resample): 16-bit,
// 1 or 2 channels, 44100 Hz.
bool IsStreamFormat(const PcmFormat& format);
// A volume a device accepts: kVolumeSilent..kVolumeFull.
bool IsDeviceVolume(int32_t volume);
// Q16 gain of an accepted volume (65536 at 0, 0 at -10000).
int32_t VolumeGain(int32_t volume);
// floor(rate * 2^32 / 44100).
uint64_t ResampleStep(uint32_t samplesPerSecond);

// Auto-reset events the mixer signals (a one-shot voice ended, a voice was
// stopped, a stream drained or wants data). A fixed table that lives for
// the process: handles stay valid, and the mixing side touches them
// without a lock. Handle 0 is none.
using AudioEvent = uint32_t;
constexpr uint32_t kMaxAudioEvents = 1024;
AudioEvent CreateAudioEvent();  // not signalled; 0 when the table is full
void SignalAudioEvent(AudioEvent event);
void ResetAudioEvent(AudioEvent event);
// Test-and-clear without waiting: whether it was signalled.
bool TestAudioEvent(AudioEvent event);
// Forgets every event (tests).
void ResetAudioEvents();

// What happened while mixing, for the headless log.
struct MixEvent {
  enum Kind { VoiceEnded, StreamEnded, StreamUnderrun } kind;
  std::string label;
  // The output frame of the Render call it belongs to: the last frame
  // heard for an end, the first silent one for an underrun.
  size_t frame = 0;
};

struct StreamStatus {
  bool known = false;      // the id names a stream
  bool playing = false;    // started, not paused, not ended
  bool ended = false;      // EndStream was called and every frame was mixed
  bool starving = false;   // it ran dry while playing, before its end
  uint64_t framesMixed = 0;
  uint64_t underrunFrames = 0;  // silent frames while it waited for data
  uint32_t queuedFrames = 0;
  uint32_t capacityFrames = 0;
  uint32_t channels = 0;
};

class AudioMixer {
 public:
  static constexpr uint32_t kMaxVoices = 4095;
  static constexpr uint32_t kMaxStreams = 64;
  // A voice's buffer, like any buffer from outside data, has a bound.
  static constexpr size_t kMaxVoiceBytes = size_t(1) << 30;
  static constexpr uint32_t kMaxStreamFrames = kMixRate * 60;

  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // ---- the engine side: safe from any thread while the mixer mixes ------
  // `pcm` is kept whole; a trailing partial frame is dropped. 0 when the
  // format, the size (no whole frame, over kMaxVoiceBytes) or the table
  // refuses it. Starts stopped at position 0, at volume 0.
  uint32_t CreateVoice(const PcmFormat& format, std::vector<uint8_t> pcm, std::string label);
  // A playing voice is stopped first (its end event is signalled).
  bool DestroyVoice(uint32_t voice);
  bool SetVoiceVolume(uint32_t voice, int32_t volume);  // false: unknown or out of range
  bool PlayVoice(uint32_t voice, bool loop);           // from the current position
  // Signals the end event when it was playing; the position stays.
  bool StopVoice(uint32_t voice);
  bool SetVoicePosition(uint32_t voice, uint32_t frame);  // false past the last frame
  bool GetVoicePosition(uint32_t voice, uint32_t& frame) const;
  bool SetVoiceEndEvent(uint32_t voice, AudioEvent event);
  bool IsVoicePlaying(uint32_t voice) const;
  bool VoiceLabel(uint32_t voice, std::string& label) const;
  uint32_t VoiceFrames(uint32_t voice) const;      // 0 when unknown
  uint32_t VoiceBlockAlign(uint32_t voice) const;  // bytes per frame; 0 when unknown

  // Streams: the engine writes PCM, the mixer consumes it.
  uint32_t CreateStream(const PcmFormat& format, uint32_t capacityFrames, std::string label);
  bool DestroyStream(uint32_t stream);
  // Whole frames only; returns the bytes taken (less when the ring is full).
  // Lock-free against the mixer: one writer per stream.
  size_t WriteStream(uint32_t stream, const void* data, size_t bytes);
  bool StartStream(uint32_t stream);
  bool PauseStream(uint32_t stream);
  // No more data comes: once the queue is mixed it ends and signals its end event.
  bool EndStream(uint32_t stream);
  // Drops what is queued (a seek, a restart); the writer's thread calls it.
  bool FlushStream(uint32_t stream);
  bool SetStreamVolume(uint32_t stream, int32_t volume);
  bool SetStreamEndEvent(uint32_t stream, AudioEvent event);
  // Signalled whenever a mix leaves the ring at most half full.
  bool SetStreamRefillEvent(uint32_t stream, AudioEvent event);
  StreamStatus GetStreamStatus(uint32_t stream) const;
  bool StreamLabel(uint32_t stream, std::string& label) const;

  // Stops and forgets every voice and stream (the device closes).
  void Clear();

  // ---- the mixing side: one consumer at a time ---------------------------
  // Writes `frames` interleaved stereo frames; `events` (may be null)
  // receives what ended. Allocates nothing when `events` is null. It never
  // waits for the engine side: around each block it only tries the lock
  // to trade its results for the engine's changes, and when the lock is
  // busy it goes on with what it has and trades at the next block.
  void Render(int16_t* out, size_t frames, std::vector<MixEvent>* events = nullptr);
  // Whether a mix would be silent and change nothing (no voice or stream plays).
  bool Idle() const { return activeCount_.load(std::memory_order_acquire) == 0; }
  // The longest the mixing side spent taking the lock, and holding it
  // (what the engine side may wait), in ns; trades put off by a busy lock.
  uint64_t MaxLockWaitNs() const { return maxLockWaitNs_.load(std::memory_order_relaxed); }
  uint64_t MaxLockHoldNs() const { return maxLockHoldNs_.load(std::memory_order_relaxed); }
  uint64_t DeferredTrades() const { return deferredTrades_.load(std::memory_order_relaxed); }
  void ResetLockWait();

 private:
  struct Voice;
  struct Stream;
  struct StreamRing;
  struct MixVoice;
  struct MixStream;
  struct Retired;
  static constexpr size_t kChunk = 1024;

  Voice* FindVoice(uint32_t id) const;  // under mutex_
  Stream* FindStream(uint32_t id) const;
  std::shared_ptr<StreamRing> StreamRingOf(uint32_t id) const;
  void UpdateActive();  // under mutex_
  // Under mutex_: what the engine side freed and the mixer no longer reads.
  void TakeFreeable(std::vector<Retired>& out);
  void TryTrade(bool last, size_t base, std::vector<MixEvent>* events);
  void Trade(bool last, size_t base, std::vector<MixEvent>* events);  // under mutex_
  void MixChunk(size_t frames, size_t base);

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;    // fixed size: never reallocated
  std::vector<Stream> streams_;  // fixed size
  uint32_t voiceHigh_ = 0;       // slots [0, voiceHigh_) were ever used
  // Buffers of destroyed voices and streams, kept while the mixer's copy may read them.
  std::vector<Retired> retired_;
  uint64_t tradeCount_ = 0;   // under mutex_
  bool mixerHoldsCopy_ = false;  // under mutex_
  // The mixer's own copy of what plays: touched by the mixing side only.
  std::vector<MixVoice> mixVoices_;
  std::vector<MixStream> mixStreams_;
  std::atomic<uint32_t> activeCount_{0};
  std::atomic<uint64_t> maxLockWaitNs_{0};
  std::atomic<uint64_t> maxLockHoldNs_{0};
  std::atomic<uint64_t> deferredTrades_{0};
  int32_t acc_[kChunk * 2];
};

// How far a clocked consumer is: frame floor(elapsed * 44100 / 1000) is
// due at `elapsed` ms after its start, so many small steps never drift
// from one big one.
class FrameClock {
 public:
  // Frames to consume now to be level with `elapsedMs`.
  uint64_t Due(uint64_t elapsedMs) {
    const uint64_t total = elapsedMs * kMixRate / 1000;
    const uint64_t due = total > consumed_ ? total - consumed_ : 0;
    consumed_ += due;
    return due;
  }
  uint64_t Consumed() const { return consumed_; }

 private:
  uint64_t consumed_ = 0;
};

// The desktop's sink when no sound card opens: a thread that mixes into
// nothing at the real clock's pace, so ends come when they would be heard.
class SilentSink {
 public:
  using Clock = uint64_t (*)();  // milliseconds, monotonic
  SilentSink(AudioMixer& mixer, Clock clock);
  ~SilentSink();
  // Starts the pacing thread; `Pump` alone serves tests.
  void Start();
  void Stop();
  // Mixes what is due at the clock's present reading; returns the frames.
  uint64_t Pump();
  uint64_t Consumed() const { return consumed_.load(); }

 private:
  AudioMixer& mixer_;
  Clock clock_;
  uint64_t startMs_;
  FrameClock frames_;
  std::atomic<uint64_t> consumed_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex pumpMutex_;
  std::vector<int16_t> scratch_;
};

}  // namespace velm::platform
