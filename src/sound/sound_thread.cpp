/*
 * Does the background work on the music in short passes. The worker started by StartStreamThread
 * calls StreamThreadPass, which steps the music volume under a voice and hands the loop music over
 * from its introduction to its body, both under soundLock. LoopBgm.state drives the hand-over: 1
 * asks for it, 2 marks it done. A failed start waits in pendingError until ReportSoundThreadError
 * takes it.
 */
#include "sound/sound_thread.h"

#include <mutex>

#include "core/run_loop.h"
#include "core/script_error.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"

namespace velm {

StreamThreadHolderT StreamThreadHolder;
std::atomic<int32_t> streamThreadStop{0};
std::atomic<int32_t> bgmDucking{0};
std::atomic<uint32_t> duckLastTick{0};

namespace {

constexpr int32_t kBusyMs = 5;
constexpr int32_t kIdleMs = 50;
constexpr uint32_t kDuckStepMs = 8;

// The caption of a failed hand-over, until the main thread shows it.
std::atomic<const char*> pendingError{nullptr};

// bgmVolume counts down from full loudness, so adding to it makes the music quieter. With
// musicVolume 20, normal is 80: under a voice bgmVolume climbs from 20 by 2 a step and stops at
// 60, where loud is normal / 2. Without a voice it steps back to 20.
void LowerOrRestore() {
  std::lock_guard lock(soundLock);
  const int32_t normal = 100 - musicVolume;
  const int32_t loud = 100 - bgmVolume;
  const uint32_t now = platform::TimeGetTime();
  // Unsigned subtraction keeps the gap right when the tick counter wraps.
  const bool stepDue = now - duckLastTick > kDuckStepMs;
  if (IsChannelPlaying(kVoiceChannel)) {
    if (loud > normal / 2 && stepDue) {
      bgmVolume += 2;
      if (100 - bgmVolume < normal / 4) bgmVolume = 100 - normal / 2;
      SetBgmVolume(bgmVolume);
      duckLastTick = now;
    }
  } else if (bgmVolume != musicVolume && stepDue) {
    bgmVolume -= 2;
    if (bgmVolume < musicVolume) bgmVolume = musicVolume.load();
    SetBgmVolume(bgmVolume);
    duckLastTick = now;
  }
}

void HandOver() {
  std::lock_guard lock(soundLock);
  SoundChannelTableT& t = SoundChannelTable;
  if (t.initialized && t.playing[kLoopIntroChannel] && !t.loop[kLoopIntroChannel]) {
    // The state stays 1 here, so the next pass looks again until the introduction has ended.
    if (!platform::TestAudioEvent(t.stopEvent[kLoopIntroChannel])) return;
    StopDsChannel(kLoopIntroChannel);
  }
  platform::ResetAudioEvent(t.stopEvent[kLoopBodyChannel]);
  t.loop[kLoopBodyChannel] = 1;
  t.playing[kLoopBodyChannel] = 1;
  if (t.loaded[kLoopBodyChannel]) {
    const char* caption = PlayFailureCaption(platform::PlayVoice(t.buffer[kLoopBodyChannel], true));
    if (caption) {
      const char* none = nullptr;
      // Fills only an empty slot: the first failure is kept until it is shown.
      pendingError.compare_exchange_strong(none, caption);
    }
  }
  // Set even when the start failed, so it is not tried again on every pass.
  LoopBgm.state = 2;
}

}  // namespace

void StartStreamThread() {
  if (!StreamThreadHolder.notStarted) return;
  StreamThreadHolder.notStarted = 0;
  platform::CurrentBackend().StartWorker(StreamThreadPass);
}

int32_t StreamThreadPass() {
  if (streamThreadStop) return -1;
  // A headless pass runs on the main thread: never inside its hold.
  if (soundLock.HeldByThisThread()) return 1;
  bool busy = false;
  // Written by the main thread; read whole, a stale value costs one pass.
  const bool moviePlays = std::atomic_ref<int32_t>(MoviePlayer.playing).load(std::memory_order_relaxed) != 0;
  const bool closing = std::atomic_ref<int32_t>(quitting).load(std::memory_order_relaxed) != 0;
  if (bgmDucking != 0 && !moviePlays && !closing) {
    busy = true;
    if (!duckingPaused) LowerOrRestore();
  }
  if (LoopBgm.state == 1) {
    busy = true;
    HandOver();
  }
  if (streamThreadStop) return -1;
  return busy ? kBusyMs : kIdleMs;
}

void StopStreamThread() {
  streamThreadStop = 1;
  // The worker may be waiting for soundLock, so joining it while holding that lock would deadlock.
  if (!soundLock.HeldByThisThread()) platform::JoinWorker();
}

void ReportSoundThreadError() {
  if (const char* caption = pendingError.exchange(nullptr)) ScriptError(caption, caption);
}

void ResetSoundThread() {
  StreamThreadHolder.notStarted = 1;
  streamThreadStop = 0;
  bgmDucking = 0;
  duckLastTick = 0;
  pendingError = nullptr;
}

}  // namespace velm
