// Media-control command strings, as the players send them: devices opened
// under an alias and driven by words. The wave-audio device decodes its file
// whole onto a voice of the audio device.
//
//   open "PATH" type waveaudio alias NAME
//   play NAME [from MS]
//   stop NAME
//   close NAME
//   status NAME mode        -> "playing" or "stopped"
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
// Tests: every device closed.
void ResetMediaControl();

}  // namespace velm::platform
