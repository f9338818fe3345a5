// Music: one tune at a time (the BGM) on the sound module's channel 99 or
// on a media player of its own, the loop music of channels 50 and 51, the
// fades, and the silencing of everything.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/music_player.h"

namespace velm {

// ms; 0 is no fade.
struct FadeTimesT {
  int32_t bgmFadeOut = 0;
  int32_t bgmFadeIn = 0;
  int32_t cdFadeOut = 1000;
};
extern FadeTimesT FadeTimes;

// Attenuations 0..100: as the music plays now (fades and lowering move it)
// and as set. The sound thread reads and writes them too.
extern std::atomic<int32_t> bgmVolume;
extern std::atomic<int32_t> musicVolume;
// A BGM fade-out runs: the sound thread does not lower the music.
extern std::atomic<int32_t> duckingPaused;

// The BGM's own player while it plays off the module.
struct BgmGraphT {
  std::unique_ptr<platform::MusicPlayer> player;
  int32_t active = 0;
};
extern BgmGraphT BgmGraph;

extern int32_t bgmRestore;
extern std::string bgmStartPos;  // at most 63 characters
extern int32_t bgmStartPosOn;
constexpr size_t kBgmStartPosLimit = 63;

struct LoopBgmT {
  std::string introName, loopName;
  std::string introTempPath, loopTempPath;
  std::atomic<int32_t> state{0};  // 0 off, 1 the introduction on 50, 2 the loop on 51
};
extern LoopBgmT LoopBgm;

// Extracted copies deleted when their music stops.
struct SoundTempFlagsT {
  int32_t bgm = 0;
  int32_t loopIntro = 0;
  int32_t loopBody = 0;
};
extern SoundTempFlagsT SoundTempFlags;
extern std::string bgmPath;
extern std::string bgmTempPath;

// A media player's volume for an attenuation.
constexpr int32_t GraphVolume(int32_t attenuation) { return attenuation == 100 ? -9999 : -25 * attenuation; }

int32_t PlayBgm(const std::string& name, int32_t loop, double startSeconds, int32_t useStart);
int32_t StopBgm();
int32_t SetBgmVolume(int32_t attenuation);
void FadeOutBgm(int32_t ms);
void FadeInBgm(int32_t target, int32_t ms);
int32_t StartLoopBgm(const std::string& intro, const std::string& loop);
int32_t StopLoopBgm();
void FadeOutLoopBgm(int32_t ms);

// The steps of a fade, shared by the four: what it needs of the world, so a
// test can run it on a fake clock.
struct FadeWorld {
  std::function<uint32_t()> now;
  std::function<void(uint32_t)> sleep;
  std::function<void()> pump;
  std::function<bool()> quitting;
  std::function<bool()> skipping;
};
enum class FadeKind { kModuleFadeOut, kOther };
// Fade-out: apply(v) for v = from, from + d, ... below 100. Fade-in:
// apply(v) for v = 100, 100 - d, ... above `from` (the target). False when
// quitting ended it.
bool RunFade(int32_t ms, int32_t from, bool fadeIn, FadeKind kind, const std::function<void(int32_t)>& apply,
             const FadeWorld& world);
FadeWorld EngineFadeWorld();

// Tests: the music state as at start-up.
void ResetMusic();

}  // namespace velm
