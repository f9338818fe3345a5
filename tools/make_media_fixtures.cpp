// Writes the fixtures of the MIDI, CD and movie tests: a short MIDI file, a
// virtual disc of three tracks (the folder "cd"), and movies of solid-colour
// frames with a tone (libavcodec's MPEG-4 encoder in an AVI file), so the
// repository carries no binary media.
// usage: velm_make_media_fixtures OUTDIR [--bench FRAMES]
//   --bench writes only bench.avi: FRAMES frames of 640x480 at 30 per second.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "le_bytes.h"

namespace {

using velm::fixtures::Put16;
using velm::fixtures::Put32;
// Appends the most significant byte first, as MIDI files need; Put32 writes the other order. The
// header length 6 becomes 00 00 00 06.
void Be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

// Format 0, 480 ticks a quarter at the default 120 beats a minute: four
// quarter notes, 2000 ms in all.
std::string MidiFile() {
  std::string track;
  for (int note = 0; note < 4; ++note) {
    track += '\0';
    track += char(0x90);
    track += char(60 + note * 2);
    track += char(100);
    // 480 ticks as a variable-length number.
    track += char(0x83);
    // The top bit of 0x83 says another byte follows, so the two give 3 * 128 + 96 = 480.
    track += char(0x60);
    track += char(0x80);
    track += char(60 + note * 2);
    track += char(0);
  }
  // End of track, after a zero delta. The length is passed because the literal starts with a zero
  // byte, where a plain C string would end.
  track += std::string("\x00\xFF\x2F\x00", 4);
  std::string file = "MThd";
  Be32(file, 6);
  // Format 0, one track, and 0x01E0 = 480 ticks a quarter, which the note lengths above rely on.
  file += std::string("\x00\x00\x00\x01\x01\xE0", 6);
  file += "MTrk";
  Be32(file, uint32_t(track.size()));
  return file + track;
}

// Stereo 16-bit PCM at 44100 Hz, every sample at `level`.
std::string LevelWave(int ms, int16_t level) {
  // 300 ms gives 13230 frames, so 52920 bytes of data. The product is an int, which limits ms to
  // 48695.
  const int frames = 44100 * ms / 1000;
  std::string data;
  for (int i = 0; i < frames * 2; ++i) Put16(data, uint16_t(level));
  std::string f = "RIFF";
  Put32(f, uint32_t(36 + data.size()));
  f += "WAVEfmt ";
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 2);
  Put32(f, 44100);
  Put32(f, 44100 * 4);
  Put16(f, 4);
  Put16(f, 16);
  f += "data";
  Put32(f, uint32_t(data.size()));
  return f + data;
}

struct Rgb {
  uint8_t r, g, b;
};

struct MovieSpec {
  int width = 64, height = 48, fps = 10, frames = 10;
  bool tone = true;
  bool pattern = false;  // a moving gradient instead of solid colours (benchmarks)
  std::vector<Rgb> colours;  // frame k has colours[k * size / frames]
};

// Sends one frame, or null to flush, and writes the packets that are then ready. The encoder may
// hold frames back, so one call can write no packet or several.
bool Encode(AVCodecContext* c, AVFrame* frame, AVPacket* pkt, AVFormatContext* out, AVStream* st) {
  if (avcodec_send_frame(c, frame) < 0) return false;
  while (avcodec_receive_packet(c, pkt) == 0) {
    // The encoder counts in its own time base, and the muxer may have set another on the stream
    // when the header was written.
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(out, pkt) < 0) return false;
  }
  return true;
}

bool WriteMovie(const std::string& path, const MovieSpec& m) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  out->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* vs = avformat_new_stream(out, nullptr);
  AVCodecContext* vc = avcodec_alloc_context3(vcodec);
  vc->width = m.width;
  vc->height = m.height;
  vc->time_base = AVRational{1, m.fps};
  vc->framerate = AVRational{m.fps, 1};
  vc->pix_fmt = AV_PIX_FMT_YUV420P;
  vc->gop_size = 12;
  vc->bit_rate = m.pattern ? 4000000 : 400000;
  vc->flags |= AV_CODEC_FLAG_BITEXACT;
  // Such a muxer wants the codec's headers in the stream parameters, so the flag has to be set
  // before the encoder opens and the parameters copied after.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(vc, vcodec, nullptr) < 0) return false;
  avcodec_parameters_from_context(vs->codecpar, vc);
  vs->time_base = vc->time_base;
  AVStream* as = nullptr;
  AVCodecContext* ac = nullptr;
  if (m.tone) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    as = avformat_new_stream(out, nullptr);
    ac = avcodec_alloc_context3(acodec);
    ac->sample_rate = 44100;
    ac->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ac->ch_layout, 2);
    ac->time_base = AVRational{1, 44100};
    if (avcodec_open2(ac, acodec, nullptr) < 0) return false;
    avcodec_parameters_from_context(as->codecpar, ac);
    as->time_base = ac->time_base;
  }
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  f->format = vc->pix_fmt;
  f->width = m.width;
  f->height = m.height;
  av_frame_get_buffer(f, 0);
  bool ok = true;
  for (int k = 0; ok && k < m.frames; ++k) {
    // The encoder may still refer to the last frame's buffer, so the frame needs one of its own
    // before the pixels are overwritten.
    av_frame_make_writable(f);
    // Integer division shares the frames out: with 3 colours over 9 frames, frames 0-2 take index
    // 0, 3-5 index 1 and 6-8 index 2.
    const Rgb c = m.colours.empty() ? Rgb{128, 128, 128} : m.colours[size_t(k) * m.colours.size() / size_t(m.frames)];
    for (int y = 0; y < m.height; ++y) {
      for (int x = 0; x < m.width; ++x) {
        int r = c.r, g = c.g, b = c.b;
        if (m.pattern) {
          r = (x + 4 * k) & 255;
          g = (y + 2 * k) & 255;
          b = (x + y + k) & 255;
        }
        // Limited-range luma in integers: pure red gives (66 * 255 + 128) / 256 + 16 = 82, and
        // white 235. Rows are linesize apart, which may be more than the width.
        f->data[0][y * f->linesize[0] + x] = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
        // The chroma planes have half the width and height, so each 2x2 block takes its colour
        // from its top left pixel.
        if (y % 2 == 0 && x % 2 == 0) {
          f->data[1][y / 2 * f->linesize[1] + x / 2] = uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
          f->data[2][y / 2 * f->linesize[2] + x / 2] = uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
        }
      }
    }
    f->pts = k;
    ok = Encode(vc, f, pkt, out, vs);
  }
  // A null frame makes the encoder give up the packets it still holds; without it the last
  // pictures could be lost.
  ok = ok && Encode(vc, nullptr, pkt, out, vs);
  if (ok && ac) {
    // A 440 Hz tone as long as the pictures.
    const int total = 44100 * m.frames / m.fps;
    const int block = 1024;
    AVFrame* a = av_frame_alloc();
    for (int at = 0; ok && at < total; at += block) {
      const int n = std::min(block, total - at);
      // Drops the old buffer, which the encoder may still hold, and resets the fields, so they are
      // set again before a new buffer is asked for.
      av_frame_unref(a);
      a->format = AV_SAMPLE_FMT_S16;
      a->nb_samples = n;
      a->sample_rate = 44100;
      av_channel_layout_default(&a->ch_layout, 2);
      av_frame_get_buffer(a, 0);
      int16_t* s = reinterpret_cast<int16_t*>(a->data[0]);
      for (int i = 0; i < n; ++i) {
        // at + i runs on across blocks, so the sine has no jump where one block meets the next.
        const int16_t v = int16_t(std::lround(8000.0 * std::sin(2 * M_PI * 440.0 * (at + i) / 44100.0)));
        s[2 * i] = s[2 * i + 1] = v;
      }
      a->pts = at;
      ok = Encode(ac, a, pkt, out, as);
    }
    ok = ok && Encode(ac, nullptr, pkt, out, as);
    av_frame_free(&a);
  }
  // The trailer completes the file, so it comes after both encoders are flushed and before the
  // file is closed.
  ok = ok && av_write_trailer(out) == 0;
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [--bench FRAMES]\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  if (argc >= 4 && std::string(argv[2]) == "--bench") {
    MovieSpec m;
    m.width = 640;
    m.height = 480;
    m.fps = 30;
    m.frames = std::atoi(argv[3]);
    m.tone = false;
    m.pattern = true;
    return WriteMovie(dir + "/bench.avi", m) ? 0 : 1;
  }
  bool ok = WriteFile(dir + "/song.mid", MidiFile());
  std::filesystem::create_directories(dir + "/cd");
  // Three tracks told apart by their level.
  ok = ok && WriteFile(dir + "/cd/track01.wav", LevelWave(300, 1000));
  ok = ok && WriteFile(dir + "/cd/track02.wav", LevelWave(300, 2000));
  ok = ok && WriteFile(dir + "/cd/track03.wav", LevelWave(300, 3000));
  // One second at 10 frames a second: red, then green, then blue (frames 0-3, 4-6, 7-9 ... by thirds).
  MovieSpec colours;
  colours.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Three frames for each colour; at the default 10 a second the pictures and the tone last 900
  // ms.
  colours.frames = 9;
  ok = ok && WriteMovie(dir + "/movie.avi", colours);
  MovieSpec silent = colours;
  silent.tone = false;
  ok = ok && WriteMovie(dir + "/silent.avi", silent);
  // A matching RIFF size of 16, then text where the list's size belongs. The literal is split so
  // that the A of AVI is not read as another hex digit of \x00, and its length is given because it
  // holds zero bytes.
  ok = ok && WriteFile(dir + "/broken.avi", std::string("RIFF\x10\x00\x00\x00" "AVI LIST garbage", 24));
  return ok ? 0 : 1;
}
