#include "platform/video_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace velm::platform {
namespace {

// Packets read in a row without a picture before the file counts as ended:
// a broken file never keeps a wait in the decoder.
constexpr int kPacketsWithoutPicture = 2048;
// A rectangle larger than this on either side is not drawn (a script's numbers).
constexpr int32_t kMaxSide = 8192;
constexpr int64_t kDefaultFrameMs = 40;
constexpr int64_t kMaxPixels = 4096 * 4096;
// The longest time between two pictures that is taken as written.
constexpr int64_t kMaxGapMs = 10000;
constexpr const char* kMovieFormats = "avi,mpeg,mpegvideo,mov,mp4,matroska,webm,asf,flv,ogg";

}  // namespace

struct VideoPlayer::Video {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* shown = nullptr;
  AVFrame* next = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  double timeBase = 0;
  int64_t firstPts = AV_NOPTS_VALUE;
  int64_t frameMs = kDefaultFrameMs;
  int64_t shownMs = 0, nextMs = 0, lastMs = -1;
  bool haveShown = false, haveNext = false, eof = false, flushed = false, dirty = false;
  std::vector<uint32_t> scratch;

  ~Video() {
    sws_freeContext(sws);
    av_frame_free(&shown);
    av_frame_free(&next);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  bool Open(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    if (path.empty()) return false;
    format = avformat_alloc_context();
    if (!format) return false;
    // Outside data: no playlists or lists that name other files, no protocol but the file.
    format->format_whitelist = av_strdup(kMovieFormats);
    format->protocol_whitelist = av_strdup("file");
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
      format = nullptr;  // freed by the failed open
      return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    AVStream* s = format->streams[stream];
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) return false;
    // One thread: the same work on every machine, and a player that needs one core.
    codec->thread_count = 1;
    // Outside data: a picture within the image limit of every decoder.
    codec->max_pixels = kMaxPixels;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    packet = av_packet_alloc();
    shown = av_frame_alloc();
    next = av_frame_alloc();
    if (!packet || !shown || !next) return false;
    timeBase = av_q2d(s->time_base);
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) {
      const double ms = 1000.0 * s->avg_frame_rate.den / s->avg_frame_rate.num;
      frameMs = ms < 1 ? 1 : ms > kMaxGapMs ? kDefaultFrameMs : int64_t(ms + 0.5);
    }
    return true;
  }

  int64_t FrameTime(const AVFrame* f) {
    const int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || timeBase <= 0) return lastMs < 0 ? 0 : lastMs + frameMs;
    if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
    const double ms = (double(pts) - double(firstPts)) * timeBase * 1000.0;
    // Timestamps of outside data: kept in order and in range.
    int64_t t = ms > 1e12 ? int64_t(1e12) : ms < 0 ? 0 : int64_t(ms + 0.5);
    if (t < lastMs) t = lastMs;
    // A jump far ahead is broken data, not a pause: a wait must not hang on it.
    if (lastMs >= 0 && t > lastMs + kMaxGapMs) t = lastMs + frameMs;
    if (lastMs < 0 && t > kMaxGapMs) t = 0;
    return t;
  }

  bool Decode(AVFrame* into, int64_t& ms) {
    if (eof) return false;
    int idle = 0;
    for (;;) {
      const int got = avcodec_receive_frame(codec, into);
      if (got == 0) {
        if (into->width <= 0 || into->height <= 0) continue;
        ms = FrameTime(into);
        lastMs = ms;
        return true;
      }
      if (got != AVERROR(EAGAIN) || flushed || ++idle > kPacketsWithoutPicture) {
        eof = true;
        return false;
      }
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        avcodec_send_packet(codec, nullptr);
        flushed = true;
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }

  // The frames due at `t` decoded; the last of them becomes the shown one.
  void Advance(int64_t t) {
    if (!haveShown) {
      haveShown = Decode(shown, shownMs);
      dirty = dirty || haveShown;
    }
    while (haveShown) {
      if (!haveNext) haveNext = Decode(next, nextMs);
      if (!haveNext || nextMs > t) break;
      std::swap(shown, next);
      shownMs = nextMs;
      haveNext = false;
      dirty = true;
    }
  }

  void Rewind() {
    av_seek_frame(format, stream, format->streams[stream]->start_time == AV_NOPTS_VALUE
                                      ? 0
                                      : format->streams[stream]->start_time,
                  AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    haveShown = haveNext = eof = flushed = false;
    lastMs = -1;
    firstPts = AV_NOPTS_VALUE;
  }

  void Scale(uint32_t* dst, int32_t stride, int32_t w, int32_t h) {
    sws = sws_getCachedContext(sws, shown->width, shown->height, AVPixelFormat(shown->format), w, h,
                               AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return;
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(dst), nullptr, nullptr, nullptr};
    int strides[4] = {stride * 4, 0, 0, 0};
    sws_scale(sws, shown->data, shown->linesize, 0, shown->height, planes, strides);
  }
};

VideoPlayer::VideoPlayer(const std::string& path, std::string_view label) : path_(path), label_(label) {
  auto video = std::make_unique<Video>();
  if (video->Open(path)) video_ = std::move(video);
  audio_ = std::make_unique<MusicPlayer>(path, label_, true);
}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::HasVideo() const { return video_ != nullptr; }
int32_t VideoPlayer::VideoWidth() const { return video_ ? video_->codec->width : 0; }
int32_t VideoPlayer::VideoHeight() const { return video_ ? video_->codec->height : 0; }

void VideoPlayer::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
}

int64_t VideoPlayer::ClockMs() const {
  return elapsedBefore_ + (running_ ? int64_t(uint32_t(TimeGetTime() - runStart_)) : 0);
}

void VideoPlayer::Run() {
  if (running_) return;
  running_ = true;
  runStart_ = TimeGetTime();
  if (audio_) audio_->Run();
}

void VideoPlayer::Pause() {
  if (!running_) return;
  elapsedBefore_ = ClockMs();
  running_ = false;
  if (audio_) audio_->Stop();
}

void VideoPlayer::Rewind() {
  if (video_) video_->Rewind();
  elapsedBefore_ = 0;
  runStart_ = TimeGetTime();
  audio_ = std::make_unique<MusicPlayer>(path_, label_, true);
  audio_->SetVolume(volume_);
  if (running_) audio_->Run();
}

bool VideoPlayer::SetVolume(int32_t volume) {
  volume_ = volume;
  return audio_ && audio_->SetVolume(volume);
}

void VideoPlayer::Draw(WindowPicture& picture) {
  Video& v = *video_;
  if (!visible_ || !v.haveShown || width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return;
  const int32_t pw = picture.width, ph = picture.height;
  if (pw <= 0 || ph <= 0 || picture.pixels.size() < size_t(pw) * size_t(ph)) return;
  const int32_t l = std::max(x_, 0), t = std::max(y_, 0);
  const int32_t r = int32_t(std::min<int64_t>(int64_t(x_) + width_, pw));
  const int32_t b = int32_t(std::min<int64_t>(int64_t(y_) + height_, ph));
  if (l >= r || t >= b) return;
  if (l == x_ && t == y_ && r - l == width_ && b - t == height_) {
    v.Scale(picture.pixels.data() + size_t(t) * size_t(pw) + size_t(l), pw, width_, height_);
    return;
  }
  // Partly outside: scaled whole, then the visible part copied.
  v.scratch.resize(size_t(width_) * size_t(height_));
  v.Scale(v.scratch.data(), width_, width_, height_);
  for (int32_t row = t; row < b; ++row) {
    std::memcpy(picture.pixels.data() + size_t(row) * size_t(pw) + size_t(l),
                v.scratch.data() + size_t(row - y_) * size_t(width_) + size_t(l - x_), size_t(r - l) * 4);
  }
}

bool VideoPlayer::Present(WindowPicture& picture) {
  if (!video_) return false;
  video_->Advance(ClockMs());
  if (!video_->dirty) return false;
  video_->dirty = false;
  Draw(picture);
  return visible_;
}

void VideoPlayer::Redraw(WindowPicture& picture) {
  if (video_) Draw(picture);
}

bool VideoPlayer::DrawNextFrame(WindowPicture& picture) {
  if (!video_) return false;
  Video& v = *video_;
  int64_t ms = 0;
  if (!v.Decode(v.shown, ms)) return false;
  v.haveShown = true;
  v.shownMs = ms;
  Draw(picture);
  return true;
}

bool VideoPlayer::Complete() {
  if (!Renderable()) return true;
  const int64_t t = ClockMs();
  bool pictures = true;
  if (video_ != nullptr) {
    video_->Advance(t);
    pictures = video_->eof && !video_->haveNext && (!video_->haveShown || t >= video_->shownMs + video_->frameMs);
  }
  // A movie with pictures ends with them, on the clock: the sound has the
  // same length, and a device that stopped mixing cannot hold the movie.
  if (video_) return pictures;
  return !HasAudio() || audio_->Complete();
}

}  // namespace velm::platform
