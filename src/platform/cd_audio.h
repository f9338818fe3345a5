// CD audio. Few Linux machines have a drive, so the device is ours with two
// kinds behind it: none (every open fails at once) and a virtual disc, the
// folder "cd" of the game folder holding track01.wav, track02.ogg ... (wav,
// ogg, mp3 or flac; a number missing below the highest is a data track).
// The disc's tracks play through a stream of the audio device; the CD
// line's volume control exists only with the virtual disc.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velm::platform {

// MM_MCINOTIFY's codes: the play with notification ended, or was stopped.
constexpr WParam kCdNotifySuccessful = 1;
constexpr WParam kCdNotifyAborted = 4;

class CdDevice {
 public:
  virtual ~CdDevice() = default;
  // False for the machine without any drive: its opens fail at once.
  virtual bool Exists() const { return true; }
  // `drive` is the drive chosen in the settings, empty for the default one.
  virtual bool Open(const std::string& drive) = 0;
  virtual void Close() = 0;
  // False when there is no disc to count.
  virtual bool TrackCount(int32_t& count) = 0;
  virtual bool SetTimeFormatTmsf() = 0;
  // Plays tracks `from` up to (not including) `to`; `to` 0 is the end of
  // the disc. When the play ends by itself, MM_MCINOTIFY with
  // kCdNotifySuccessful goes to `notify` (0: none). False with `error` the
  // device's text when it refuses.
  virtual bool Play(int32_t from, int32_t to, WindowHandle notify, std::string& error) = 0;
  virtual bool Stop() = 0;
  // "playing", "stopped", "seeking" ...; false when it cannot tell.
  virtual bool Mode(std::string& mode) = 0;
  // The CD line's volume, 0..65535; false without a control.
  virtual bool HasVolumeControl() const = 0;
  virtual bool GetVolume(uint32_t& value) = 0;
  virtual bool SetVolume(uint32_t value) = 0;
};

// The device of this machine: a virtual disc when the game folder has the
// folder "cd", else none. Made afresh for each call (the folder may appear).
std::unique_ptr<CdDevice> MakeCdDevice();
// The roots of the machine's CD drives, as the drive dialog lists them:
// the virtual disc is "cd\" (its folder); none without it.
std::vector<std::string> CdDriveRoots();
// The virtual disc in `folder` (tests).
std::unique_ptr<CdDevice> MakeVirtualCdDevice(const std::string& folder);
std::unique_ptr<CdDevice> MakeNoCdDevice();
// Tests: the line back at its full level.
void ResetCdLineVolume();

}  // namespace velm::platform
