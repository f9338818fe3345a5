/*
 * Picks between a CD device that refuses everything and one that plays the numbered track files of
 * a folder. Opening the folder device scans it into a map from track number to path, and Play
 * looks the number up there and hands the file to a fresh music player. Nothing watches the player
 * in the background: the end of a track is noticed, and its notification posted, only when Mode is
 * called. The line volume sits outside the devices, so it outlives each of them.
 */
#include "platform/cd_audio.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/music_player.h"

namespace velm::platform {
namespace {

constexpr uint32_t kFullVolume = 65535;

// Stands in when there is no disc folder. The queries return false without writing their output
// arguments; Play alone fills in a text.
class NoCdDevice final : public CdDevice {
 public:
  bool Exists() const override { return false; }
  bool Open(const std::string&) override { return false; }
  void Close() override {}
  bool TrackCount(int32_t&) override { return false; }
  bool SetTimeFormatTmsf() override { return false; }
  bool Play(int32_t, int32_t, WindowHandle, std::string& error) override {
    error = "The device is not open.";
    return false;
  }
  bool Stop() override { return false; }
  bool Mode(std::string&) override { return false; }
  bool HasVolumeControl() const override { return false; }
  bool GetVolume(uint32_t&) override { return false; }
  bool SetVolume(uint32_t) override { return false; }
};

// "track07.ogg" -> 7; 0 for any other name.
int32_t TrackNumber(const std::string& file) {
  std::string lower;
  for (char c : file) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // The length test comes first so that the two digit positions and the extension can be read
  // without running past the name.
  if (lower.size() < 10 || lower.compare(0, 5, "track") != 0) return 0;
  if (!std::isdigit(static_cast<unsigned char>(lower[5])) || !std::isdigit(static_cast<unsigned char>(lower[6]))) {
    return 0;
  }
  const std::string ext = lower.substr(7);
  if (ext != ".wav" && ext != ".ogg" && ext != ".mp3" && ext != ".flac") return 0;
  return (lower[5] - '0') * 10 + (lower[6] - '0');
}

// The line volume as the stream's attenuation in hundredths of a decibel.
int32_t StreamVolume(uint32_t value) {
  // Zero has no logarithm, so it maps straight to silence. Half level, 32768, gives 2000 *
  // log10(0.5) or about -602; the lowest non-zero level, 1, gives -9633.
  if (value == 0) return kVolumeSilent;
  const double db100 = 2000.0 * std::log10(double(value) / kFullVolume);
  return db100 < kVolumeSilent ? kVolumeSilent : int32_t(std::lround(db100));
}

// The line keeps its level from one open to the next, as a mixer does.
uint32_t volume_ = kFullVolume;

class VirtualCdDevice final : public CdDevice {
 public:
  explicit VirtualCdDevice(std::string folder) : folder_(std::move(folder)) {}

  bool Open(const std::string&) override {
    // A new open rescans from nothing, so tracks added or removed since the last one are picked
    // up.
    tracks_.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
      const int32_t n = TrackNumber(entry.path().filename().string());
      // The first of two spellings of one number wins, whatever the listing order.
      if (n > 0 && (!tracks_.count(n) || entry.path().string() < tracks_[n])) tracks_[n] = entry.path().string();
    }
    // A folder that cannot be listed leaves the device closed; an empty one opens, but then
    // TrackCount and Play refuse.
    open_ = !ec;
    return open_;
  }
  void Close() override {
    // Stop must run while open_ is still true, because it returns early on a closed device and
    // would leave the player alive.
    Stop();
    open_ = false;
  }
  bool TrackCount(int32_t& count) override {
    if (!open_ || tracks_.empty()) return false;
    // The highest number counts, not how many files there are: with tracks 2 and 5 the count is 5,
    // and playing 3 fails as not being an audio track.
    count = tracks_.rbegin()->first;
    return true;
  }
  bool SetTimeFormatTmsf() override { return open_; }
  bool Play(int32_t from, int32_t to, WindowHandle notify, std::string& error) override {
    int32_t count = 0;
    if (!TrackCount(count) || from < 1 || from > count) {
      error = "The parameter is out of range for the command.";
      return false;
    }
    auto it = tracks_.find(from);
    if (it == tracks_.end()) {
      error = "The track is not an audio track.";
      return false;
    }
    // Replaces whatever was playing. It also clears notify_, so the new window is stored only
    // afterwards; the replaced play posts no notification.
    Stop();
    player_ = std::make_unique<MusicPlayer>(FindPath(it->second), "cd");
    player_->SetVolume(StreamVolume(volume_));
    player_->Run();
    playing_ = true;
    notify_ = notify;
    return true;
  }
  bool Stop() override {
    if (!open_) return false;
    if (player_) player_->Stop();
    player_.reset();
    playing_ = false;
    notify_ = 0;
    return true;
  }
  bool Mode(std::string& mode) override {
    if (!open_) return false;
    // playing_ is cleared before posting and notify_ after it, so repeated calls report one ending
    // once. A player that is silent counts as finished too.
    if (playing_ && player_ && (player_->Silent() || player_->Complete())) {
      // The end of the play is seen here, on the thread that asks.
      playing_ = false;
      if (notify_) PostMessage(notify_, MM_MCINOTIFY, kCdNotifySuccessful, 0);
      notify_ = 0;
    }
    mode = playing_ ? "playing" : "stopped";
    return true;
  }
  bool HasVolumeControl() const override { return true; }
  bool GetVolume(uint32_t& value) override {
    value = volume_;
    return true;
  }
  bool SetVolume(uint32_t value) override {
    if (value > kFullVolume) return false;
    // Stored even with nothing playing; the next Play applies it to its new player.
    volume_ = value;
    if (player_) player_->SetVolume(StreamVolume(value));
    return true;
  }

 private:
  std::string folder_;
  std::map<int32_t, std::string> tracks_;
  std::unique_ptr<MusicPlayer> player_;
  bool open_ = false;
  bool playing_ = false;
  WindowHandle notify_ = 0;
};

}  // namespace

void ResetCdLineVolume() { volume_ = kFullVolume; }

std::unique_ptr<CdDevice> MakeNoCdDevice() { return std::make_unique<NoCdDevice>(); }
std::unique_ptr<CdDevice> MakeVirtualCdDevice(const std::string& folder) {
  return std::make_unique<VirtualCdDevice>(folder);
}
std::unique_ptr<CdDevice> MakeCdDevice() {
  const std::string folder = FindPath("cd");
  std::error_code ec;
  // The error_code overload makes a failed folder check count as no disc instead of throwing.
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return MakeVirtualCdDevice(folder);
  return MakeNoCdDevice();
}

std::vector<std::string> CdDriveRoots() {
  const std::string folder = FindPath("cd");
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return {"cd\\"};
  return {};
}

}  // namespace velm::platform
