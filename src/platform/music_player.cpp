/*
 * Decodes a sound file, or a movie's sound, piece by piece into an audio stream. The constructor
 * opens the decoder, creates the stream, fills it once and registers a feeder that keeps calling
 * Feed under mutex_. Run and Stop only start and pause the stream. If opening fails, stream_ stays
 * 0, which the other methods test for.
 */
#include "platform/music_player.h"

#include <algorithm>
#include <vector>

namespace velm::platform {
namespace {

// A second of music ahead of the mix: more than one headless mix step.
constexpr uint32_t kRingFrames = kMixRate;
constexpr int64_t kPieceFrames = 4096;

}  // namespace

MusicPlayer::MusicPlayer(const std::string& path, std::string_view label, bool movie) {
  decoder_.SetOutputFormat(int32_t(kMixRate), 2);
  if (path.empty() || !(movie ? decoder_.OpenMovie(path) : decoder_.Open(path))) return;
  PcmFormat format;
  stream_ = CreateStream(format, kRingFrames, label);
  if (stream_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    Feed();
  }
  feeder_ = AddStreamFeeder([this] {
    std::lock_guard lock(mutex_);
    Feed();
  });
}

MusicPlayer::~MusicPlayer() {
  // Removed before the stream that its callback writes to.
  RemoveStreamFeeder(feeder_);
  DestroyStream(stream_);
}

void MusicPlayer::Feed() {
  if (stream_ == 0 || ended_) return;
  std::vector<int16_t>& piece = piece_;
  piece.resize(size_t(kPieceFrames) * 2);
  for (;;) {
    const size_t room = StreamFreeBytes(stream_) / 4;
    if (room == 0) return;
    const int64_t want = std::min<int64_t>(int64_t(room), kPieceFrames);
    const int64_t got = decoder_.Read(piece.data(), want);
    // Only a read of nothing, or an error, ends the music; a short read is written and the loop
    // asks again.
    if (got <= 0) {
      ended_ = true;
      EndStream(stream_);
      return;
    }
    WriteStream(stream_, piece.data(), size_t(got) * 4);
  }
}

void MusicPlayer::Run() {
  if (stream_) StartStream(stream_);
}

void MusicPlayer::Stop() {
  if (stream_) PauseStream(stream_);
}

bool MusicPlayer::SetVolume(int32_t volume) { return stream_ != 0 && SetStreamVolume(stream_, volume); }

bool MusicPlayer::Complete() const { return stream_ != 0 && GetStreamStatus(stream_).ended; }

}  // namespace velm::platform
