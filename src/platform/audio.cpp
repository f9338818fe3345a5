// The device: one mixer for the process, handed to the backend that
// consumes it. Each call is logged for the headless sound log.
#include "platform/audio.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/backend.h"

namespace velm::platform {
namespace {

AudioMixer& TheMixer() {
  // Built on first use, and C++ makes that first use safe from several threads at once.
  static AudioMixer mixer;
  return mixer;
}

// Serialises opening and closing. The other calls only read `deviceOpen`, which is atomic for that
// reason, and do not take this lock.
std::mutex deviceMutex;
std::atomic<bool> deviceOpen{false};
// The result forced on the next PlayVoice, kept as an int; Ok means nothing is forced.
std::atomic<int> failNextPlay{int(PlayResult::Ok)};
std::atomic<int> refusedVolumes{0};

void Log(const std::string& line) {
  // Without a backend the line is dropped, so logging needs no check by the caller.
  if (HaveBackend()) CurrentBackend().LogSoundEvent(line);
}

std::string VoiceName(VoiceHandle voice) {
  std::string label;
  if (TheMixer().VoiceLabel(voice, label) && !label.empty()) return "voice " + label;
  return "voice #" + std::to_string(voice);
}

std::string StreamName(StreamHandle stream, std::string_view label) {
  return label.empty() ? "stream #" + std::to_string(stream) : "stream " + std::string(label);
}

bool TakeRefusedVolume() {
  int n = refusedVolumes.load();
  while (n > 0) {
    // A failed exchange reloads `n`, so the count cannot go below zero. With one refusal left and
    // two threads here, one takes it and the other sees 0 and returns false.
    if (refusedVolumes.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

std::string StreamLogName(StreamHandle stream) {
  std::string label;
  TheMixer().StreamLabel(stream, label);
  return StreamName(stream, label);
}

const char* PlayResultWord(PlayResult r) {
  switch (r) {
    case PlayResult::Ok: return "ok";
    case PlayResult::BufferLost: return "buffer lost";
    case PlayResult::InvalidCall: return "invalid call";
    case PlayResult::InvalidParam: return "invalid param";
    case PlayResult::PriorityLevelNeeded: return "priority level needed";
    case PlayResult::Other: return "failed";
  }
  return "failed";
}

// ---- feeders: a table under its own lock, and the desktop's thread ----------
constexpr auto kFeedPeriod = std::chrono::milliseconds(5);

struct Feeders {
  std::mutex mutex;  // held while feeding, so a removal waits for the feed
  std::vector<std::pair<FeederId, std::function<void()>>> list;
  // Ids start at 1, which leaves 0 free to mean no feeder; RemoveStreamFeeder ignores it.
  FeederId next = 1;
  std::thread thread;
  std::atomic<bool> stop{false};
};
Feeders& TheFeeders() {
  static Feeders f;
  return f;
}

void FeedAll() {
  Feeders& f = TheFeeders();
  std::lock_guard lock(f.mutex);
  // The callbacks run with the lock held, and the mutex is not recursive, so a feed must not add
  // or remove feeders itself.
  for (auto& [id, feed] : f.list) feed();
}

void StartFeederThread() {
  Feeders& f = TheFeeders();
  // `joinable` doubles as the "already running" flag; StopFeederThread's join clears it, so a
  // later start makes a new thread.
  if (f.thread.joinable()) return;
  // Still true from the last stop; without this a restarted thread would leave its loop at once.
  f.stop.store(false);
  f.thread = std::thread([&f] {
    while (!f.stop.load()) {
      FeedAll();
      // Sleeps outside the lock, so feeders can be added and removed between rounds. A round takes
      // the feeding time plus this period.
      std::this_thread::sleep_for(kFeedPeriod);
    }
  });
}

void StopFeederThread() {
  Feeders& f = TheFeeders();
  if (!f.thread.joinable()) return;
  f.stop.store(true);
  f.thread.join();
}

}  // namespace

FeederId AddStreamFeeder(std::function<void()> feed) {
  Feeders& f = TheFeeders();
  FeederId id;
  {
    std::lock_guard lock(f.mutex);
    id = f.next++;
    f.list.emplace_back(id, std::move(feed));
  }
  // Reached after the lock is released. A backend that feeds streams itself gets no thread, or the
  // feeders would be run from two sides.
  if (deviceOpen.load() && HaveBackend() && !CurrentBackend().FeedsStreams()) StartFeederThread();
  return id;
}

void RemoveStreamFeeder(FeederId id) {
  if (id == 0) return;
  Feeders& f = TheFeeders();
  // Once this returns the feed is neither running nor going to run again, so the caller may free
  // what it captured.
  std::lock_guard lock(f.mutex);
  std::erase_if(f.list, [id](const auto& e) { return e.first == id; });
}

void FeedStreams() { FeedAll(); }

AudioMixer& DeviceMixer() { return TheMixer(); }

bool OpenAudioDevice() {
  std::lock_guard lock(deviceMutex);
  // Opening an open device succeeds without asking the backend again and without a second log
  // line.
  if (deviceOpen.load()) return true;
  if (!HaveBackend() || !CurrentBackend().OpenAudio(TheMixer())) {
    Log("device open failed");
    return false;
  }
  deviceOpen.store(true);
  Log("device open");
  return true;
}

void CloseAudioDevice() {
  std::lock_guard lock(deviceMutex);
  // The exchange lets one close do the work; a repeated one returns here.
  if (!deviceOpen.exchange(false)) return;
  // The order matters: first no feed may run any more, then the backend lets go of the mixer, and
  // only then are its voices and streams cleared. The thread is joined, so a feed must not close
  // the device. Registered feeders stay in the list.
  StopFeederThread();
  if (HaveBackend()) CurrentBackend().CloseAudio();
  TheMixer().Clear();
  Log("device close");
}

bool AudioDeviceOpen() { return deviceOpen.load(); }

VoiceHandle CreateVoice(const PcmFormat& format, std::vector<uint8_t> pcm, std::string_view label) {
  if (!deviceOpen.load()) return 0;
  // Taken before `pcm` is moved away, since the log line below still needs the size.
  const size_t bytes = pcm.size();
  const VoiceHandle voice = TheMixer().CreateVoice(format, std::move(pcm), std::string(label));
  std::string line = (label.empty() ? std::string("voice") : "voice " + std::string(label)) +
                     " load " + std::to_string(format.samplesPerSecond) + " Hz " +
                     std::to_string(format.channels) + " ch " + std::to_string(format.bitsPerSample) +
                     " bit " + std::to_string(bytes) + " bytes";
  Log(voice ? line : line + " refused");
  return voice;
}

void DestroyVoice(VoiceHandle voice) {
  if (voice == 0) return;
  // The label comes from the mixer, so the name is built while the voice still exists.
  const std::string name = VoiceName(voice);
  if (TheMixer().DestroyVoice(voice)) Log(name + " release");
}

bool SetVoiceVolume(VoiceHandle voice, int32_t volume) {
  // A forced refusal is tested first and leaves the mixer untouched. It is used up even if the
  // mixer would have refused the call anyway.
  const bool ok = !TakeRefusedVolume() && TheMixer().SetVoiceVolume(voice, volume);
  Log(VoiceName(voice) + " volume " + std::to_string(volume) + (ok ? "" : " refused"));
  return ok;
}

PlayResult PlayVoice(VoiceHandle voice, bool loop) {
  // Reading the forced result also resets it, so it hits one call, whichever voice that is. After
  // FailNextPlay(BufferLost) the next play returns BufferLost without reaching the mixer, and the
  // one after it plays normally.
  PlayResult result = PlayResult(failNextPlay.exchange(int(PlayResult::Ok)));
  if (result == PlayResult::Ok && !TheMixer().PlayVoice(voice, loop)) result = PlayResult::Other;
  Log(VoiceName(voice) + (loop ? " play loop" : " play once") +
      (result == PlayResult::Ok ? "" : std::string(" failed: ") + PlayResultWord(result)));
  return result;
}

bool StopVoice(VoiceHandle voice) {
  // Asked before stopping, because afterwards the answer is lost; a voice that was already silent
  // is stopped without a log line.
  const bool was = TheMixer().IsVoicePlaying(voice);
  const bool ok = TheMixer().StopVoice(voice);
  if (ok && was) Log(VoiceName(voice) + " stop");
  return ok;
}

bool SetVoicePosition(VoiceHandle voice, uint32_t byteOffset) {
  const uint32_t block = TheMixer().VoiceBlockAlign(voice);
  // The mixer counts in frames, so the offset is rounded down to a whole one: byte 10 with 4-byte
  // frames is frame 2. A block size of 0 is caught before the division.
  return block != 0 && TheMixer().SetVoicePosition(voice, byteOffset / block);
}

bool SetVoiceEndEvent(VoiceHandle voice, AudioEvent event) {
  return TheMixer().SetVoiceEndEvent(voice, event);
}

bool IsVoicePlaying(VoiceHandle voice) { return TheMixer().IsVoicePlaying(voice); }

StreamHandle CreateStream(const PcmFormat& format, uint32_t capacityFrames, std::string_view label) {
  if (!deviceOpen.load()) return 0;
  const StreamHandle stream = TheMixer().CreateStream(format, capacityFrames, std::string(label));
  Log(StreamName(stream, label) + " create " + std::to_string(format.channels) + " ch " +
      std::to_string(capacityFrames) + " frames" + (stream ? "" : " refused"));
  return stream;
}

void DestroyStream(StreamHandle stream) {
  if (stream == 0) return;
  const std::string name = StreamLogName(stream);
  if (TheMixer().DestroyStream(stream)) Log(name + " release");
}

size_t WriteStream(StreamHandle stream, const void* data, size_t bytes) {
  return TheMixer().WriteStream(stream, data, bytes);
}

size_t StreamFreeBytes(StreamHandle stream) {
  const StreamStatus st = TheMixer().GetStreamStatus(stream);
  if (!st.known) return 0;
  // Frames become bytes at two bytes a sample: 4096 frames of capacity with 1024 queued leave
  // 3072, which in stereo is 12288 bytes.
  return size_t(st.capacityFrames - st.queuedFrames) * st.channels * 2;
}

bool StartStream(StreamHandle stream) {
  const bool ok = TheMixer().StartStream(stream);
  // Starting, pausing, ending and flushing are logged only when they succeed, whereas a volume
  // change is logged even when refused.
  if (ok) Log(StreamLogName(stream) + " play");
  return ok;
}

bool PauseStream(StreamHandle stream) {
  const bool ok = TheMixer().PauseStream(stream);
  if (ok) Log(StreamLogName(stream) + " pause");
  return ok;
}

bool EndStream(StreamHandle stream) {
  const bool ok = TheMixer().EndStream(stream);
  if (ok) Log(StreamLogName(stream) + " end of data");
  return ok;
}

bool FlushStream(StreamHandle stream) {
  const bool ok = TheMixer().FlushStream(stream);
  if (ok) Log(StreamLogName(stream) + " flush");
  return ok;
}

bool SetStreamVolume(StreamHandle stream, int32_t volume) {
  // Voices and streams draw on the same count of forced refusals.
  const bool ok = !TakeRefusedVolume() && TheMixer().SetStreamVolume(stream, volume);
  Log(StreamLogName(stream) + " volume " + std::to_string(volume) + (ok ? "" : " refused"));
  return ok;
}

bool SetStreamEndEvent(StreamHandle stream, AudioEvent event) {
  return TheMixer().SetStreamEndEvent(stream, event);
}

bool SetStreamRefillEvent(StreamHandle stream, AudioEvent event) {
  return TheMixer().SetStreamRefillEvent(stream, event);
}

StreamStatus GetStreamStatus(StreamHandle stream) { return TheMixer().GetStreamStatus(stream); }

void LogSoundEvent(std::string_view line) { Log(std::string(line)); }

void FailNextPlay(PlayResult result) { failNextPlay.store(int(result)); }

// Replaces what is left of an earlier count instead of adding to it; a negative count becomes 0.
void RefuseNextVolumes(int count) { refusedVolumes.store(count > 0 ? count : 0); }

void ResetAudio() {
  CloseAudioDevice();
  // CloseAudioDevice returns early when the device is shut, so the mixer is cleared here for that
  // case too.
  TheMixer().Clear();
  TheMixer().ResetLockWait();
  failNextPlay.store(int(PlayResult::Ok));
  refusedVolumes.store(0);
  ResetAudioEvents();
}

}  // namespace velm::platform
