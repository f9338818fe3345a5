// The audio device as the sound code sees it: whole-buffer voices with a
// volume in hundredths of a decibel, played once or looping, each with an
// end-of-play event; streams the engine fills for music, movie audio, MIDI
// and module sounds. Safe to call from the main thread and the sound thread
// while the device mixes. The mixer's arithmetic is in audio_mixer.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_mixer.h"

namespace velm::platform {

// ---- the device --------------------------------------------------------------
// True when the device is (already or now) open; false when there is none.
bool OpenAudioDevice();
// Every voice and stream goes with the device; events stay.
void CloseAudioDevice();
bool AudioDeviceOpen();

// ---- voices ----------------------------------------------------------------------
using VoiceHandle = uint32_t;  // 0 is none

// Why a play failed; the sound code names them in its fatal boxes.
enum class PlayResult { Ok, BufferLost, InvalidCall, InvalidParam, PriorityLevelNeeded, Other };

// A voice over the whole of `pcm` (whole frames; the rest is dropped).
// 0 when the device is closed or refuses the format (1 or 2 channels, 8 or
// 16 bits, 100..200000 Hz) or the size. `label` names it in the sound log.
// It starts stopped, at position 0, at volume 0 (loudest).
VoiceHandle CreateVoice(const PcmFormat& format, std::vector<uint8_t> pcm, std::string_view label);
// Stops (signalling its end event when it played) and frees the voice.
void DestroyVoice(VoiceHandle voice);
// Hundredths of a decibel, kVolumeSilent..kVolumeFull; anything else is
// refused (false), as is an unknown voice, and the old volume stays.
bool SetVoiceVolume(VoiceHandle voice, int32_t volume);
// Starts once or looping from the current position; a playing voice only
// takes the new looping flag. A one-shot play that reaches its end
// signals the end event when its last frame is mixed and goes back to 0.
PlayResult PlayVoice(VoiceHandle voice, bool loop);
// Stops; the end event is signalled when it was playing. The position stays.
bool StopVoice(VoiceHandle voice);
// A byte offset into the buffer (rounded down to a frame); false past its end.
bool SetVoicePosition(VoiceHandle voice, uint32_t byteOffset);
// The event the voice signals at the end of a one-shot play and at a stop.
bool SetVoiceEndEvent(VoiceHandle voice, AudioEvent event);
bool IsVoicePlaying(VoiceHandle voice);

// ---- streams ---------------------------------------------------------------------
// The engine side decodes and writes 16-bit PCM at 44100 Hz (1 or 2
// channels) into a ring of `capacityFrames`; the mixer only consumes. A
// stream starts paused and empty.
using StreamHandle = uint32_t;  // 0 is none
StreamHandle CreateStream(const PcmFormat& format, uint32_t capacityFrames, std::string_view label);
void DestroyStream(StreamHandle stream);
// Push: takes whole frames while there is room; returns the bytes taken.
size_t WriteStream(StreamHandle stream, const void* data, size_t bytes);
// Pull: the room left, in bytes; the refill event says when to look.
size_t StreamFreeBytes(StreamHandle stream);
bool StartStream(StreamHandle stream);
bool PauseStream(StreamHandle stream);
// No more data: when the queue is mixed the stream ends (end event).
bool EndStream(StreamHandle stream);
bool FlushStream(StreamHandle stream);
bool SetStreamVolume(StreamHandle stream, int32_t volume);  // as SetVoiceVolume
bool SetStreamEndEvent(StreamHandle stream, AudioEvent event);
// Signalled whenever a mix leaves the ring at most half full.
bool SetStreamRefillEvent(StreamHandle stream, AudioEvent event);
StreamStatus GetStreamStatus(StreamHandle stream);

// ---- feeders ----------------------------------------------------------------------
// Decoders that keep their streams filled. Headless: every feeder runs
// before each step of the mix, on the main thread, so the same session
// always mixes the same bytes. Desktop: a feeder thread of this layer runs
// them every few milliseconds while the device is open. Never from the
// mixing callback.
using FeederId = uint32_t;  // 0 is none
FeederId AddStreamFeeder(std::function<void()> feed);
// Waits for a feed in progress; afterwards the feeder is never called again.
void RemoveStreamFeeder(FeederId id);
// Every feeder once (backends that feed themselves, and tests).
void FeedStreams();

// ---- the sound log -------------------------------------------------------------
// One line of the headless --sound-log, stamped with the virtual time; the
// sound code adds its own (loads, module calls) beside the device's.
void LogSoundEvent(std::string_view line);

// ---- tests -------------------------------------------------------------------------
// The next PlayVoice fails with `result` (once), whatever the voice.
void FailNextPlay(PlayResult result);
// The next `count` set-volume calls are refused as a busy device would.
void RefuseNextVolumes(int count);
// Closes the device and forgets the hooks and every event.
void ResetAudio();
// The mixer behind the device (benchmarks, backends' tests).
AudioMixer& DeviceMixer();

}  // namespace velm::platform
