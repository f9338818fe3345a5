// The mixer. The engine side keeps its tables under mutex_; the mixing side
// works on its own copy of what plays and only tries the lock between
// blocks, to hand back positions and ends and take the engine's changes.
// A destroyed voice's buffer is kept until the mixer's copy no longer
// points into it, and freed by the engine side, never by the mixer.
#include "platform/audio_mixer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace velm::platform {

// ---- formats and volumes ----------------------------------------------------

bool IsVoiceFormat(const PcmFormat& f) {
  // The limits also keep the mixing arithmetic valid: a frame is 1, 2 or 4 bytes, and a rate of at
  // least 100 Hz gives a nonzero ResampleStep, which MixVoiceFrames divides by.
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSecond >= 100 && f.samplesPerSecond <= 200000;
}

// Streams are held to the mix rate because MixChunk copies their frames one for one, with no
// resampling step as voices have.
bool IsStreamFormat(const PcmFormat& f) {
  return (f.channels == 1 || f.channels == 2) && f.bitsPerSample == 16 &&
         f.samplesPerSecond == kMixRate;
}

bool IsDeviceVolume(int32_t volume) { return volume >= kVolumeSilent && volume <= kVolumeFull; }

// Turns hundredths of a decibel into a 16.16 linear factor, where 1 << 16 leaves a sample
// unchanged. For -600 it is 65536 * 10^(-0.3), or 32846, about half the amplitude. The silent end
// is cut to exactly 0, since the formula alone gives a positive number for any finite volume.
int32_t VolumeGain(int32_t volume) {
  if (volume <= kVolumeSilent) return 0;
  if (volume >= kVolumeFull) return 1 << 16;
  return int32_t(std::lround(65536.0 * std::pow(10.0, double(volume) / 2000.0)));
}

// Source frames to advance per output frame, in 32.32 fixed point. At half the mix rate the step
// is 1 << 31, so each source frame spans two output frames. The widening before the shift keeps
// the rate's bits from being lost.
uint64_t ResampleStep(uint32_t samplesPerSecond) {
  return (uint64_t(samplesPerSecond) << 32) / kMixRate;
}

// ---- events -------------------------------------------------------------------

namespace {

// Slot 0 stays unused so that event 0 can mean none. The array is static, so the slot pointers
// kept in voices and streams never dangle, and the mixer can signal through them without a lock.
std::array<std::atomic<bool>, kMaxAudioEvents + 1> eventSignalled{};
std::atomic<uint32_t> eventCount{0};

// Maps an event id to its flag, or to null for 0 and for ids not handed out. Signal accepts that
// null, so a voice given an unknown event simply signals nothing.
std::atomic<bool>* EventSlot(AudioEvent event) {
  if (event == 0 || event > eventCount.load(std::memory_order_acquire)) return nullptr;
  return &eventSignalled[event];
}

void Signal(std::atomic<bool>* slot) {
  if (slot) slot->store(true, std::memory_order_release);
}

}  // namespace

// Hands out ids 1 to kMaxAudioEvents in order, and 0 once they run out. A failed exchange reloads
// n, so the limit is tested again before each new attempt when several threads create events at
// once.
AudioEvent CreateAudioEvent() {
  uint32_t n = eventCount.load();
  do {
    if (n >= kMaxAudioEvents) return 0;
  } while (!eventCount.compare_exchange_weak(n, n + 1));
  eventSignalled[n + 1].store(false);
  return n + 1;
}

void SignalAudioEvent(AudioEvent event) { Signal(EventSlot(event)); }

void ResetAudioEvent(AudioEvent event) {
  if (auto* slot = EventSlot(event)) slot->store(false, std::memory_order_release);
}

// Testing consumes the signal: the exchange reads and clears the flag in one step, so of two
// threads testing the same signal just one gets true. Several signals before a test count as one.
bool TestAudioEvent(AudioEvent event) {
  auto* slot = EventSlot(event);
  return slot && slot->exchange(false, std::memory_order_acq_rel);
}

// Numbering starts again at 1, so an id kept from before this call will name whichever event is
// next created under that number.
void ResetAudioEvents() {
  for (auto& e : eventSignalled) e.store(false);
  eventCount.store(0);
}

// ---- the tables -----------------------------------------------------------------

struct AudioMixer::Voice {
  uint16_t generation = 0;
  bool used = false;
  bool playing = false;
  bool loop = false;
  PcmFormat format;
  std::vector<uint8_t> pcm;
  uint32_t frames = 0;
  uint64_t step = 0;
  uint64_t position = 0;  // 32.32 source frames
  int32_t gain = 1 << 16;
  std::atomic<bool>* endEvent = nullptr;
  std::string label;
  // Bumped when the engine sets the position, or plays or stops: the
  // mixer's older result then yields to the engine's change.
  uint32_t positionSeq = 0;
  uint32_t playSeq = 0;
};

// One writer (the engine's decoder), one reader (the mixer); counters only grow.
struct AudioMixer::StreamRing {
  uint32_t channels = 2;
  uint32_t capacity = 0;  // frames
  std::vector<int16_t> samples;
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> read{0};      // the mixer's
  std::atomic<uint64_t> discard{0};   // a flush: the mixer skips up to here
  // The read side is loaded before written, and the result is floored at 0, so a mix or a flush
  // running at the same time cannot turn the difference into a huge unsigned number.
  uint64_t Queued() const {
    const uint64_t r = std::max(read.load(), discard.load());
    const uint64_t w = written.load();
    return w > r ? w - r : 0;
  }
};

struct AudioMixer::Stream {
  uint16_t generation = 0;
  bool used = false;
  bool playing = false;
  bool endMarked = false;
  bool ended = false;
  bool starving = false;
  int32_t gain = 1 << 16;
  uint64_t framesMixed = 0;
  uint64_t underrunFrames = 0;
  std::atomic<bool>* endEvent = nullptr;
  std::atomic<bool>* refillEvent = nullptr;
  std::shared_ptr<StreamRing> ring;
  std::string label;
  uint32_t playSeq = 0;
};

// The mixer's private copy of a playing voice, used without the lock. The raw pcm pointer stays
// valid because a destroyed voice's buffer goes to retired_ until a later trade has dropped this
// copy.
struct AudioMixer::MixVoice {
  uint32_t id = 0;
  uint32_t positionSeq = 0, playSeq = 0;
  const uint8_t* pcm = nullptr;
  uint32_t frames = 0;
  PcmFormat format;
  uint64_t step = 0, position = 0;
  int32_t gain = 0;
  bool loop = false;
  bool ended = false;
  size_t endedAt = 0;
};

struct AudioMixer::MixStream {
  uint32_t id = 0;
  uint32_t playSeq = 0;
  StreamRing* ring = nullptr;
  int32_t gain = 0;
  bool endMarked = false;
  bool ended = false;
  bool starving = false;
  bool underrunStarted = false;
  size_t endedAt = 0, underrunAt = 0;
  uint64_t mixed = 0, underrun = 0;  // since the last trade
  std::atomic<bool>* refillEvent = nullptr;
};

// A buffer or ring taken from a destroyed voice or stream. One of pcm and ring is filled,
// according to which was destroyed.
struct AudioMixer::Retired {
  uint64_t trade = 0;  // the trade count when it was retired
  std::vector<uint8_t> pcm;
  std::shared_ptr<StreamRing> ring;
};

namespace {

constexpr uint32_t kSlotBits = 12;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

// The low 12 bits hold slot + 1 and the bits above hold the generation, so no id is ever 0. Slot 2
// in generation 5 gives (5 << 12) | 3 = 20483.
uint32_t MakeId(uint32_t slot, uint16_t generation) {
  return (uint32_t(generation) << kSlotBits) | (slot + 1);
}

// The sum is computed as an int, so 0xFFFF + 1 is seen as 0x10000 and wraps to 1. Generation 0 is
// left to slots that have not been used yet.
uint16_t NextGeneration(uint16_t g) { return uint16_t(g + 1 == 0x10000 ? 1 : g + 1); }

uint64_t NanosSince(std::chrono::steady_clock::time_point t) {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count());
}

// A separate load and store, not an atomic maximum: it relies on one thread raising the value at a
// time, which holds while a single thread renders.
void RaiseTo(std::atomic<uint64_t>& max, uint64_t v) {
  if (v > max.load(std::memory_order_relaxed)) max.store(v, std::memory_order_relaxed);
}

}  // namespace

AudioMixer::AudioMixer() : voices_(kMaxVoices), streams_(kMaxStreams) {
  // The mixer's copies never grow while it mixes.
  mixVoices_.reserve(kMaxVoices);
  mixStreams_.reserve(kMaxStreams);
}
AudioMixer::~AudioMixer() = default;

void AudioMixer::ResetLockWait() {
  maxLockWaitNs_.store(0);
  maxLockHoldNs_.store(0);
  deferredTrades_.store(0);
}

// The caller must hold mutex_, and the pointer is good only while it does. A stale id fails on the
// used flag, or on the generation once the slot has been given to another voice.
AudioMixer::Voice* AudioMixer::FindVoice(uint32_t id) const {
  const uint32_t slot = (id & kSlotMask);
  if (slot == 0 || slot > kMaxVoices) return nullptr;
  const Voice& v = voices_[slot - 1];
  if (!v.used || v.generation != uint16_t(id >> kSlotBits)) return nullptr;
  return const_cast<Voice*>(&v);
}

AudioMixer::Stream* AudioMixer::FindStream(uint32_t id) const {
  const uint32_t slot = (id & kSlotMask);
  if (slot == 0 || slot > kMaxStreams) return nullptr;
  const Stream& s = streams_[slot - 1];
  if (!s.used || s.generation != uint16_t(id >> kSlotBits)) return nullptr;
  return const_cast<Stream*>(&s);
}

// Call with mutex_ held after any change to used or playing. The count is recomputed from the
// tables instead of adjusted, so repeated starts or stops cannot make it drift. voiceHigh_ bounds
// the voice scan to slots that have ever been used.
void AudioMixer::UpdateActive() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < voiceHigh_; ++i) n += voices_[i].used && voices_[i].playing;
  for (const Stream& s : streams_) n += s.used && s.playing;
  activeCount_.store(n, std::memory_order_release);
}

// Moves what may be freed into out, with mutex_ held. A buffer retired at trade count 7 may still
// be in the copy made by trade 7; once trade 8 has replaced that copy, 7 < 8 lets it go. When the
// mixer holds no copy, everything can go at once.
void AudioMixer::TakeFreeable(std::vector<Retired>& out) {
  // The mixer's copy was made at the last trade or later: a buffer retired
  // before that trade is no longer in it.
  for (size_t i = 0; i < retired_.size();) {
    if (!mixerHoldsCopy_ || retired_[i].trade < tradeCount_) {
      out.push_back(std::move(retired_[i]));
      // The last entry fills the gap, so i stays where it is to examine the entry just moved in.
      retired_[i] = std::move(retired_.back());
      retired_.pop_back();
    } else {
      ++i;
    }
  }
}

// ---- voices ---------------------------------------------------------------------

uint32_t AudioMixer::CreateVoice(const PcmFormat& format, std::vector<uint8_t> pcm,
                                 std::string label) {
  if (!IsVoiceFormat(format) || pcm.size() > kMaxVoiceBytes) return 0;
  const uint32_t frames = uint32_t(pcm.size() / format.BlockAlign());
  // A voice has at least one frame: MixVoiceFrames computes frames - 1 unsigned, and looping takes
  // the position modulo the length. Ten bytes of 16-bit stereo make 2 frames, with 2 bytes
  // ignored.
  if (frames == 0) return 0;
  // Declared before the lock so that it is destroyed after the lock is released. Large buffers are
  // then freed outside the mutex, which keeps holds short for a mixer that gives up its trade when
  // the lock is taken. The destroy calls and Clear use the same order.
  std::vector<Retired> freed;
  std::lock_guard lock(mutex_);
  TakeFreeable(freed);
  for (uint32_t i = 0; i < kMaxVoices; ++i) {
    Voice& v = voices_[i];
    if (v.used) continue;
    // A new generation, so an id of the slot's earlier voice stays dead.
    v.generation = NextGeneration(v.generation);
    v.used = true;
    v.playing = v.loop = false;
    v.format = format;
    // The swap hands over the memory without copying samples under the lock.
    v.pcm.swap(pcm);
    v.frames = frames;
    v.step = ResampleStep(format.samplesPerSecond);
    v.position = 0;
    v.gain = 1 << 16;
    v.endEvent = nullptr;
    v.label.swap(label);
    ++v.positionSeq;
    ++v.playSeq;
    voiceHigh_ = std::max(voiceHigh_, i + 1);
    return MakeId(i, v.generation);
  }
  return 0;
}

bool AudioMixer::DestroyVoice(uint32_t id) {
  std::vector<Retired> freed;
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  if (v->playing) Signal(v->endEvent);
  v->used = v->playing = false;
  ++v->playSeq;
  Retired r;
  r.trade = tradeCount_;
  // Swapping vectors moves ownership of the heap block but not its address, so a MixVoice still
  // pointing at these samples goes on reading valid memory.
  r.pcm.swap(v->pcm);
  retired_.push_back(std::move(r));
  UpdateActive();
  TakeFreeable(freed);
  return true;
}

bool AudioMixer::SetVoiceVolume(uint32_t id, int32_t volume) {
  if (!IsDeviceVolume(volume)) return false;
  const int32_t gain = VolumeGain(volume);
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  v->gain = gain;
  return true;
}

// The position is left alone, so a stopped voice resumes where it was. playSeq moves even if the
// voice is already playing: an end the mixer reached with its older copy is then ignored in Trade,
// and the voice keeps playing.
bool AudioMixer::PlayVoice(uint32_t id, bool loop) {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  v->loop = loop;
  v->playing = true;
  ++v->playSeq;
  UpdateActive();
  return true;
}

// Stopping a voice that is not playing succeeds without signalling, so an end event is not raised
// twice for one play. The mixer may finish a block from its older copy before its next trade
// silences the voice.
bool AudioMixer::StopVoice(uint32_t id) {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  if (v->playing) {
    v->playing = false;
    ++v->playSeq;
    Signal(v->endEvent);
    UpdateActive();
  }
  return true;
}

bool AudioMixer::SetVoicePosition(uint32_t id, uint32_t frame) {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v || frame >= v->frames) return false;
  v->position = uint64_t(frame) << 32;
  ++v->positionSeq;
  return true;
}

// Gives the position as of the last trade, or as set since by the engine, so during playback it
// trails the mixer by the frames mixed after that trade.
bool AudioMixer::GetVoicePosition(uint32_t id, uint32_t& frame) const {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  frame = uint32_t(v->position >> 32);
  return true;
}

bool AudioMixer::SetVoiceEndEvent(uint32_t id, AudioEvent event) {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  v->endEvent = EventSlot(event);
  return true;
}

bool AudioMixer::IsVoicePlaying(uint32_t id) const {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  return v && v->playing;
}

bool AudioMixer::VoiceLabel(uint32_t id, std::string& label) const {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  if (!v) return false;
  label = v->label;
  return true;
}

uint32_t AudioMixer::VoiceFrames(uint32_t id) const {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  return v ? v->frames : 0;
}

uint32_t AudioMixer::VoiceBlockAlign(uint32_t id) const {
  std::lock_guard lock(mutex_);
  Voice* v = FindVoice(id);
  return v ? v->format.BlockAlign() : 0;
}

// ---- streams -------------------------------------------------------------------

uint32_t AudioMixer::CreateStream(const PcmFormat& format, uint32_t capacityFrames,
                                  std::string label) {
  if (!IsStreamFormat(format) || capacityFrames == 0 || capacityFrames > kMaxStreamFrames) return 0;
  // The ring is allocated and zeroed before the lock is taken, so the mixer is not kept out
  // meanwhile.
  auto ring = std::make_shared<StreamRing>();
  ring->channels = format.channels;
  ring->capacity = capacityFrames;
  ring->samples.assign(size_t(capacityFrames) * format.channels, 0);
  std::vector<Retired> freed;
  std::lock_guard lock(mutex_);
  TakeFreeable(freed);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    Stream& s = streams_[i];
    if (s.used) continue;
    // The generation and playSeq are saved across the reset below. If they restarted at their
    // defaults, an old id for this slot could match the new stream.
    const uint16_t generation = NextGeneration(s.generation);
    const uint32_t playSeq = s.playSeq + 1;
    s = Stream{};
    s.used = true;
    s.generation = generation;
    s.playSeq = playSeq;
    s.ring = std::move(ring);
    s.label.swap(label);
    return MakeId(i, s.generation);
  }
  return 0;
}

// Unlike DestroyVoice, this signals no end event. The ring is retired rather than released,
// because a MixStream may hold a raw pointer to it.
bool AudioMixer::DestroyStream(uint32_t id) {
  std::vector<Retired> freed;
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  s->used = s->playing = false;
  ++s->playSeq;
  Retired r;
  r.trade = tradeCount_;
  r.ring.swap(s->ring);
  retired_.push_back(std::move(r));
  UpdateActive();
  TakeFreeable(freed);
  return true;
}

// Returns a shared reference so that WriteStream can copy samples without holding mutex_. If the
// stream is destroyed during the write, the ring lives until the writer lets go, and the frames
// are simply not heard.
std::shared_ptr<AudioMixer::StreamRing> AudioMixer::StreamRingOf(uint32_t id) const {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  return s ? s->ring : nullptr;
}

size_t AudioMixer::WriteStream(uint32_t id, const void* data, size_t bytes) {
  std::shared_ptr<StreamRing> ring = StreamRingOf(id);
  if (!ring || !data) return 0;
  const size_t frameBytes = size_t(ring->channels) * 2;
  const uint64_t w = ring->written.load(std::memory_order_relaxed);
  // The acquire pairs with the mixer's release of read, so only frames it has finished reading are
  // overwritten. Room is counted from read and not from discard: flushed frames keep their space
  // until the mixer has moved past them.
  const uint64_t r = ring->read.load(std::memory_order_acquire);
  const uint64_t space = ring->capacity - (w - r);
  const uint64_t frames = std::min<uint64_t>(bytes / frameBytes, space);
  const auto* src = static_cast<const uint8_t*>(data);
  // Copies in at most two runs. With capacity 8, w = 14 and r = 9, five frames are queued and
  // three fit: two go to indexes 6 and 7, then one to index 0.
  for (uint64_t done = 0; done < frames;) {
    const uint64_t at = (w + done) % ring->capacity;
    const uint64_t run = std::min<uint64_t>(frames - done, ring->capacity - at);
    std::memcpy(ring->samples.data() + at * ring->channels, src + done * frameBytes,
                size_t(run) * frameBytes);
    done += run;
  }
  // Published after the samples are in place; the release makes them visible to a mixer that sees
  // the new count.
  ring->written.store(w + frames, std::memory_order_release);
  return size_t(frames) * frameBytes;
}

bool AudioMixer::StartStream(uint32_t id) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  // A stream that has ended stays stopped, though the call still returns true; FlushStream clears
  // the ended state, after which it can be started again.
  if (!s->ended && !s->playing) {
    s->playing = true;
    ++s->playSeq;
  }
  UpdateActive();
  return true;
}

bool AudioMixer::PauseStream(uint32_t id) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  if (s->playing) ++s->playSeq;
  s->playing = false;
  UpdateActive();
  return true;
}

bool AudioMixer::EndStream(uint32_t id) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  // Only the mark is set here. The mixer takes it at its next trade and ends the stream once the
  // ring is empty, so frames already queued are still heard. A paused stream does not end until it
  // is started.
  s->endMarked = true;
  return true;
}

bool AudioMixer::FlushStream(uint32_t id) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  // The read counter is the mixer's: it skips to here at its next block.
  s->ring->discard.store(s->ring->written.load());
  // Clearing these lets the stream be used again after an end. The new playSeq makes Trade ignore
  // an end or underrun the mixer found in the data now dropped. The playing flag is unchanged.
  s->ended = s->endMarked = s->starving = false;
  ++s->playSeq;
  return true;
}

bool AudioMixer::SetStreamVolume(uint32_t id, int32_t volume) {
  if (!IsDeviceVolume(volume)) return false;
  const int32_t gain = VolumeGain(volume);
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  s->gain = gain;
  return true;
}

bool AudioMixer::SetStreamEndEvent(uint32_t id, AudioEvent event) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  s->endEvent = EventSlot(event);
  return true;
}

bool AudioMixer::SetStreamRefillEvent(uint32_t id, AudioEvent event) {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  s->refillEvent = EventSlot(event);
  return true;
}

// An unknown id gives the default status with known unset. The mixed and underrun totals are those
// of the last trade, while queuedFrames is read live from the ring, so the two can be a few blocks
// apart.
StreamStatus AudioMixer::GetStreamStatus(uint32_t id) const {
  StreamStatus st;
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return st;
  st.known = true;
  st.playing = s->playing;
  st.ended = s->ended;
  st.starving = s->starving;
  st.framesMixed = s->framesMixed;
  st.underrunFrames = s->underrunFrames;
  st.queuedFrames = uint32_t(s->ring->Queued());
  st.capacityFrames = s->ring->capacity;
  st.channels = s->ring->channels;
  return st;
}

bool AudioMixer::StreamLabel(uint32_t id, std::string& label) const {
  std::lock_guard lock(mutex_);
  Stream* s = FindStream(id);
  if (!s) return false;
  label = s->label;
  return true;
}

// Retires every buffer just as the destroy calls do, so it may run while the mixer is rendering.
// No end events are signalled, and the generations are kept so that old ids stay dead.
void AudioMixer::Clear() {
  std::vector<Retired> freed;
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < voiceHigh_; ++i) {
    Voice& v = voices_[i];
    if (!v.used) continue;
    v.used = v.playing = false;
    ++v.playSeq;
    Retired r;
    r.trade = tradeCount_;
    r.pcm.swap(v.pcm);
    retired_.push_back(std::move(r));
  }
  for (Stream& s : streams_) {
    if (!s.used) continue;
    s.used = s.playing = false;
    ++s.playSeq;
    Retired r;
    r.trade = tradeCount_;
    r.ring.swap(s.ring);
    retired_.push_back(std::move(r));
  }
  UpdateActive();
  TakeFreeable(freed);
}

// ---- mixing ---------------------------------------------------------------------

namespace {

template <int Bits>
inline int32_t Sample(const uint8_t* p) {
  if constexpr (Bits == 8) {
    // 8-bit PCM is unsigned with silence at 128. Scaling by 256 brings it to the 16-bit range: 0
    // becomes -32768, 128 becomes 0 and 255 becomes 32512.
    return (int32_t(p[0]) - 128) * 256;
  } else {
    // Assembled from bytes, low byte first, so the buffer needs no alignment.
    return int32_t(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8));
  }
}

// f15 is the fraction in 1/32768ths: between 0 and 1000 with f15 = 16384 the result is 500.
inline int32_t Lerp(int32_t a, int32_t b, uint32_t f15) {
  // |b - a| < 2^16 and f15 < 2^15: the product fits in 32 bits.
  return a + (((b - a) * int32_t(f15)) >> 15);
}

// Mixes frames [0, n) of a voice into acc; returns how many it produced
// (fewer than n when a one-shot voice reaches its end; a one-shot whose
// last frame was the n-th is left with pos past its end).
template <int Channels, int Bits>
size_t MixVoiceFrames(const uint8_t* pcm, uint32_t frames, bool loop, uint64_t step, uint64_t& pos,
                      int32_t gain, int32_t* acc, size_t n) {
  constexpr size_t kBytes = Channels * (Bits / 8);
  const uint64_t end = uint64_t(frames) << 32;
  const uint64_t lastStart = uint64_t(frames - 1) << 32;
  size_t i = 0;
  while (i < n) {
    // A step of more than a frame can pass the end inside a run.
    if (pos >= end) {
      if (!loop) return i;
      pos -= end;
      // One subtraction covers the usual wrap. The modulo is for buffers shorter than a step: with
      // 1 frame and a step of 4.5, position 4.5 becomes 3.5 and then 0.5.
      if (pos >= end) pos %= end;
    }
    // The run in which frame idx + 1 is inside the buffer: no checks.
    if (pos < lastStart) {
      // Rounds up to the number of steps that start before the last frame. For 4 frames and a step
      // of 0.5 from 0, that is 3 / 0.5 = 6 outputs, at 0 to 2.5, leaving pos at 3.0 for the code
      // below.
      size_t run = size_t((lastStart - pos + step - 1) / step);
      run = std::min(run, n - i);
      // At the mix rate and on a whole frame, each output is exactly one source frame, so
      // interpolation is skipped. The fraction stays 0 through the run.
      if (step == (uint64_t(1) << 32) && (pos & 0xFFFFFFFFu) == 0) {
        const uint8_t* p = pcm + (pos >> 32) * kBytes;
        for (size_t k = 0; k < run; ++k, p += kBytes) {
          const int32_t l = Sample<Bits>(p);
          const int32_t r = Channels == 2 ? Sample<Bits>(p + Bits / 8) : l;
          // With samples of at most 32768 in magnitude and a gain of at most 1 << 16, the product
          // just fits in 32 bits. The sum is left unclipped until all sources are in.
          acc[2 * (i + k)] += (l * gain) >> 16;
          acc[2 * (i + k) + 1] += (r * gain) >> 16;
        }
        pos += uint64_t(run) << 32;
      } else {
        for (size_t k = 0; k < run; ++k) {
          const uint8_t* p = pcm + (pos >> 32) * kBytes;
          // The top 15 bits of the 32-bit fraction: halfway between two frames, 0x80000000 >> 17
          // gives 16384.
          const uint32_t f = uint32_t(pos >> 17) & 0x7FFF;
          const int32_t l = Lerp(Sample<Bits>(p), Sample<Bits>(p + kBytes), f);
          const int32_t r =
              Channels == 2 ? Lerp(Sample<Bits>(p + Bits / 8), Sample<Bits>(p + kBytes + Bits / 8), f)
                            : l;
          acc[2 * (i + k)] += (l * gain) >> 16;
          acc[2 * (i + k) + 1] += (r * gain) >> 16;
          pos += step;
        }
      }
      i += run;
      continue;
    }
    // Within the last frame: its successor is the first frame (looping)
    // or the last one again (one-shot).
    const uint8_t* p = pcm + (pos >> 32) * kBytes;
    const uint8_t* q = loop ? pcm : p;
    const uint32_t f = uint32_t(pos >> 17) & 0x7FFF;
    const int32_t l = Lerp(Sample<Bits>(p), Sample<Bits>(q), f);
    const int32_t r = Channels == 2 ? Lerp(Sample<Bits>(p + Bits / 8), Sample<Bits>(q + Bits / 8), f) : l;
    acc[2 * i] += (l * gain) >> 16;
    acc[2 * i + 1] += (r * gain) >> 16;
    ++i;
    pos += step;
  }
  return i;
}

using VoiceMixFn = size_t (*)(const uint8_t*, uint32_t, bool, uint64_t, uint64_t&, int32_t, int32_t*,
                              size_t);

// Picks the loop once per voice and block, so channel count and sample size are not tested for
// each frame. Whatever is not mono counts as stereo, and not 8-bit as 16-bit, which IsVoiceFormat
// guarantees at creation.
VoiceMixFn VoiceMixer(const PcmFormat& f) {
  if (f.channels == 1) return f.bitsPerSample == 8 ? MixVoiceFrames<1, 8> : MixVoiceFrames<1, 16>;
  return f.bitsPerSample == 8 ? MixVoiceFrames<2, 8> : MixVoiceFrames<2, 16>;
}

inline int16_t Saturate(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

// Adds n frames of every copied voice and stream to acc_, which Render has zeroed. Runs without
// mutex_, touching only the copies, the rings' atomics and the event flags. base is the block's
// offset in the output buffer, used to place ends and underruns.
void AudioMixer::MixChunk(size_t n, size_t base) {
  for (MixVoice& v : mixVoices_) {
    if (v.ended) continue;
    const size_t made = VoiceMixer(v.format)(v.pcm, v.frames, v.loop, v.step, v.position, v.gain, acc_, n);
    // The second test catches a one-shot whose last frame is also the block's last. A 4-frame
    // voice in a 4-frame block returns 4 with its position at the end; by the count alone, the end
    // would be noticed a block late.
    if (made < n || (!v.loop && v.position >= (uint64_t(v.frames) << 32))) {
      // The last frame is mixed: the play ends now, from the start next time.
      v.ended = true;
      v.position = 0;
      // With nothing made at base 0 this wraps to the largest size_t; the min in Trade brings it
      // back to the buffer.
      v.endedAt = base + made - 1;
    }
  }
  for (MixStream& s : mixStreams_) {
    if (s.ended) continue;
    StreamRing& ring = *s.ring;
    // The start is taken before written is loaded. A flush sets discard to a value written had
    // already reached, so the subtraction below cannot go negative.
    uint64_t r = std::max(ring.read.load(std::memory_order_relaxed), ring.discard.load());
    const uint64_t available = ring.written.load(std::memory_order_acquire) - r;
    const size_t take = size_t(std::min<uint64_t>(available, n));
    // At most two runs of the ring, each without a wrap: one division, not one a frame.
    const int16_t* samples = ring.samples.data();
    const int32_t gain = s.gain;
    size_t done = 0;
    size_t from = size_t(r % ring.capacity);
    while (done < take) {
      const size_t run = std::min(take - done, size_t(ring.capacity) - from);
      const int16_t* in = samples + from * ring.channels;
      int32_t* acc = acc_ + 2 * done;
      if (ring.channels == 2) {
        for (size_t k = 0; k < run; ++k) {
          acc[2 * k] += (int32_t(in[2 * k]) * gain) >> 16;
          acc[2 * k + 1] += (int32_t(in[2 * k + 1]) * gain) >> 16;
        }
      } else {
        for (size_t k = 0; k < run; ++k) {
          const int32_t v = (int32_t(in[k]) * gain) >> 16;
          acc[2 * k] += v;
          acc[2 * k + 1] += v;
        }
      }
      done += run;
      from = 0;
    }
    r += take;
    // Stored after the samples have been read: from here on the writer may overwrite them.
    ring.read.store(r, std::memory_order_release);
    s.mixed += take;
    // The writer marks the end after its last write: an empty ring is then
    // the end, heard with its last frame.
    if (take == available && s.endMarked) {
      s.ended = true;
      s.starving = false;
      s.endedAt = base + (take > 0 ? take - 1 : 0);
    } else if (take < n) {
      // An underrun is reported once, at its first missing frame, and only its length grows
      // afterwards. In a 100-frame block with 30 available, underrunAt is base + 30 and 70 frames
      // are added. A block filled completely ends the starving state.
      if (!s.starving && !s.underrunStarted) {
        s.underrunStarted = true;
        s.underrunAt = base + take;
      }
      s.starving = true;
      s.underrun += n - take;
    } else if (take > 0) {
      s.starving = false;
    }
    // Signalled after each block that leaves the ring low, not just on crossing the mark. With
    // capacity 8, that is at 4 frames or fewer.
    if ((ring.written.load(std::memory_order_relaxed) - r) * 2 <= ring.capacity) {
      Signal(s.refillEvent);
    }
  }
}

// Call with mutex_ held. Results go back before the fresh copy is taken, so the copy starts from
// the positions just mixed. last means no block follows in this Render: the copy is dropped and
// the engine may free retired buffers at once.
void AudioMixer::Trade(bool last, size_t base, std::vector<MixEvent>* events) {
  bool changed = false;
  // Results back: unless the engine changed the voice meanwhile, its change winning.
  for (const MixVoice& m : mixVoices_) {
    Voice* v = FindVoice(m.id);
    if (!v) continue;
    // The position is returned even when playSeq has moved on, so a voice stopped by the engine
    // keeps the place the mixer reached.
    if (v->positionSeq == m.positionSeq) v->position = m.position;
    if (m.ended && v->playSeq == m.playSeq) {
      v->playing = false;
      v->position = 0;
      Signal(v->endEvent);
      changed = true;
      if (events) {
        std::string name = v->label;
        if (name.empty()) name.append("#").append(std::to_string(m.id));
        // An end held over from an earlier Render carries an offset into that earlier buffer. At
        // the first trade of a new Render base is 0, so the min reports it at the start of this
        // one.
        events->push_back({MixEvent::VoiceEnded, std::move(name), std::min(m.endedAt, base)});
      }
    }
  }
  for (const MixStream& m : mixStreams_) {
    Stream* s = FindStream(m.id);
    if (!s) continue;
    // The totals are added before the playSeq test, since these frames were mixed even if the
    // stream has since been paused or flushed.
    s->framesMixed += m.mixed;
    s->underrunFrames += m.underrun;
    if (s->playSeq != m.playSeq) continue;
    if (m.underrunStarted && events) {
      events->push_back({MixEvent::StreamUnderrun, s->label, std::min(m.underrunAt, base)});
    }
    s->starving = m.starving;
    if (m.ended) {
      s->playing = false;
      s->ended = true;
      s->starving = false;
      Signal(s->endEvent);
      changed = true;
      if (events) events->push_back({MixEvent::StreamEnded, s->label, std::min(m.endedAt, base)});
    }
  }
  if (changed) UpdateActive();
  ++tradeCount_;
  mixVoices_.clear();
  mixStreams_.clear();
  // Must agree with whether the copies are filled below, because TakeFreeable relies on it to
  // decide what the mixer can still reach.
  mixerHoldsCopy_ = !last;
  if (last) return;
  // The engine's changes in: a fresh copy of what plays.
  for (uint32_t i = 0; i < voiceHigh_; ++i) {
    const Voice& v = voices_[i];
    if (!v.used || !v.playing) continue;
    MixVoice m;
    m.id = MakeId(i, v.generation);
    m.positionSeq = v.positionSeq;
    m.playSeq = v.playSeq;
    m.pcm = v.pcm.data();
    m.frames = v.frames;
    m.format = v.format;
    m.step = v.step;
    m.position = v.position;
    m.gain = v.gain;
    m.loop = v.loop;
    mixVoices_.push_back(m);
  }
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    const Stream& s = streams_[i];
    if (!s.used || !s.playing) continue;
    MixStream m;
    m.id = MakeId(i, s.generation);
    m.playSeq = s.playSeq;
    m.ring = s.ring.get();
    m.gain = s.gain;
    m.endMarked = s.endMarked;
    // Carried into the new copy so that an underrun lasting over several trades is reported as
    // one.
    m.starving = s.starving;
    m.refillEvent = s.refillEvent;
    mixStreams_.push_back(m);
  }
}

// Takes the lock only if it is free, so the mixing thread does not wait for the engine. When it is
// busy the old copies stay, mixing goes on from them, and their positions, ends and totals reach
// the engine at a later trade.
void AudioMixer::TryTrade(bool last, size_t base, std::vector<MixEvent>* events) {
  const auto before = std::chrono::steady_clock::now();
  if (!mutex_.try_lock()) {
    deferredTrades_.fetch_add(1, std::memory_order_relaxed);
    RaiseTo(maxLockWaitNs_, NanosSince(before));
    return;
  }
  const auto locked = std::chrono::steady_clock::now();
  RaiseTo(maxLockWaitNs_,
          uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(locked - before).count()));
  Trade(last, base, events);
  mutex_.unlock();
  RaiseTo(maxLockHoldNs_, NanosSince(locked));
}

// Writes interleaved stereo, two samples per frame, in blocks of at most kChunk. Trading before
// each block means an engine change is normally heard within one block, even when the device asks
// for a long buffer.
void AudioMixer::Render(int16_t* out, size_t frames, std::vector<MixEvent>* events) {
  size_t base = 0;
  while (frames > 0) {
    const size_t n = std::min(frames, kChunk);
    TryTrade(false, base, events);
    std::fill(acc_, acc_ + 2 * n, 0);
    MixChunk(n, base);
    // Clipping happens once, after all sources are summed, so a loud voice and an opposite one can
    // still cancel. A sum of 40000 becomes 32767.
    for (size_t k = 0; k < 2 * n; ++k) out[k] = Saturate(acc_[k]);
    out += 2 * n;
    frames -= n;
    base += n;
  }
  // What ended in the last block is told now, with its last frame.
  TryTrade(true, base, events);
}

// ---- the silent sink -----------------------------------------------------------

SilentSink::SilentSink(AudioMixer& mixer, Clock clock)
    : mixer_(mixer), clock_(clock), startMs_(clock()), scratch_(2 * 4096) {}

SilentSink::~SilentSink() { Stop(); }

// A second Start while running does nothing. The 5 ms sleep sets only how often Pump looks; how
// much it renders follows the clock, so a late wake-up is made up in the next pass.
void SilentSink::Start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    while (running_.load()) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

// The exchange lets one caller do the join. On return the thread has finished its last Pump, which
// the destructor needs before the members go.
void SilentSink::Stop() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) thread_.join();
}

uint64_t SilentSink::Pump() {
  // Pump may be called directly as well as by the thread, and both use frames_ and scratch_.
  std::lock_guard lock(pumpMutex_);
  const uint64_t now = clock_();
  // A clock reading earlier than the start counts as no time passed, instead of wrapping to a huge
  // unsigned span.
  uint64_t due = frames_.Due(now >= startMs_ ? now - startMs_ : 0);
  const uint64_t total = due;
  while (due > 0) {
    // scratch_ holds 4096 stereo frames, so 10000 due frames are rendered as 4096, 4096 and 1808.
    const size_t n = size_t(std::min<uint64_t>(due, scratch_.size() / 2));
    mixer_.Render(scratch_.data(), n);
    due -= n;
  }
  consumed_.fetch_add(total);
  return total;
}

}  // namespace velm::platform
