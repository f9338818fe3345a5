// A 640x480 movie at 30 frames a second as the movie player shows it:
// every frame decoded and scaled into the window's picture, against
// FFmpeg's own decode plus swscale of the same frames to the same pixel
// format, in the same run, on one thread each, timed in CPU time (the
// work of one core, whatever else the machine runs). frames_per_second is
// what one core sustains: a desktop window needs 30.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench_backend.h"
#include "platform/video_player.h"

namespace {

using namespace velm::platform;

constexpr int kFrames = 300;

const std::string& MovieFile() {
  static const std::string path = velm::bench::FixtureFile(VELM_MEDIA_FIXTURE_TOOL, "velm-movie-bench", "bench.avi",
                                                           "--bench " + std::to_string(kFrames));
  return path;
}

void BM_MoviePlayerIntoPicture(benchmark::State& state) {
  WindowPicture picture;
  picture.width = 640;
  picture.height = 480;
  picture.pixels.assign(size_t(640) * 480, 0);
  MovieFile();
  int64_t frames = 0;
  for (auto _ : state) {
    VideoPlayer player(MovieFile(), "movie");
    player.SetRect(0, 0, 640, 480);
    while (player.DrawNextFrame(picture)) ++frames;
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoviePlayerIntoPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// FFmpeg's own decode and scale of the same file into the same buffer.
void ref_FfmpegDecodeAndScale(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(640) * 480);
  MovieFile();
  int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, MovieFile().c_str(), nullptr, nullptr) < 0) std::abort();
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    SwsContext* sws = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), 640, 480,
                                   AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
        int strides[4] = {640 * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        ++frames;
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) avcodec_send_packet(ctx, packet);
      av_packet_unref(packet);
      drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    benchmark::DoNotOptimize(pixels.data());
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(ref_FfmpegDecodeAndScale)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
