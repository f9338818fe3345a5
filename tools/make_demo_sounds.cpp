// Writes the demo's sounds: a short looping tune (bgm.wav) and a voice-like
// murmur for the old woman (voice/greeting.wav), as 16-bit mono PCM.
//   velm_make_demo_sounds OUTPUT_FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

using velm::fixtures::Put16;
using velm::fixtures::Put32;

bool WriteWave(const std::string& path, const std::vector<int16_t>& samples) {
  std::string out = "RIFF";
  Put32(out, uint32_t(36 + samples.size() * 2));
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out += "data";
  Put32(out, uint32_t(samples.size() * 2));
  for (int16_t s : samples) Put16(out, uint16_t(s));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A soft plucked note: a sine with a little of its octave, decaying.
void AddNote(std::vector<double>& mix, double startSec, double lengthSec, int note, double level) {
  const size_t from = size_t(startSec * kRate);
  const size_t n = size_t(lengthSec * kRate);
  const double f = Midi(note);
  for (size_t i = 0; i < n && from + i < mix.size(); ++i) {
    const double t = double(i) / kRate;
    const double attack = std::min(1.0, t / 0.01);
    const double env = attack * std::exp(-3.0 * t / lengthSec);
    mix[from + i] += level * env * (std::sin(kTwoPi * f * t) + 0.25 * std::sin(kTwoPi * 2 * f * t));
  }
}

std::vector<int16_t> ToPcm(const std::vector<double>& mix) {
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    out[i] = int16_t(std::lround(std::max(-1.0, std::min(1.0, mix[i])) * 32767));
  }
  return out;
}

// Eight bars of a pentatonic tune over a slow bass, 2 s a bar, so the end
// joins the start when it loops.
std::vector<int16_t> Tune() {
  constexpr double kBeat = 0.5;
  const int melody[] = {69, 72, 74, 76, 74, 72, 69, 67, 69, 72, 76, 79, 76, 74, 72, 74,
                        72, 69, 67, 64, 67, 69, 72, 69, 74, 72, 69, 67, 64, 67, 69, 69};
  const int bass[] = {45, 41, 43, 40, 45, 41, 43, 45};
  std::vector<double> mix(size_t(16 * kRate), 0.0);
  for (size_t i = 0; i < std::size(melody); ++i) AddNote(mix, double(i) * kBeat, kBeat * 1.6, melody[i], 0.16);
  for (size_t i = 0; i < std::size(bass); ++i) AddNote(mix, double(i) * 2.0, 2.0, bass[i], 0.14);
  return ToPcm(mix);
}

// A murmur that rises and falls like a short spoken phrase: a voiced buzz
// through a moving vowel, in syllables.
std::vector<int16_t> Murmur() {
  const double seconds = 1.8;
  std::vector<double> mix(size_t(seconds * kRate), 0.0);
  double phase = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    const double t = double(i) / kRate;
    const double pitch = 210 + 40 * std::sin(kTwoPi * 0.6 * t) - 30 * t;
    phase += kTwoPi * pitch / kRate;
    const double syllable = std::pow(std::max(0.0, std::sin(kTwoPi * 3.2 * t)), 0.6);
    const double fade = std::min(1.0, std::min(t / 0.05, (seconds - t) / 0.15));
    const double formant = 0.5 + 0.5 * std::sin(kTwoPi * 1.7 * t);
    double s = 0;
    for (int h = 1; h <= 12; ++h) {
      const double f = pitch * h;
      const double weight = std::exp(-std::pow((f - (500 + 900 * formant)) / 350, 2)) + 0.3 / h;
      s += weight * std::sin(phase * h);
    }
    mix[i] = 0.12 * s * syllable * fade;
  }
  return ToPcm(mix);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velm_make_demo_sounds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir + "/voice", ec);
  if (!WriteWave(dir + "/bgm.wav", Tune()) || !WriteWave(dir + "/voice/greeting.wav", Murmur())) {
    std::fprintf(stderr, "velm_make_demo_sounds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
