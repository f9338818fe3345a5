/*
 * Validates a MIDI file, keeps its bytes in memory and has FluidSynth render them as 16-bit
 * stereo, into an audio stream or straight into a caller's buffer. The constructors check and
 * load. Play then rewinds through Begin, makes a fresh stream, fills it through Feed and registers
 * a feeder that keeps calling Feed. Once playing, the feeder and the public calls share the
 * player, the stream and the started_ and ended_ flags under mutex_. An empty file_ marks an
 * object that failed to open.
 */
#include "platform/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files.h"

namespace velm::platform {
namespace {

// Half a second ahead of the mix: more than one headless mix step.
constexpr uint32_t kRingFrames = kMixRate / 2;
constexpr int64_t kPieceFrames = 1024;
// A MIDI file is small; anything larger is refused unread.
constexpr size_t kMaxMidiBytes = size_t(16) << 20;
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Each byte is widened before its shift, so a top byte of 0x80 or more cannot overflow a signed
// int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string SoundFontPath() {
  // A variable that is set but empty counts as unset.
  const char* chosen = std::getenv("VELM_SOUNDFONT");
  return chosen && *chosen ? chosen : kDefaultSoundFont;
}

void QuietLibrary() {
  static const bool done = [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

// 14 bytes are an 8-byte chunk head plus the 6 data bytes a header needs at least. The size test
// comes first, so shorter input is never read.
bool IsMidiFile(const uint8_t* data, size_t size) {
  if (size < 14 || std::string_view(reinterpret_cast<const char*>(data), 4) != "MThd" || Be32(data + 4) < 6) {
    return false;
  }
  // Every chunk, the header included, lies inside the file.
  size_t at = 0;
  int tracks = 0;
  // Steps from chunk to chunk: a 6-byte header moves `at` to 14, a 4-byte track after it to 26.
  // The length test keeps `at` within `size`, so the subtraction cannot wrap.
  while (at + 8 <= size) {
    const uint64_t length = Be32(data + at + 4);
    if (length > size - at - 8) return false;
    if (std::string_view(reinterpret_cast<const char*>(data + at), 4) == "MTrk") ++tracks;
    at += 8 + size_t(length);
  }
  // One to seven stray bytes at the end leave `at` short of `size` and refuse the file, as does a
  // file with no track.
  return at == size && tracks > 0;
}

struct MidiSynth::Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  // Torn down in reverse order of creation, since the player uses the synth and the synth uses the
  // settings. The null tests cover a setup that stopped halfway.
  ~Synth() {
    if (player) {
      fluid_player_stop(player);
      delete_fluid_player(player);
    }
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

MidiSynth::MidiSynth(const std::string& path, std::string_view label) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1 and is refused here too, before anything is allocated.
  if (size <= 0 || uint64_t(size) > kMaxMidiBytes) return;
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return;
  if (!IsMidiFile(bytes.data(), bytes.size())) return;
  file_ = std::move(bytes);
  Init(label);
}

MidiSynth::MidiSynth(const uint8_t* data, size_t size, std::string_view label) {
  if (size > kMaxMidiBytes || !IsMidiFile(data, size)) return;
  file_.assign(data, data + size);
  Init(label);
}

void MidiSynth::Init(std::string_view label) {
  QuietLibrary();
  label_ = label;
  synth_ = std::make_unique<Synth>();
  synth_->settings = new_fluid_settings();
  if (!synth_->settings) {
    file_.clear();
    return;
  }
  fluid_settings_setnum(synth_->settings, "synth.sample-rate", double(kMixRate));
  // The player advances with the samples rendered, not with a system timer.
  fluid_settings_setstr(synth_->settings, "player.timing-source", "sample");
  fluid_settings_setint(synth_->settings, "synth.cpu-cores", 1);
  // With the library's own locking off, calls on a playing synth must be made under mutex_.
  fluid_settings_setint(synth_->settings, "synth.threadsafe-api", 0);
  synth_->synth = new_fluid_synth(synth_->settings);
  if (!synth_->synth) {
    file_.clear();
    return;
  }
  const std::string font = SoundFontPath();
  if (std::ifstream(font).good()) fluid_synth_sfload(synth_->synth, font.c_str(), 1);
}

MidiSynth::~MidiSynth() {
  // The feeder goes first because its callback uses the stream and this object.
  RemoveStreamFeeder(feeder_);
  DestroyStream(stream_);
}

bool MidiSynth::Begin() {
  if (!Opened() || !synth_ || !synth_->synth) return false;
  if (synth_->player) {
    fluid_player_stop(synth_->player);
    delete_fluid_player(synth_->player);
    synth_->player = nullptr;
  }
  // Clears notes and controller settings left by the previous play.
  fluid_synth_system_reset(synth_->synth);
  synth_->player = new_fluid_player(synth_->synth);
  if (!synth_->player) return false;
  if (fluid_player_add_mem(synth_->player, file_.data(), file_.size()) != FLUID_OK ||
      fluid_player_play(synth_->player) != FLUID_OK) {
    delete_fluid_player(synth_->player);
    synth_->player = nullptr;
    return false;
  }
  ended_ = false;
  started_ = true;
  return true;
}

bool MidiSynth::Play() {
  {
    std::lock_guard lock(mutex_);
    if (!Begin()) return false;
  }
  // A stream that ended does not start again: each play gets a fresh one.
  RemoveStreamFeeder(feeder_);
  feeder_ = 0;
  DestroyStream(stream_);
  {
    std::lock_guard lock(mutex_);
    stream_ = CreateStream(PcmFormat{}, kRingFrames, label_);
    // Filled before the start, so the first mix already finds music in the ring.
    Feed();
    if (stream_) StartStream(stream_);
  }
  // Not under mutex_: the feeder thread may hold its table while it waits for mutex_.
  feeder_ = AddStreamFeeder([this] {
    std::lock_guard lock(mutex_);
    Feed();
  });
  return true;
}

void MidiSynth::Stop() {
  std::lock_guard lock(mutex_);
  if (stream_) PauseStream(stream_);
  if (synth_ && synth_->player) fluid_player_stop(synth_->player);
  // Makes Feed return at once while the feeder stays registered; the next Play begins from the
  // top.
  started_ = false;
}

bool MidiSynth::Playing() const {
  std::lock_guard lock(mutex_);
  if (!started_) return false;
  // Without a device nothing is mixed: the synthesizer's own end counts.
  if (stream_ == 0) return !ended_;
  // ended_ would be too early here: up to half a second of rendered music may still wait in the
  // ring.
  return !GetStreamStatus(stream_).ended;
}

void MidiSynth::Feed() {
  if (stream_ == 0 || ended_ || !started_ || !synth_->player) return;
  int16_t piece[kPieceFrames * 2];
  for (;;) {
    // A frame is 4 bytes, two 16-bit channels. With 8000 bytes free, 2000 frames fit and go out as
    // 1024 and then 976.
    const size_t room = StreamFreeBytes(stream_) / 4;
    if (room == 0) return;
    if (fluid_player_get_status(synth_->player) == FLUID_PLAYER_DONE) {
      ended_ = true;
      EndStream(stream_);
      return;
    }
    const int n = int(std::min<int64_t>(int64_t(room), kPieceFrames));
    // Both channels go to one buffer, at offsets 0 and 1 with a step of 2, which interleaves them.
    fluid_synth_write_s16(synth_->synth, n, piece, 0, 2, piece, 1, 2);
    WriteStream(stream_, piece, size_t(n) * 4);
  }
}

int64_t MidiSynth::RenderForTest(int16_t* stereo, int64_t frames) {
  std::lock_guard lock(mutex_);
  // Begins only when not started, so repeated calls carry on where the last one stopped.
  if (!started_ && !Begin()) return 0;
  int64_t done = 0;
  while (done < frames && fluid_player_get_status(synth_->player) != FLUID_PLAYER_DONE) {
    const int n = int(std::min<int64_t>(frames - done, kPieceFrames));
    fluid_synth_write_s16(synth_->synth, n, stereo + done * 2, 0, 2, stereo + done * 2, 1, 2);
    done += n;
  }
  if (done < frames) ended_ = true;
  return done;
}

}  // namespace velm::platform
