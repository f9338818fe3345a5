// The 52 sound channels: 0 the voice, 1..49 effects (10 also the system
// sounds), 50 and 51 the two halves of the loop music. Each holds one whole
// decoded sound on a voice of the audio device, with an end event.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/audio.h"

namespace velm {

constexpr int32_t kSoundChannels = 52;
constexpr int32_t kVoiceChannel = 0;
constexpr int32_t kSystemSoundChannel = 10;
constexpr int32_t kLoopIntroChannel = 50;
constexpr int32_t kLoopBodyChannel = 51;

struct SoundChannelTableT {
  int32_t initialized = 0;
  std::array<platform::AudioEvent, kSoundChannels> stopEvent{};
  // The channel's voice; valid exactly while `loaded` is set.
  std::array<platform::VoiceHandle, kSoundChannels> buffer{};
  std::array<int32_t, kSoundChannels> loaded{};
  std::array<int32_t, kSoundChannels> loop{};
  std::array<int32_t, kSoundChannels> playing{};
};
extern SoundChannelTableT SoundChannelTable;

// 1 while the sound module plays the channel instead of the device.
extern std::array<uint8_t, kSoundChannels> soundModuleChannel;
extern uint8_t soundModuleLoaded;
// Attenuations 0 (loudest) .. 100 (silent) of channel 0 and of 1..49.
extern int32_t voiceVolume;
extern int32_t seVolume;

// Shared by the main thread and the sound thread; re-entrant, and it
// knows its owner (a headless sound-thread pass runs on the main thread and
// must not run inside the main thread's hold).
class SoundLock {
 public:
  void lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id());
    mutex_.unlock();
  }
  bool HeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // under mutex_
};
extern SoundLock soundLock;

// Hundredths of a decibel: 100 is silence, anything else -25 per step.
constexpr int32_t DeviceVolume(int32_t attenuation) { return attenuation == 100 ? -10000 : -25 * attenuation; }

// Channel numbers from scripts: only 0..51 name a channel.
constexpr bool IsSoundChannel(int32_t channel) { return channel >= 0 && channel < kSoundChannels; }

// 1 when the device is (already or now) open.
int32_t InitDirectSoundDevice();
void SetDsChannelVolume(int32_t channel, int32_t attenuation);
// Through the sound module when it plays the channel, else the table's.
void SetChannelVolume(int32_t channel, int32_t attenuation);
void PlayDsChannel(int32_t channel, int32_t loop);
void StopDsChannel(int32_t channel);
// 1 while a one-shot sound plays; an ended one is released.
int32_t IsChannelPlaying(int32_t channel);
void ShutdownDirectSoundDevice();
void ReleaseLoopingChannels();
int32_t PlayLoadedChannel(int32_t channel, int32_t loop);
// The 30 ms timer's job over channels 0..48.
void ReleaseEndedChannels();
// Hands a decoded sound to the channel (which LoadChannelSound emptied).
bool AttachChannelVoice(int32_t channel, platform::VoiceHandle voice);

// The fatal caption of a failed play, null for a failure that is ignored.
const char* PlayFailureCaption(platform::PlayResult result);

// Tests: every channel empty and every flag as at start-up.
void ResetSoundChannels();

}  // namespace velm
