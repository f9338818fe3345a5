// Writes the sound fixtures of the tests: tone files in PCM, IMA ADPCM,
// mu-law and float wave files (encoded here), MPEG layer 3 alone and in a
// wave file, and Ogg Vorbis (libavcodec's encoders),
// so the repository carries no binary sound.
// usage: velm_make_sound_fixtures OUTDIR
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include "le_bytes.h"
#include "sound_tone.h"

using velm::fixtures::ToneCodec;
using velm::fixtures::ToneFile;
using velm::fixtures::ToneSample;

namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagIeeeFloat = 0x0003;
constexpr uint16_t kTagMuLaw = 0x0007;
constexpr uint16_t kTagImaAdpcm = 0x0011;
constexpr uint16_t kTagMpegLayer3 = 0x0055;

using velm::fixtures::Put16;
using velm::fixtures::Put32;

struct Format {
  uint16_t tag, channels;
  uint32_t rate, avgBytes;
  uint16_t blockAlign, bits;
  std::string extra;  // after the extra-size field; none for PCM
};

// RIFF, fmt, a fact chunk for compressed data (as encoders write it), data.
std::string WaveFile(const Format& f, const std::string& data, int64_t frames) {
  std::string fmt;
  Put16(fmt, f.tag);
  Put16(fmt, f.channels);
  Put32(fmt, f.rate);
  Put32(fmt, f.avgBytes);
  Put16(fmt, f.blockAlign);
  Put16(fmt, f.bits);
  // PCM keeps the 16-byte fmt chunk; the other formats add an extra-size field even when extra is
  // empty, so theirs is 18 bytes or more.
  if (f.tag != kTagPcm) {
    Put16(fmt, uint32_t(f.extra.size()));
    fmt += f.extra;
  }
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, uint32_t(fmt.size()));
  body += fmt;
  if (f.tag != kTagPcm) {
    body += "fact";
    Put32(body, 4);
    // Compressed blocks can hold more samples than the sound has, as ImaFile's last block may, so
    // the true frame count is stored.
    Put32(body, uint32_t(frames));
  }
  body += "data";
  Put32(body, uint32_t(data.size()));
  body += data;
  // Chunks start on even offsets. The pad byte is left out of the data size above but counted in
  // the RIFF size below.
  if (data.size() & 1) body += '\0';
  std::string file = "RIFF";
  Put32(file, uint32_t(body.size()));
  return file + body;
}

std::string Pcm(const ToneFile& t) {
  std::string data;
  for (int64_t i = 0; i < t.frames; ++i) {
    for (int c = 0; c < t.channels; ++c) {
      const int16_t s = ToneSample(i, c, t.rate);
      // 8-bit wave samples are unsigned: s >> 8 lies in -128..127, and adding 128 moves it to
      // 0..255 with silence at 128.
      if (t.bits == 8) data += char(uint8_t((s >> 8) + 128));
      else Put16(data, uint16_t(s));
    }
  }
  const uint16_t align = uint16_t(t.channels * t.bits / 8);
  return WaveFile({kTagPcm, uint16_t(t.channels), uint32_t(t.rate), uint32_t(t.rate) * align, align, uint16_t(t.bits), {}},
                  data, t.frames);
}

// G.711 mu-law.
uint8_t MuLaw(int16_t sample) {
  // The clip keeps the biased value within 15 bits: 32635 + 132 = 32767. The bias also means that
  // even 0 has a bit for the search below to find.
  constexpr int kBias = 0x84, kClip = 32635;
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  if (s > kClip) s = kClip;
  s += kBias;
  int exponent = 7;
  // Counts down from bit 14 to the highest set bit. For 1000, s is 1132, whose top bit is 10: the
  // exponent is 3, the mantissa (1132 >> 6) & 15 = 1, and the byte ~0x31 = 0xCE.
  for (int mask = 0x4000; !(s & mask) && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  // The format stores the bits inverted, so silence becomes 0xFF.
  return uint8_t(~(sign | exponent << 4 | mantissa));
}

std::string MuLawFile(const ToneFile& t) {
  std::string data;
  for (int64_t i = 0; i < t.frames; ++i) {
    for (int c = 0; c < t.channels; ++c) data += char(MuLaw(ToneSample(i, c, t.rate)));
  }
  const uint16_t align = uint16_t(t.channels);
  return WaveFile({kTagMuLaw, uint16_t(t.channels), uint32_t(t.rate), uint32_t(t.rate) * align, align, 8, {}}, data,
                  t.frames);
}

// IMA ADPCM as wave files hold it.
const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// A code's low three bits pick the next step: 0-3 lower the index by one, 4-7 raise it by 2 to 8.
const int kImaIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's encoder. It follows the values a decoder will rebuild, not the true samples, so
// rounding errors are corrected by the next samples rather than adding up.
struct ImaState {
  int predictor = 0;
  // A step near the tone's largest change per sample, so that the first
  // block does not lag while the step grows.
  int index = 52;

  // With predictor 0, index 52 and sample 1000 the steps tried are 1060, 530 and 265: the last two
  // fit, the nibble is 3, the predictor becomes 132 + 530 + 265 = 927 and the index 51.
  uint8_t Encode(int sample) {
    int step = kImaSteps[index];
    int diff = sample - predictor;
    uint8_t nibble = 0;
    if (diff < 0) {
      nibble = 8;
      diff = -diff;
    }
    // The starting eighth of a step is part of the decoder's formula; leaving it out would make
    // the predictor drift from what is played back.
    int delta = step >> 3;
    for (uint8_t bit = 4; bit; bit >>= 1, step >>= 1) {
      if (diff >= step) {
        nibble |= bit;
        diff -= step;
        delta += step;
      }
    }
    predictor += nibble & 8 ? -delta : delta;
    // Both clamps match the decoder's; the one on the index also keeps it inside the 89-entry
    // table.
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    index += kImaIndexStep[nibble & 7];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return nibble;
  }
};

std::string ImaFile(const ToneFile& t) {
  using velm::fixtures::kImaBlockBytesPerChannel;
  using velm::fixtures::kImaFramesPerBlock;
  const int channels = t.channels;
  // The step index carries over from block to block, while the predictor is set afresh for each
  // header.
  std::vector<ImaState> state(static_cast<size_t>(channels));
  std::string data;
  // Enough whole blocks to cover t.frames. The last one is filled up with tone samples beyond the
  // end, which the frame count passed to WaveFile excludes.
  for (int64_t block = 0; block * kImaFramesPerBlock < t.frames; ++block) {
    const int64_t first = block * kImaFramesPerBlock;
    // Each channel's header holds its first sample whole.
    for (int c = 0; c < channels; ++c) {
      state[size_t(c)].predictor = ToneSample(first, c, t.rate);
      Put16(data, uint16_t(int16_t(state[size_t(c)].predictor)));
      data += char(state[size_t(c)].index);
      data += '\0';
    }
    // Then groups of eight samples a channel, four bytes each, low nibble first.
    for (int64_t group = 0; group < (kImaFramesPerBlock - 1) / 8; ++group) {
      for (int c = 0; c < channels; ++c) {
        for (int pair = 0; pair < 4; ++pair) {
          // The 1 skips the sample already in the header: in block 0, group 1, pair 2 takes
          // samples 13 and 14.
          const int64_t at = first + 1 + group * 8 + pair * 2;
          // The two calls stay in separate statements, since each moves the state and the earlier
          // sample must go first.
          const uint8_t lo = state[size_t(c)].Encode(ToneSample(at, c, t.rate));
          const uint8_t hi = state[size_t(c)].Encode(ToneSample(at + 1, c, t.rate));
          data += char(lo | hi << 4);
        }
      }
    }
  }
  const uint16_t align = uint16_t(kImaBlockBytesPerChannel * channels);
  std::string extra;
  Put16(extra, uint32_t(kImaFramesPerBlock));
  const uint32_t avg = uint32_t(int64_t(t.rate) * align / kImaFramesPerBlock);
  return WaveFile({kTagImaAdpcm, uint16_t(channels), uint32_t(t.rate), avg, align, 4, extra}, data, t.frames);
}

bool Check(int r, const char* what) {
  if (r < 0) std::fprintf(stderr, "velm_make_sound_fixtures: %s failed (%d)\n", what, r);
  return r >= 0;
}

using PacketSink = std::function<bool(AVCodecContext*, AVPacket*)>;

// Hands each packet that is ready to sink. EAGAIN means the encoder wants more input and EOF that
// it is fully flushed, so both end the loop as success.
bool Drain(AVCodecContext* c, AVPacket* pkt, const PacketSink& sink) {
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (!Check(r, "encoding")) return false;
    const bool ok = sink(c, pkt);
    // Runs whether or not sink succeeded, so a sink that keeps the bytes must copy them, as the
    // one in Mp3Frames does.
    av_packet_unref(pkt);
    if (!ok) return false;
  }
}

// What the encoder is given: the tone, or for --music something with the
// spectrum of music (chords that change, a little noise), which codecs
// spend as many bits on as on a real tune.
int16_t MusicSample(int64_t frame, int channel, int32_t rate) {
  static const double kChords[4][3] = {{220, 277.2, 329.6}, {196, 246.9, 293.7}, {174.6, 220, 261.6}, {196, 261.6, 329.6}};
  const double t = double(frame) / rate;
  // The chord changes every half second: at 44100 Hz frame 50000 gives 50000 / 22050 = 2, the
  // third chord.
  const double* chord = kChords[(frame / (rate / 2)) % 4];
  double s = 0;
  for (int k = 0; k < 3; ++k) {
    for (int h = 1; h <= 6; ++h) s += std::sin(6.283185307179586 * chord[k] * h * t + channel) / (h * 1.5);
  }
  // The noise is a hash of the frame and channel rather than a running generator, so a sample has
  // the same value whenever it is asked for.
  uint32_t x = uint32_t(frame * 2654435761u + uint32_t(channel) * 40503u);
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  s += (double(x & 0xffff) / 32768.0 - 1.0) * 0.4;
  // The tones add up to at most 4.9 and the noise to 0.4, so dividing by 6 keeps s within range.
  return int16_t(std::lround(std::max(-1.0, std::min(1.0, s / 6.0)) * 20000));
}
// Encode reads its input through this pointer, which main sets to MusicSample for --music. The
// writers of PCM, mu-law, ADPCM and float call ToneSample directly.
int16_t (*sampleAt)(int64_t, int, int32_t) = ToneSample;

// The tone through a libavcodec encoder; `opened` runs once the encoder is
// open (a muxer takes its parameters there), `sink` takes each packet.
bool Encode(const AVCodec* codec, const ToneFile& t, bool globalHeader,
            const std::function<bool(AVCodecContext*)>& opened, const PacketSink& sink) {
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = c && pkt && frame;
  if (ok) {
    c->sample_rate = t.rate;
    av_channel_layout_default(&c->ch_layout, t.channels);
    // Takes the first format the encoder lists, which the switch below must know.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // A quality suits every rate and channel count where a bit rate might not.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = 4 * FF_QP2LAMBDA;
    c->time_base = {1, t.rate};
    // libavcodec's own Vorbis encoder counts as experimental and would refuse to open without
    // this.
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // opened has to come after the open, as the codec's headers are ready from then on.
    ok = Check(avcodec_open2(c, codec, nullptr), "opening the encoder") && opened(c);
  }
  // A frame size of zero means the encoder takes any number of samples. The test of c is for a
  // failed allocation.
  const int frameSize = c && c->frame_size > 0 ? c->frame_size : 1024;
  for (int64_t at = 0; ok && at < t.frames; at += frameSize) {
    frame->nb_samples = int(std::min<int64_t>(frameSize, t.frames - at));
    frame->format = c->sample_fmt;
    frame->sample_rate = t.rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = Check(av_frame_get_buffer(frame, 0), "a frame");
    const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
    for (int ch = 0; ok && ch < t.channels; ++ch) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        const int16_t s = sampleAt(at + i, ch, t.rate);
        const size_t plane = planar ? size_t(ch) : 0;
        // Packed formats interleave the channels in plane 0: in stereo, sample 5 of channel 1 is
        // at 5 * 2 + 1 = 11. Planar ones give each channel its own plane.
        const size_t index = planar ? size_t(i) : size_t(i * t.channels + ch);
        switch (c->sample_fmt) {
          case AV_SAMPLE_FMT_FLT:
          case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->extended_data[plane])[index] = float(s) / 32768.0f; break;
          case AV_SAMPLE_FMT_S16:
          case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->extended_data[plane])[index] = s; break;
          case AV_SAMPLE_FMT_S32:
          case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(frame->extended_data[plane])[index] = int32_t(s) << 16; break;
          default: ok = Check(-1, "the encoder's sample format");
        }
      }
    }
    frame->pts = at;
    ok = ok && Check(avcodec_send_frame(c, frame), "sending a frame") && Drain(c, pkt, sink);
    av_frame_unref(frame);
  }
  ok = ok && Check(avcodec_send_frame(c, nullptr), "flushing") && Drain(c, pkt, sink);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  return ok;
}

const AVCodec* Encoder(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  }
  std::fprintf(stderr, "velm_make_sound_fixtures: libavcodec has no %s encoder\n", *names.begin());
  return nullptr;
}

bool WriteVorbis(const ToneFile& t, const std::string& path) {
  const AVCodec* codec = Encoder({"libvorbis", "vorbis"});
  if (!codec) return false;
  AVFormatContext* out = nullptr;
  if (!Check(avformat_alloc_output_context2(&out, nullptr, "ogg", path.c_str()), "the Ogg muxer")) return false;
  out->flags |= AVFMT_FLAG_BITEXACT;
  AVStream* st = avformat_new_stream(out, nullptr);
  bool ok = st != nullptr;
  // The Ogg header holds the codec's setup data, so the file is opened and the header written
  // here, once the encoder is open.
  auto opened = [&](AVCodecContext* c) {
    if (!Check(avcodec_parameters_from_context(st->codecpar, c), "stream parameters")) return false;
    st->time_base = c->time_base;
    return Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file") &&
           Check(avformat_write_header(out, nullptr), "the Ogg header");
  };
  auto sink = [&](AVCodecContext* c, AVPacket* pkt) {
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    return Check(av_interleaved_write_frame(out, pkt), "writing a packet");
  };
  ok = ok && Encode(codec, t, out->oformat->flags & AVFMT_GLOBALHEADER, opened, sink) &&
       Check(av_write_trailer(out), "the trailer");
  // pb is still null when the encoder failed before opened ran. The file is closed before out,
  // which holds the handle, is freed.
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// MPEG layer 3 frames in a wave file, with the record encoders write:
// id 1, padding flags 2, block size, one frame a block, codec delay.
// MPEG layer 3 frames back to back, as an .mp3 file holds them.
std::string Mp3Frames(const ToneFile& t) {
  const AVCodec* codec = Encoder({"libmp3lame"});
  if (!codec) return {};
  std::string frames;
  auto sink = [&](AVCodecContext*, AVPacket* pkt) {
    frames.append(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size));
    return true;
  };
  // Failure is returned as an empty string, which Mp3WaveFile and main check for.
  if (!Encode(codec, t, false, [](AVCodecContext*) { return true; }, sink)) return {};
  return frames;
}

std::string Mp3WaveFile(const ToneFile& t) {
  const std::string frames = Mp3Frames(t);
  if (frames.empty()) return {};
  std::string extra;
  Put16(extra, 1);
  Put32(extra, 2);
  Put16(extra, uint32_t(144 * 64000 / t.rate));
  Put16(extra, 1);
  Put16(extra, 1393);
  // The average comes from the bytes the encoder really produced, with the product in 64 bits;
  // t.frames must not be zero.
  const uint32_t avg = uint32_t(frames.size() * uint64_t(t.rate) / uint64_t(t.frames));
  return WaveFile({kTagMpegLayer3, uint16_t(t.channels), uint32_t(t.rate), avg, 1, 0, extra}, frames, t.frames);
}

std::string FloatFile(const ToneFile& t) {
  std::string data;
  for (int64_t i = 0; i < t.frames; ++i) {
    for (int c = 0; c < t.channels; ++c) {
      const float v = float(ToneSample(i, c, t.rate)) / 32768.0f;
      uint32_t bits;
      // Copies the bit pattern, where a conversion to an integer would lose the fraction; Put32
      // then fixes the byte order.
      std::memcpy(&bits, &v, 4);
      Put32(data, bits);
    }
  }
  const uint16_t align = uint16_t(t.channels * 4);
  return WaveFile({kTagIeeeFloat, uint16_t(t.channels), uint32_t(t.rate), uint32_t(t.rate) * align, align, 32, {}},
                  data, t.frames);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  // --music SECONDS: only music.ogg, a stereo tone that long (benchmarks).
  if (argc == 4 && std::string(argv[2]) == "--music") {
    av_log_set_level(AV_LOG_ERROR);
    const long seconds = std::strtol(argv[3], nullptr, 10);
    // strtol gives 0 for text that has no number, so that is refused too. The limit is one hour.
    if (seconds <= 0 || seconds > 3600) return 2;
    const ToneFile music{"music.ogg", ToneCodec::kVorbis, 16, 2, 44100, int64_t(seconds) * 44100};
    sampleAt = MusicSample;
    return WriteVorbis(music, std::string(argv[1]) + "/music.ogg") ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: velm_make_sound_fixtures OUTDIR [--music SECONDS]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::string dir = argv[1];
  bool ok = true;
  for (const ToneFile& t : velm::fixtures::kToneFiles) {
    const std::string path = dir + "/" + t.name;
    switch (t.codec) {
      // The write comes before && ok, so one failed file does not stop the later ones, yet the
      // exit status is still 1.
      case ToneCodec::kPcm: ok = WriteBytes(path, Pcm(t)) && ok; break;
      case ToneCodec::kMuLaw: ok = WriteBytes(path, MuLawFile(t)) && ok; break;
      case ToneCodec::kImaAdpcm: ok = WriteBytes(path, ImaFile(t)) && ok; break;
      case ToneCodec::kFloat: ok = WriteBytes(path, FloatFile(t)) && ok; break;
      case ToneCodec::kMp3:
      case ToneCodec::kMp3InWave: {
        const std::string file = t.codec == ToneCodec::kMp3 ? Mp3Frames(t) : Mp3WaveFile(t);
        ok = !file.empty() && WriteBytes(path, file) && ok;
        break;
      }
      case ToneCodec::kVorbis: ok = WriteVorbis(t, path) && ok; break;
    }
  }
  return ok ? 0 : 1;
}
