// A movie: its pictures decoded and scaled into a rectangle of a window's
// picture on the movie clock (the platform's millisecond clock, virtual in
// headless, so frame k shows at a fixed time), its sound decoded into a
// stream of the audio device. A file with neither pictures nor sound is
// unrenderable: it is complete at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/music_player.h"
#include "platform/platform.h"

namespace velm::platform {

class VideoPlayer {
 public:
  // `path` as FindPath gives it.
  VideoPlayer(const std::string& path, std::string_view label);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  bool HasVideo() const;
  bool HasAudio() const { return audio_ && !audio_->Silent(); }
  bool Renderable() const { return HasVideo() || HasAudio(); }
  int32_t VideoWidth() const;
  int32_t VideoHeight() const;

  // In the picture's pixels; a width or height of 0 or less draws nothing.
  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetVisible(bool visible) { visible_ = visible; }
  bool Visible() const { return visible_; }
  // Starts or resumes the clock (and the sound).
  void Run();
  void Pause();
  // Back to the first frame; the clock keeps running if it ran.
  void Rewind();
  // The frame due on the clock drawn into `picture`; true when it changed.
  bool Present(WindowPicture& picture);
  // The shown frame drawn again (after the window painted over it).
  void Redraw(WindowPicture& picture);
  // The next frame, whatever the clock (benchmarks); false at the end.
  bool DrawNextFrame(WindowPicture& picture);
  // Every frame shown its time (a movie without pictures: its sound heard to its end).
  bool Complete();
  bool SetVolume(int32_t volume);

 private:
  struct Video;
  int64_t ClockMs() const;
  void Draw(WindowPicture& picture);

  std::string path_, label_;
  std::unique_ptr<Video> video_;
  std::unique_ptr<MusicPlayer> audio_;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int32_t volume_ = 0;
  bool visible_ = true;
  bool running_ = false;
  uint32_t runStart_ = 0;
  int64_t elapsedBefore_ = 0;  // ms of the clock before the last Run
};

}  // namespace velm::platform
