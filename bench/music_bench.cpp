// A three-minute Ogg tune as the BGM player plays it: decoded a piece at a
// time into its stream and mixed with one voice in the callback's 1024-frame
// blocks, against FFmpeg decoding the same file to 44100 Hz 16-bit stereo
// through the library, in the same run. The mixing side's share of the
// tune's duration is reported as mix_cpu_percent: what the audio thread
// spends while music plays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "bench_backend.h"
#include "platform/audio.h"
#include "platform/music_player.h"

namespace {

using namespace velm::platform;

constexpr int kSeconds = 180;

const std::string& MusicFile() {
  static const std::string path = velm::bench::FixtureFile(VELM_SOUND_FIXTURE_TOOL, "velm-music-bench", "music.ogg",
                                                           "--music " + std::to_string(kSeconds));
  return path;
}

void BM_MusicPlayerWithAVoice(benchmark::State& state) {
  MusicFile();
  velm::bench::BenchBackend backend(true);
  SetBackend(&backend);
  OpenAudioDevice();
  std::vector<uint8_t> voicePcm(size_t(22050) * 2 * 2, 0);
  for (size_t i = 0; i < voicePcm.size(); ++i) voicePcm[i] = uint8_t(i * 7);
  std::vector<int16_t> out(1024 * 2);
  double mixSeconds = 0;
  for (auto _ : state) {
    MusicPlayer player(MusicFile(), "music");
    player.SetVolume(-300);
    player.Run();
    const VoiceHandle voice = CreateVoice(PcmFormat{1, 16, 22050}, voicePcm, "voice");
    PlayVoice(voice, true);
    while (!player.Complete()) {
      FeedStreams();
      const auto start = std::chrono::steady_clock::now();
      DeviceMixer().Render(out.data(), 1024);
      mixSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      benchmark::DoNotOptimize(out.data());
    }
    DestroyVoice(voice);
  }
  state.counters["mix_cpu_percent"] =
      benchmark::Counter(100.0 * mixSeconds / (double(kSeconds) * double(state.iterations())));
  CloseAudioDevice();
  SetBackend(nullptr);
}
BENCHMARK(BM_MusicPlayerWithAVoice)->Unit(benchmark::kMillisecond)->UseRealTime();

// FFmpeg's own decode of the same file to the same PCM.
void ref_FfmpegDecode(benchmark::State& state) {
  MusicFile();
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, MusicFile().c_str(), nullptr, nullptr) < 0) std::abort();
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &ctx->ch_layout, ctx->sample_fmt,
                        ctx->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> pcm(8192 * 2);
    int64_t frames = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
        frames += swr_convert(swr, outPlanes, 8192, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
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
    benchmark::DoNotOptimize(frames);
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
  }
}
BENCHMARK(ref_FfmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
