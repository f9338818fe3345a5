/*
 * Plays sounds on a fixed table of channels, each served either by a voice of the audio device or
 * by the sound module, as soundModuleLoaded and soundModuleChannel decide. On the device side a
 * voice is attached, started, and later found ended through the channel's stop event, which
 * IsChannelPlaying polls and answers by releasing the voice. A channel can be marked playing
 * without holding a voice, so loaded and playing are tested separately. These functions call one
 * another while holding soundLock, which works because it is re-entrant.
 */
#include "sound/channels.h"

#include <string>

#include "core/debug_window.h"
#include "core/script_error.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_module.h"
#include "sound/sound_thread.h"

namespace velm {

SoundChannelTableT SoundChannelTable;
std::array<uint8_t, kSoundChannels> soundModuleChannel{};
uint8_t soundModuleLoaded = 0;
int32_t voiceVolume = 0;
int32_t seVolume = 0;
SoundLock soundLock;

namespace {

constexpr int kVolumeAttempts = 5;
constexpr uint32_t kVolumeRetryMs = 10;

SoundChannelTableT& T() { return SoundChannelTable; }

void Log(int32_t channel, const char* what) {
  platform::LogSoundEvent("channel " + std::to_string(channel) + " " + what);
}

// Script numbers outside the table touch nothing, but an author can see why.
bool Checked(int32_t channel) {
  if (IsSoundChannel(channel)) return true;
  const std::string line = "sound channel " + std::to_string(channel) + " does not exist (0..51)";
  DebugLogWrite(line.c_str());
  platform::LogSoundEvent(line);
  return false;
}

// Fills only the empty slots, so a second call keeps the events that voices may already be tied
// to.
void EnsureEvents() {
  for (platform::AudioEvent& e : T().stopEvent) {
    if (e == 0) e = platform::CreateAudioEvent();
  }
}

// Callers hold soundLock. The playing and loop flags are left alone, so a caller that ends the
// sound clears playing itself.
void Release(int32_t channel) {
  T().loaded[channel] = 0;
  platform::DestroyVoice(T().buffer[channel]);
  T().buffer[channel] = 0;
}

int32_t ClassVolume(int32_t channel) { return channel == kVoiceChannel ? voiceVolume : seVolume; }

}  // namespace

int32_t InitDirectSoundDevice() {
  if (T().initialized) return 1;
  EnsureEvents();
  if (!platform::OpenAudioDevice()) return 0;
  T().initialized = 1;
  return 1;
}

void SetDsChannelVolume(int32_t channel, int32_t attenuation) {
  if (!Checked(channel)) return;
  std::lock_guard lock(soundLock);
  if (!T().loaded[channel]) return;
  // An attenuation of 40 becomes -1000, which is -10 dB; 100 becomes -10000.
  const int32_t volume = DeviceVolume(attenuation);
  // A voice that keeps refusing costs about 5 * 10 = 50 ms, with soundLock held throughout, before
  // the call gives up.
  for (int attempt = 0; attempt < kVolumeAttempts; ++attempt) {
    if (platform::SetVoiceVolume(T().buffer[channel], volume)) return;
    platform::Sleep(kVolumeRetryMs);
  }
}

void SetChannelVolume(int32_t channel, int32_t attenuation) {
  // The range test must come before the array is indexed; a bad number falls through to
  // SetDsChannelVolume, which logs it.
  if (IsSoundChannel(channel) && soundModuleLoaded && soundModuleChannel[channel]) {
    ModuleVolume(channel, DeviceVolume(attenuation));
  } else {
    SetDsChannelVolume(channel, attenuation);
  }
}

void PlayDsChannel(int32_t channel, int32_t loop) {
  if (!Checked(channel)) return;
  std::lock_guard lock(soundLock);
  // A signal left from the previous sound would make IsChannelPlaying end the new one at once.
  platform::ResetAudioEvent(T().stopEvent[channel]);
  T().loop[channel] = loop;
  T().playing[channel] = 1;
  // Channels 50 and 51 get no volume here and keep what was set on their voices.
  if (channel == kVoiceChannel) SetDsChannelVolume(channel, voiceVolume);
  else if (channel < kLoopIntroChannel) SetDsChannelVolume(channel, seVolume);
  if (!T().loaded[channel]) {
    // Nothing to hear: it ends at once rather than counting as playing for
    // ever, which would hold auto mode and timed waits.
    platform::SignalAudioEvent(T().stopEvent[channel]);
    return;
  }
  if (const char* caption = PlayFailureCaption(platform::PlayVoice(T().buffer[channel], loop != 0))) {
    ScriptError(caption, caption);
  }
}

const char* PlayFailureCaption(platform::PlayResult result) {
  switch (result) {
    case platform::PlayResult::BufferLost: return "DSERR_BUFFERLOST";
    case platform::PlayResult::InvalidCall: return "DSERR_INVALIDCALL ";
    case platform::PlayResult::InvalidParam: return "DSERR_INVALIDPARAM ";
    case platform::PlayResult::PriorityLevelNeeded: return "DSERR_PRIOLEVELNEEDED";
    case platform::PlayResult::Ok:
    case platform::PlayResult::Other: break;
  }
  return nullptr;
}

void StopDsChannel(int32_t channel) {
  if (!Checked(channel)) return;
  std::lock_guard lock(soundLock);
  T().playing[channel] = 0;
  if (T().loaded[channel]) Release(channel);
}

// Asking has a side effect: a one-shot whose event is signalled is stopped and its voice released.
// A looping channel answers 0 even while it sounds.
int32_t IsChannelPlaying(int32_t channel) {
  if (!IsSoundChannel(channel)) return 0;
  std::lock_guard lock(soundLock);
  if (!T().initialized || !T().playing[channel] || T().loop[channel]) return 0;
  if (!platform::TestAudioEvent(T().stopEvent[channel])) return 1;
  StopDsChannel(channel);
  return 0;
}

void ShutdownDirectSoundDevice() {
  // The sound thread shares soundLock, so it is stopped before the lock is taken; a thread waiting
  // for the lock could not finish while it is held here.
  StopStreamThread();
  std::lock_guard lock(soundLock);
  if (!T().initialized) return;
  for (int32_t n = 0; n < kSoundChannels; ++n) {
    T().playing[n] = 0;
    if (T().loaded[n]) Release(n);
  }
  platform::CloseAudioDevice();
  T().initialized = 0;
}

void ReleaseLoopingChannels() {
  std::lock_guard lock(soundLock);
  for (int32_t n = 0; n < kSoundChannels; ++n) {
    // PlayLoadedChannel sets loop for module channels too, so those have to be skipped explicitly.
    if (!T().loop[n] || (soundModuleLoaded && soundModuleChannel[n])) continue;
    T().playing[n] = 0;
    if (T().loaded[n]) Release(n);
  }
}

int32_t PlayLoadedChannel(int32_t channel, int32_t loop) {
  if (!Checked(channel)) return 1;
  if (soundModuleLoaded && soundModuleChannel[channel]) {
    ModuleVolume(channel, DeviceVolume(ClassVolume(channel)));
    ModulePlay(channel, loop != 0);
    T().loop[channel] = loop;
    return 1;
  }
  PlayDsChannel(channel, loop);
  return 1;
}

void StopChannel(int32_t channel) {
  if (!Checked(channel)) return;
  Log(channel, "stop");
  if (soundModuleLoaded && soundModuleChannel[channel]) {
    // Clearing the flag after the close hands the channel back to the device for its next sound.
    ModuleClose(channel);
    soundModuleChannel[channel] = 0;
    return;
  }
  StopDsChannel(channel);
}

void ReleaseEndedChannels() {
  for (int32_t n = 0; n <= 48; ++n) {
    // Locking per channel lets the other thread in between two channels.
    std::lock_guard lock(soundLock);
    if (!T().playing[n]) continue;
    // IsChannelPlaying also gives 0 for loops, so without the loop test running loops would be cut
    // off here.
    if (!IsChannelPlaying(n) && !T().loop[n]) StopDsChannel(n);
  }
}

// On false the voice stays with the caller; on true the channel owns it and Release destroys it.
// The stop event must exist by now, as it is wired to the voice here.
bool AttachChannelVoice(int32_t channel, platform::VoiceHandle voice) {
  if (!IsSoundChannel(channel) || voice == 0) return false;
  std::lock_guard lock(soundLock);
  if (T().loaded[channel]) Release(channel);
  platform::SetVoicePosition(voice, 0);
  platform::SetVoiceEndEvent(voice, T().stopEvent[channel]);
  T().buffer[channel] = voice;
  T().loaded[channel] = 1;
  return true;
}

void ResetSoundChannels() {
  std::lock_guard lock(soundLock);
  T() = SoundChannelTableT{};
  EnsureEvents();
  soundModuleChannel.fill(0);
  soundModuleLoaded = 0;
  voiceVolume = 0;
  seVolume = 0;
}

}  // namespace velm
