/*
 * Turns audio from a file or from memory into interleaved 16-bit PCM with FFmpeg's demuxers,
 * decoders and resampler. Bytes enter through ReadInput and SeekInput, the demuxer cuts them into
 * packets, the codec makes frames of those, and Convert leaves the resampled result in pending_,
 * which Read and ReadAll empty before they ask Fill for more. Decoder::Open has to succeed first,
 * because it decodes one frame to learn the output's channels and rate. The whole-sound functions
 * run a Decoder once under a byte limit, while AudioStream keeps one between calls.
 */
#include "platform/sound_decode.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace velm::platform {
namespace {

// The log level is global to libavutil, so setting it once serves every decoder in the process.
void SilenceLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// What the demuxer reads: a file we opened ourselves (so no name is ever
// read as a protocol), or pieces of memory read as one stream.
struct Input {
  std::FILE* file = nullptr;
  struct Piece {
    const uint8_t* data;
    size_t size;
  };
  // Borrowed memory: whoever builds the Input keeps the bytes alive until the decoder has let go
  // of it.
  std::vector<Piece> pieces;
  int64_t size = 0;
  // The position in the whole stream, for files too, where it follows the FILE's own so that
  // SEEK_CUR needs no ftello.
  int64_t at = 0;

  ~Input() {
    if (file) std::fclose(file);
  }
};

// The demuxer's read callback. The end has to be reported as AVERROR_EOF, not as 0 bytes; a file
// read that yields nothing counts as the end as well.
int ReadInput(void* opaque, uint8_t* buf, int size) {
  auto* in = static_cast<Input*>(opaque);
  if (size <= 0) return 0;
  if (in->file) {
    const size_t got = std::fread(buf, 1, size_t(size), in->file);
    in->at += int64_t(got);
    return got ? int(got) : AVERROR_EOF;
  }
  int done = 0;
  int64_t start = 0;
  // One read may span pieces. With a 46-byte header and 100 bytes of data, a read of 32 at
  // position 40 takes 6 bytes from the first piece and 26 from the second, leaving `at` at 72.
  for (const Input::Piece& p : in->pieces) {
    const int64_t end = start + int64_t(p.size);
    if (in->at < end && done < size) {
      const int64_t take = std::min<int64_t>(end - in->at, size - done);
      std::memcpy(buf + done, p.data + (in->at - start), size_t(take));
      done += int(take);
      in->at += take;
    }
    start = end;
  }
  return done ? done : AVERROR_EOF;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<Input*>(opaque);
  // AVSEEK_FORCE is a flag that may be mixed into whence; it is masked off so that the comparisons
  // below match.
  whence &= ~AVSEEK_FORCE;
  // A question about the total length, which must not move the position.
  if (whence == AVSEEK_SIZE) return in->size;
  int64_t to = offset;
  if (whence == SEEK_CUR) to = in->at + offset;
  else if (whence == SEEK_END) to = in->size + offset;
  else if (whence != SEEK_SET) return -1;
  // The position just behind the last byte is allowed; a read there reports the end.
  if (to < 0 || to > in->size) return -1;
  if (in->file && fseeko(in->file, to, SEEK_SET) != 0) return -1;
  // Set only once the file has really moved, so a failed seek leaves `at` as it was.
  in->at = to;
  return to;
}

// Demuxers that name other files (playlists, concatenation lists) must
// not open them.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The audio formats a sound file may be in.
constexpr const char* kSoundFormats = "ogg,wav,mp3,flac,aiff,au";
// The containers a movie's sound may be in.
constexpr const char* kMovieFormats = "avi,mpeg,mpegvideo,mov,mp4,matroska,webm,asf,flv,ogg,wav,mp3";

// One pass from input to 16-bit samples. It owns every FFmpeg object in the chain; Release takes
// them all down, whether Open finished or stopped halfway.
class Decoder {
 public:
  ~Decoder() { Release(); }

  // `format` is the list of allowed demuxers and, when it names a single one such as "ogg", also
  // forces it. A comma list names no single demuxer, so the container is then probed within the
  // list. On false, what was built stays until the next Release.
  bool Open(std::unique_ptr<Input> input, const char* format) {
    SilenceLogs();
    Release();
    input_ = std::move(input);
    constexpr int kIoBuffer = 32768;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer) return false;
    // The context keeps a raw pointer to the Input, which input_ must therefore outlive. From here
    // on the buffer belongs to the context.
    io_ = avio_alloc_context(buffer, kIoBuffer, 0, input_.get(), ReadInput, nullptr, SeekInput);
    if (!io_) {
      av_free(buffer);
      return false;
    }
    format_ = avformat_alloc_context();
    if (!format_) return false;
    format_->pb = io_;
    // Tells libavformat that pb is ours, so closing the format leaves it for Release to free.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = RefuseOpen;
    format_->format_whitelist = av_strdup(format ? format : kSoundFormats);
    const AVInputFormat* forced = format ? av_find_input_format(format) : nullptr;
    if (avformat_open_input(&format_, nullptr, forced, nullptr) < 0) {
      format_ = nullptr;  // freed by the failed open
      return false;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    // Gives a negative value when there is no audio stream or no decoder for it, and otherwise
    // sets codec as well.
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) return false;
    if (avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0) return false;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return false;
    // The output format is the first frame's; decode it now so that the
    // caller knows it before reading.
    return Fill() && channels_ > 0;
  }

  int32_t Channels() const { return channels_; }
  int32_t Rate() const { return rate_; }
  // Before Open: resample to this rate and channel count (0: the source's).
  void SetOutput(int32_t rate, int32_t channels) {
    wantRate_ = rate;
    wantChannels_ = channels;
  }

  // The stream's own duration comes first, in its time base: 132300 units of 1/44100 s are 3
  // seconds. The container's, in units of AV_TIME_BASE, is the fallback.
  double Duration() const {
    if (!format_) return -1;
    const AVStream* s = format_->streams[stream_];
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return double(s->duration) * av_q2d(s->time_base);
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) return double(format_->duration) / AV_TIME_BASE;
    return -1;
  }

  // Frames (of Channels() samples) copied into dst.
  int64_t Read(int16_t* dst, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
      // Fill discards pending_, so it may run only when all of it has been handed out. A short
      // count therefore means the end or an error.
      if (pendingAt_ == pending_.size() && !Fill()) break;
      // pending_ and pendingAt_ are kept at multiples of channels_, so this division leaves no
      // remainder.
      const int64_t have = int64_t(pending_.size() - pendingAt_) / channels_;
      const int64_t take = std::min(have, frames - done);
      std::memcpy(dst + done * channels_, pending_.data() + pendingAt_, size_t(take * channels_) * sizeof(int16_t));
      pendingAt_ += size_t(take * channels_);
      done += take;
    }
    return done;
  }

  // Everything left, appended as bytes; false past maxBytes.
  bool ReadAll(int64_t maxBytes, std::vector<uint8_t>& out) {
    for (;;) {
      // The first round takes the samples that Open already decoded.
      const size_t samples = pending_.size() - pendingAt_;
      const size_t bytes = samples * sizeof(int16_t);
      // Checked before the output grows; a sound of exactly maxBytes still passes.
      if (int64_t(out.size() + bytes) > maxBytes) return false;
      const size_t at = out.size();
      out.resize(at + bytes);
      for (size_t i = 0; i < samples; ++i) {
        // Written low byte first whatever the machine's byte order: -2 is 0xFFFE and becomes FE
        // FF.
        const uint16_t v = uint16_t(pending_[pendingAt_ + i]);
        out[at + 2 * i] = uint8_t(v);
        out[at + 2 * i + 1] = uint8_t(v >> 8);
      }
      pendingAt_ = pending_.size();
      if (!Fill()) return true;
    }
  }

  bool Seek(double seconds) {
    if (!format_ || !codec_) return false;
    // The upper bound keeps the product with AV_TIME_BASE, at most 1e15, within int64_t.
    seconds = std::clamp(seconds, 0.0, 1e9);
    const AVStream* s = format_->streams[stream_];
    // Stream timestamps need not begin at 0, so the start time is added. In a time base of
    // 1/44100, 2.5 seconds become 110250 units behind the start.
    const int64_t ts = av_rescale_q(int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, s->time_base) + StartTime();
    // The target is also the upper limit, so the demuxer lands on it or before it, and
    // DropBeforeSeekTarget trims the rest. The second call is for demuxers that refuse the first.
    if (avformat_seek_file(format_, stream_, INT64_MIN, ts, ts, 0) < 0 &&
        av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      return false;
    }
    // Drops frames from the old position and takes the decoder out of draining, without which a
    // stream played to its end would accept no more packets.
    avcodec_flush_buffers(codec_);
    if (swr_) swr_init(swr_);  // drops what it held
    pending_.clear();
    pendingAt_ = 0;
    // Both end marks are lifted, so a finished stream can be read again after a seek.
    flushed_ = false;
    finished_ = false;
    seekTarget_ = seconds;
    return true;
  }

 private:
  // Takes the chain down from its far end: the format goes before the I/O context it reads
  // through, and that before the Input behind its callbacks. The wanted output format is kept for
  // the next Open.
  void Release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
    if (io_) {
      // libavformat may have swapped the buffer for another, so the context's current one is
      // freed, not the one Open allocated.
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_uninit(&outLayout_);
    input_.reset();
    pending_.clear();
    pendingAt_ = 0;
    channels_ = rate_ = 0;
    flushed_ = finished_ = false;
    seekTarget_ = -1;
  }

  int64_t StartTime() const {
    const int64_t t = format_->streams[stream_]->start_time;
    return t == AV_NOPTS_VALUE ? 0 : t;
  }

  // Converts the decoded frame into pending_; false when it cannot.
  bool Convert() {
    AVChannelLayout layout{};
    // Only a native layout is taken over; for any other order the usual layout for that number of
    // channels stands in.
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
      av_channel_layout_copy(&layout, &frame_->ch_layout);
    } else {
      av_channel_layout_default(&layout, frame_->ch_layout.nb_channels);
    }
    // Without a resampler this is the first frame, which fixes channels_ and rate_. Later frames
    // may change only the input side, so the caller's format holds for the whole stream.
    const bool fresh = !swr_;
    if (fresh) {
      if (layout.nb_channels <= 0 || layout.nb_channels > 64 || frame_->sample_rate <= 0) {
        av_channel_layout_uninit(&layout);
        return false;
      }
      if (wantChannels_ > 0) {
        av_channel_layout_default(&outLayout_, wantChannels_);
        channels_ = wantChannels_;
      } else {
        av_channel_layout_copy(&outLayout_, &layout);
        channels_ = layout.nb_channels;
      }
      rate_ = wantRate_ > 0 ? wantRate_ : frame_->sample_rate;
    }
    // A stream whose frames change their format is resampled to the first's.
    if (fresh || av_channel_layout_compare(&layout, &inLayout_) != 0 || frame_->format != inFormat_ ||
        frame_->sample_rate != inRate_) {
      av_channel_layout_uninit(&inLayout_);
      av_channel_layout_copy(&inLayout_, &layout);
      inFormat_ = frame_->format;
      inRate_ = frame_->sample_rate;
      swr_free(&swr_);
      if (swr_alloc_set_opts2(&swr_, &outLayout_, AV_SAMPLE_FMT_S16, rate_, &inLayout_, AVSampleFormat(inFormat_),
                              inRate_, 0, nullptr) < 0 ||
          swr_init(swr_) < 0) {
        av_channel_layout_uninit(&layout);
        swr_free(&swr_);
        return false;
      }
    }
    av_channel_layout_uninit(&layout);
    // An upper bound that includes samples the resampler held back; pending_ is cut to the real
    // count after the conversion.
    const int room = swr_get_out_samples(swr_, frame_->nb_samples);
    if (room < 0) return false;
    pending_.resize(size_t(room) * size_t(channels_));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending_.data())};
    // extended_data reaches all planes, also for planar audio with more channels than the frame's
    // data array has room for.
    const int got = swr_convert(swr_, outPlanes, room, const_cast<const uint8_t**>(frame_->extended_data),
                                frame_->nb_samples);
    if (got < 0) return false;
    pending_.resize(size_t(got) * size_t(channels_));
    pendingAt_ = 0;
    DropBeforeSeekTarget();
    return true;
  }

  // After a seek the decoder starts at the page or frame before the
  // target; the samples before it are not heard.
  void DropBeforeSeekTarget() {
    if (seekTarget_ < 0) return;
    const int64_t pts = frame_->best_effort_timestamp;
    // Without a timestamp nobody can tell how much to drop, so the sound starts with this frame.
    if (pts == AV_NOPTS_VALUE) {
      seekTarget_ = -1;
      return;
    }
    const double start = double(pts - StartTime()) * av_q2d(format_->streams[stream_]->time_base);
    const int64_t frames = int64_t(pending_.size()) / channels_;
    // Counted at the output rate, since pending_ is already resampled. For a target of 2.5 s and a
    // frame starting at 2.48 s, 882 frames go at 44100 Hz. A frame that starts behind the target
    // loses none.
    const int64_t drop = std::clamp<int64_t>(int64_t(std::llround((seekTarget_ - start) * rate_)), 0, frames);
    pendingAt_ = size_t(drop * channels_);
    // If the whole frame lay before the target, the target stays set and the next frame is trimmed
    // too.
    if (drop < frames) seekTarget_ = -1;
  }

  // Decodes until pending_ holds samples; false at the end.
  bool Fill() {
    // Drives the codec's receive and send cycle: take a frame if there is one, otherwise feed a
    // packet. At the end of the input a null packet starts draining, and the resampler's remainder
    // comes last.
    pending_.clear();
    pendingAt_ = 0;
    if (!codec_ || finished_) return false;
    for (;;) {
      const int r = avcodec_receive_frame(codec_, frame_);
      if (r == 0) {
        const bool ok = Convert();
        av_frame_unref(frame_);
        if (!ok) {
          finished_ = true;
          return false;
        }
        // A frame can leave nothing, when the resampler held it all back or it lay before the seek
        // target; the loop then goes on to the next.
        if (pendingAt_ < pending_.size()) return true;
        continue;
      }
      if (r != AVERROR(EAGAIN)) {
        // The end, or a decoder that gave up: what the resampler still
        // holds is the last of the sound.
        finished_ = true;
        return FlushResampler();
      }
      // The decoder asks for input although the input has ended; stopping here keeps the loop from
      // running forever.
      if (flushed_) {
        finished_ = true;
        return FlushResampler();
      }
      // A read error is treated like the end: what the decoder still holds is played out.
      if (av_read_frame(format_, packet_) < 0) {
        flushed_ = true;
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      // A packet the decoder refuses is skipped; the next may decode.
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      // Packets of other streams, such as a movie's video, are released here undecoded.
      av_packet_unref(packet_);
    }
  }

  // Passing no input makes the resampler give up its delayed samples. Fill sets finished_ before
  // calling, so this happens once for each run to the end.
  bool FlushResampler() {
    if (!swr_) return false;
    const int room = swr_get_out_samples(swr_, 0);
    if (room <= 0) return false;
    pending_.resize(size_t(room) * size_t(channels_));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending_.data())};
    const int got = swr_convert(swr_, outPlanes, room, nullptr, 0);
    pending_.resize(size_t(std::max(got, 0)) * size_t(channels_));
    pendingAt_ = 0;
    return !pending_.empty();
  }

  std::unique_ptr<Input> input_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  // This layout, inFormat_ and inRate_ describe what swr_ was built for; Convert compares each
  // frame with them.
  AVChannelLayout inLayout_{};
  AVChannelLayout outLayout_{};
  int inFormat_ = -1;
  int inRate_ = 0;
  int stream_ = -1;
  // Output channels and rate, 0 until the first frame is converted.
  int32_t channels_ = 0;
  int32_t rate_ = 0;
  int32_t wantRate_ = 0;
  int32_t wantChannels_ = 0;
  // The null packet has been sent to the decoder.
  bool flushed_ = false;
  // Nothing more will come; only Seek or Release clears it.
  bool finished_ = false;
  // Seconds from the start of the stream; negative when nothing is to be dropped.
  double seekTarget_ = -1;
  std::vector<int16_t> pending_;
  // Counts samples, not frames, and never passes pending_.size().
  size_t pendingAt_ = 0;
};

// Finds the size by seeking to the end, so a file that cannot seek is refused. On each failure
// after the open, the Input's destructor closes the file.
std::unique_ptr<Input> FileInput(const std::string& path) {
  auto in = std::make_unique<Input>();
  in->file = std::fopen(path.c_str(), "rb");
  if (!in->file) return nullptr;
  if (fseeko(in->file, 0, SEEK_END) != 0) return nullptr;
  in->size = ftello(in->file);
  if (in->size < 0 || fseeko(in->file, 0, SEEK_SET) != 0) return nullptr;
  return in;
}

// Takes over the pointers, not the bytes.
std::unique_ptr<Input> MemoryInput(std::vector<Input::Piece> pieces) {
  auto in = std::make_unique<Input>();
  for (const Input::Piece& p : pieces) in->size += int64_t(p.size);
  in->pieces = std::move(pieces);
  return in;
}

// `out` is emptied at the start and again on failure, so a caller never sees part of a sound. A
// null input is a plain failure, which lets callers pass FileInput's result unchecked.
bool DecodeWhole(std::unique_ptr<Input> input, const char* format, int64_t maxBytes, PcmSound& out) {
  out = PcmSound{};
  if (!input || maxBytes <= 0) return false;
  Decoder decoder;
  bool ok = decoder.Open(std::move(input), format);
  if (ok) {
    out.channels = decoder.Channels();
    out.samplesPerSecond = decoder.Rate();
    ok = decoder.ReadAll(maxBytes, out.bytes) && !out.bytes.empty();
  }
  if (!ok) out = PcmSound{};
  return ok;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// A wave file's header over the record, so that the wave demuxer maps the
// tag (the extensible record's sub-format included) to its decoder.
std::vector<uint8_t> WaveHeader(const WaveFormat& f, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  // 16 bytes of fixed fields and the 2-byte count of the extra ones.
  const uint32_t fmtBytes = uint32_t(18 + f.extra.size());
  PutTag(h, "RIFF");
  // The RIFF size leaves out its own 8 bytes: without extra bytes, 1000 bytes of data give 4 + 8 +
  // 18 + 8 + 1000 = 1038.
  Put32(h, 4 + 8 + fmtBytes + 8 + dataBytes);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, fmtBytes);
  Put16(h, f.tag);
  Put16(h, f.channels);
  Put32(h, f.samplesPerSecond);
  Put32(h, f.avgBytesPerSecond);
  Put16(h, f.blockAlign);
  Put16(h, f.bitsPerSample);
  Put16(h, uint16_t(f.extra.size()));
  h.insert(h.end(), f.extra.begin(), f.extra.end());
  PutTag(h, "data");
  Put32(h, dataBytes);
  return h;
}

// The tag an extensible record stands for: the first two bytes of its
// sub-format, after valid bits (2) and the channel mask (4).
uint16_t EffectiveTag(const WaveFormat& f) {
  if (f.tag != kWaveTagExtensible) return f.tag;
  // 2 bytes of valid bits, 4 of channel mask and 16 of sub-format; a shorter record gives 0.
  if (f.extra.size() < 22) return 0;
  return uint16_t(f.extra[6] | f.extra[7] << 8);
}

int64_t Le16(const std::vector<uint8_t>& v, size_t at) { return v.size() >= at + 2 ? int64_t(v[at] | v[at + 1] << 8) : -1; }

}  // namespace

int64_t ConvertedPcmLength(const WaveFormat& f, int64_t sourceBytes) {
  if (f.channels == 0 || f.blockAlign == 0 || sourceBytes < 0) return -1;
  const int64_t channels = f.channels;
  switch (EffectiveTag(f)) {
    case kWaveTagPcm:
    case kWaveTagIeeeFloat:
    case kWaveTagALaw:
    case kWaveTagMuLaw: {
      const int64_t sampleBytes = f.bitsPerSample / 8;
      if (f.bitsPerSample % 8 || sampleBytes == 0 || f.blockAlign != sampleBytes * channels) return -1;
      // The division drops a trailing partial frame. 24-bit stereo has blocks of 6 bytes, so 6005
      // bytes give 1000 frames, or 4000 bytes of output.
      return sourceBytes / f.blockAlign * channels * 2;
    }
    case kWaveTagImaAdpcm:
    case kWaveTagMsAdpcm: {
      // Whole blocks only: a trailing part of a block decodes to what the
      // decoder makes of it.
      if (sourceBytes % f.blockAlign) return -1;
      // Both ADPCM records begin their extra bytes with the samples per block and channel; an
      // extensible record has its valid bits there instead. Ten mono blocks of 2041 samples come
      // to 40820 bytes.
      const int64_t perBlock = f.tag == kWaveTagExtensible ? -1 : Le16(f.extra, 0);
      if (perBlock <= 0) return -1;
      return sourceBytes / f.blockAlign * perBlock * channels * 2;
    }
    default:
      return -1;
  }
}

bool ConvertWaveToPcm(const WaveFormat& format, const uint8_t* data, size_t size, int64_t maxBytes, PcmSound& out) {
  out = PcmSound{};
  // The count of extra bytes goes into a 16-bit field, so a record too long for it is refused, not
  // cut.
  if (!data || size == 0 || int64_t(size) > kMaxSoundBytes || format.extra.size() > 0xFFFF - 18) return false;
  const std::vector<uint8_t> header = WaveHeader(format, uint32_t(size));
  // The pieces point into `header` and the caller's data; both last until the decode returns.
  return DecodeWhole(MemoryInput({{header.data(), header.size()}, {data, size}}), "wav", maxBytes, out);
}

bool DecodeOggFile(const std::string& path, int64_t maxBytes, PcmSound& out) {
  return DecodeWhole(FileInput(path), "ogg", maxBytes, out);
}

bool DecodeWaveFileWhole(const std::string& path, int64_t maxBytes, PcmSound& out) {
  return DecodeWhole(FileInput(path), "wav", maxBytes, out);
}

bool DecodeOggMemory(const uint8_t* data, size_t size, int64_t maxBytes, PcmSound& out) {
  if (!data || size == 0) {
    out = PcmSound{};
    return false;
  }
  return DecodeWhole(MemoryInput({{data, size}}), "ogg", maxBytes, out);
}

struct AudioStream::Impl {
  Decoder decoder;
  bool open = false;
  // Kept beside the decoder so that Close can carry them over to a new one.
  int32_t wantRate = 0, wantChannels = 0;
};

AudioStream::AudioStream() : impl_(std::make_unique<Impl>()) {}
AudioStream::~AudioStream() = default;

void AudioStream::SetOutputFormat(int32_t samplesPerSecond, int32_t channels) {
  impl_->wantRate = samplesPerSecond;
  impl_->wantChannels = channels;
}

bool AudioStream::Open(const std::string& path) {
  Close();
  impl_->decoder.SetOutput(impl_->wantRate, impl_->wantChannels);
  auto input = FileInput(path);
  impl_->open = input && impl_->decoder.Open(std::move(input), nullptr);
  // Replaces the half-opened decoder, so a failure also gives its file and FFmpeg objects back.
  if (!impl_->open) Close();
  return impl_->open;
}

bool AudioStream::OpenMovie(const std::string& path) {
  Close();
  impl_->decoder.SetOutput(impl_->wantRate, impl_->wantChannels);
  auto input = FileInput(path);
  impl_->open = input && impl_->decoder.Open(std::move(input), kMovieFormats);
  if (!impl_->open) Close();
  return impl_->open;
}

bool AudioStream::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  impl_->decoder.SetOutput(impl_->wantRate, impl_->wantChannels);
  // The bytes are not copied; every later Read and Seek goes back to them.
  impl_->open = data && size && impl_->decoder.Open(MemoryInput({{data, size}}), nullptr);
  if (!impl_->open) Close();
  return impl_->open;
}

// Closing swaps in a new Impl, and the old one's destructor frees the decoder. Only the wanted
// output format survives.
void AudioStream::Close() {
  auto fresh = std::make_unique<Impl>();
  fresh->wantRate = impl_->wantRate;
  fresh->wantChannels = impl_->wantChannels;
  impl_ = std::move(fresh);
}

bool AudioStream::IsOpen() const { return impl_->open; }
int32_t AudioStream::Channels() const { return impl_->open ? impl_->decoder.Channels() : 0; }
int32_t AudioStream::SamplesPerSecond() const { return impl_->open ? impl_->decoder.Rate() : 0; }
double AudioStream::Duration() const { return impl_->open ? impl_->decoder.Duration() : -1; }

int64_t AudioStream::Read(int16_t* dst, int64_t frames) {
  if (!impl_->open || !dst || frames <= 0) return 0;
  return impl_->decoder.Read(dst, frames);
}

// NaN would pass through the clamp in Decoder::Seek and has no integer value, so it is refused
// here.
bool AudioStream::Seek(double seconds) { return impl_->open && std::isfinite(seconds) && impl_->decoder.Seek(seconds); }

}  // namespace velm::platform
