// Media-control command strings, as the players send them: devices opened
// under an alias and driven by words. The wave-audio device decodes its file
// whole onto a voice of the audio device.
//
//   open "PATH" type waveaudio alias NAME
//   play NAME [from MS]
//   stop NAME
//   close NAME
//   status NAME mode        -> "playing" or "stopped"
//
// Two more devices take the same words: the sequencer (type sequencer, or a
// file ending in .mid) plays MIDI, with "set NAME time format milliseconds"
// and "seek NAME to start"; the movie player (type avivideo, or .avi) draws
// into a window's picture, with "set NAME audio on video on",
// "set NAME video on", "put NAME destination at X Y W H" and
// "window NAME handle H". A trailing "wait" is accepted everywhere.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::platform {

constexpr uint32_t kMediaOk = 0;
constexpr uint32_t kMediaBadCommand = 1;   // not a command this layer knows
constexpr uint32_t kMediaNoDevice = 2;     // no device open under that alias
constexpr uint32_t kMediaCannotOpen = 3;   // the file does not open or decode
constexpr uint32_t kMediaAliasInUse = 4;

// 0 when done; `answer` (may be null) receives a status reply.
uint32_t SendMediaString(std::string_view command, std::string* answer = nullptr);
constexpr uint32_t kMediaNotReady = 5;     // the device cannot do that now

// The text of an error code, for the boxes that show it.
std::string MediaErrorString(uint32_t code);
// Movie devices draw the frame due now and show it: the waits call this in
// each pass, where a system player would draw from a thread of its own.
void ServiceMediaVideo();
// Tests: every device closed.
void ResetMediaControl();

}  // namespace velm::platform
