/*
 * Plays one background tune at a time, or an introduction followed by a loop body, and moves their
 * volumes in timed fades. PlayBgm tries the sound module first and falls back to a player of its
 * own; ModuleBgm() then picks the route for volume and stop calls. Starting either kind first
 * stops the last of its kind, which can block for the fade-out time while events are pumped.
 * soundLock guards the players and channels, and StopLoopBgm holds it while calling a fade that
 * takes it again, so it must be recursive.
 */
#include "sound/music.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "archive/archive.h"
#include "core/engine.h"
#include "core/run_loop.h"
#include "graphics/image_load.h"
#include "input/input.h"
#include "platform/files.h"
#include "platform/media_control.h"
#include "platform/platform.h"
#include "sound/channels.h"
#include "sound/sound.h"
#include "sound/sound_load.h"
#include "sound/sound_module.h"

namespace velm {

FadeTimesT FadeTimes;
std::atomic<int32_t> bgmVolume{0};
std::atomic<int32_t> musicVolume{0};
std::atomic<int32_t> duckingPaused{0};
BgmGraphT BgmGraph;
int32_t bgmRestore = 0;
std::string bgmStartPos;
int32_t bgmStartPosOn = 0;
LoopBgmT LoopBgm;
SoundTempFlagsT SoundTempFlags;
std::string bgmPath;
std::string bgmTempPath;

namespace {

// The quiet end of the attenuation scale, where 0 is full volume. GraphVolume maps 100 to -9999,
// but 99 only to -2475.
constexpr int32_t kSilent = 100;

// No null check: enginePtr must be set before a call.
Engine& E() { return *enginePtr; }

void SetName(char (&dst)[256], const std::string& src) { std::snprintf(dst, sizeof dst, "%s", src.c_str()); }

bool ModuleBgm() { return soundModuleLoaded && bgmOnSoundModule; }

// The BGM's player gone, its copy deleted; under soundLock.
void ReleaseBgmGraph() {
  // The player goes before its file, so the copy is not deleted under a player still using it. The
  // flag keeps a file that was not extracted from being deleted.
  std::lock_guard lock(soundLock);
  BgmGraph.active = 0;
  if (enginePtr) E().bgmLoop = 0;
  BgmGraph.player.reset();
  if (SoundTempFlags.bgm) RemoveExtractedFile(bgmTempPath);
  SoundTempFlags.bgm = 0;
  bgmTempPath.clear();
}

void ReleaseLoopChannels() {
  StopDsChannel(kLoopBodyChannel);
  StopDsChannel(kLoopIntroChannel);
  if (SoundTempFlags.loopIntro) RemoveExtractedFile(LoopBgm.introTempPath);
  if (SoundTempFlags.loopBody) RemoveExtractedFile(LoopBgm.loopTempPath);
  SoundTempFlags.loopIntro = SoundTempFlags.loopBody = 0;
  LoopBgm.introTempPath.clear();
  LoopBgm.loopTempPath.clear();
  // StopLoopBgm tests this name, so clearing it makes a second stop do nothing.
  LoopBgm.introName.clear();
  LoopBgm.state = 0;
}

}  // namespace

// ---- fades ---------------------------------------------------------------------------

bool RunFade(int32_t ms, int32_t from, bool fadeIn, FadeKind kind, const std::function<void(int32_t)>& apply,
             const FadeWorld& world) {
  int64_t t = ms;
  // Asked once, before the first step: a skip that begins later does not shorten the fade. 1000 ms
  // becomes 125.
  if (world.skipping()) t /= 8;
  // A fade with no time left has nothing to step through.
  if (t <= 0) return true;
  const int32_t a = from;
  // Time per unit of volume: 1000 ms from 60 gives 1000 / 40 = 25 ms. At 100 the division would be
  // by zero, and the loop below has no steps anyway.
  int64_t step = (a == kSilent || a > kSilent) ? 10 : t / (kSilent - a);
  const bool module = kind == FadeKind::kModuleFadeOut;
  if (module && step < 10) step = 10;
  const int64_t floor = module ? 5 : 1;
  int32_t d = 1;
  // The end value itself is not applied: a fade-out from 60 ends at 99, a fade-in to 60 ends at
  // 61. The caller sets what follows.
  for (int32_t v = fadeIn ? kSilent : a; fadeIn ? v > a : v < kSilent; v += fadeIn ? -d : d) {
    const uint32_t start = world.now();
    apply(v);
    if (world.quitting()) return false;
    world.pump();
    const int64_t rest = step - int64_t(world.now() - start);
    if (rest < floor) {
      // Running late: steps twice as large, each given twice the time, keep the overall pace. With
      // 50 ms from 0 the step is 0, so each pass doubles d and v runs 0, 2, 6, 14, 30, 62.
      d *= 2;
      step *= 2;
      world.sleep(uint32_t(floor));
    } else {
      world.sleep(uint32_t(rest));
    }
    if (world.quitting()) return false;
  }
  return true;
}

FadeWorld EngineFadeWorld() {
  FadeWorld w;
  w.now = [] { return platform::TimeGetTime(); };
  w.sleep = [](uint32_t ms) { platform::Sleep(ms); };
  w.pump = [] { DoEventsSleep(); };
  w.quitting = [] { return quitting != 0; };
  w.skipping = [] { return skipMode != 0 || IsSkipKeyDown() != 0; };
  return w;
}

int32_t SetBgmVolume(int32_t a) {
  std::lock_guard lock(soundLock);
  if (ModuleBgm()) {
    bgmVolume = a;
    ModuleVolume(kModuleBgmChannel, DeviceVolume(a));
    return 1;
  }
  // A voice in the music slot must not overwrite the volume kept for the music.
  if (!bgmSlotIsVoice) bgmVolume = a;
  SetDsChannelVolume(kLoopIntroChannel, a);
  SetDsChannelVolume(kLoopBodyChannel, a);
  // A playing movie follows the music volume too. If it refuses, 0 is returned before the BGM's
  // player is reached, though bgmVolume may already have changed.
  if (MoviePlayer.playing && !SetMovieAudioVolume(GraphVolume(a))) return 0;
  if (BgmGraph.active && BgmGraph.player) BgmGraph.player->SetVolume(GraphVolume(a));
  return 1;
}

void FadeOutBgm(int32_t ms) {
  // Taken first, because each step of the fade overwrites bgmVolume.
  const int32_t saved = bgmVolume;
  const auto apply = [](int32_t v) { SetBgmVolume(v); };
  if (ModuleBgm()) {
    duckingPaused = 1;
    if (!RunFade(ms, saved, false, FadeKind::kModuleFadeOut, apply, EngineFadeWorld())) return;
    duckingPaused = 0;
    {
      std::lock_guard lock(soundLock);
      BgmGraph.active = 0;
      E().bgmLoop = 0;
      ModuleClose(kModuleBgmChannel);
      bgmOnSoundModule = 0;
    }
    E().bgmFile[0] = '\0';
    // Stored directly: the channel is closed and ModuleBgm() is now false, so SetBgmVolume would
    // take the other route.
    bgmVolume = saved;
    return;
  }
  duckingPaused = 1;
  if (!RunFade(ms, saved, false, FadeKind::kOther, apply, EngineFadeWorld())) return;
  // Stopped before the volume comes back, so nothing more is heard loud.
  ReleaseBgmGraph();
  // The fade also turned down the loop channels and any playing movie, so they are restored along
  // with bgmVolume.
  SetBgmVolume(saved);
  duckingPaused = 0;
  E().bgmFile[0] = '\0';
}

void FadeInBgm(int32_t target, int32_t ms) {
  if (!RunFade(ms, target, true, FadeKind::kOther, [](int32_t v) { SetBgmVolume(v); }, EngineFadeWorld())) return;
  // RunFade stops short of the target, so the last step is made here; with ms 0 it is the only
  // one.
  SetBgmVolume(target);
}

// ---- the BGM -------------------------------------------------------------------------

int32_t StopBgm() {
  bgmStartPosOn = 0;
  if (ModuleBgm()) {
    // Also right for a time of 0: RunFade returns at once and the channel is still closed.
    FadeOutBgm(FadeTimes.bgmFadeOut);
    return 1;
  }
  if (!enginePtr || E().bgmFile[0] == '\0' || !BgmGraph.active) return 1;
  if (FadeTimes.bgmFadeOut != 0 && !bgmSlotIsVoice) {
    FadeOutBgm(FadeTimes.bgmFadeOut);
    return 1;
  }
  ReleaseBgmGraph();
  E().bgmFile[0] = '\0';
  return 1;
}

int32_t PlayBgm(const std::string& name, int32_t loop, double startSeconds, int32_t useStart) {
  if (!enginePtr) return 1;
  // Must come before the name is stored, since stopping empties bgmFile. An empty name therefore
  // only stops the music.
  StopBgm();
  E().bgmLoop = 0;
  if (name.empty()) return 1;
  platform::LogSoundEvent((loop ? "music play loop " : "music play ") + name);
  SetName(E().bgmFile, name);
  if (useStart) bgmStartPosOn = 1;
  if (soundModuleLoaded) {
    if (OpenOnSoundModule(kModuleBgmChannel, name)) {
      bgmOnSoundModule = 1;
      const int32_t target = bgmVolume;
      if (FadeTimes.bgmFadeIn == 0) SetBgmVolume(target);
      if (useStart) {
        // A negative, infinite or NaN start becomes 0.
        ModulePlay2(kModuleBgmChannel, std::isfinite(startSeconds) && startSeconds > 0 ? startSeconds : 0.0);
      } else {
        ModulePlay(kModuleBgmChannel, loop != 0);
      }
      if (FadeTimes.bgmFadeIn != 0) {
        FadeInBgm(target, FadeTimes.bgmFadeIn);
        SetBgmVolume(bgmVolume);
      }
      E().bgmLoop = loop;
      return 1;
    }
    bgmOnSoundModule = 0;
  }
  MediaPath media;
  if (!ResolveMediaPath(name, true, ignoreLoadErrors != 0, media)) return 1;
  // Recorded before the player exists, so ReleaseBgmGraph can delete the copy.
  SoundTempFlags.bgm = media.temporary;
  bgmTempPath = media.temporary ? media.path : std::string();
  bgmPath = media.path;
  const int32_t before = bgmVolume;
  {
    // Held only for the swap; a fade-in takes the lock anew for each step.
    std::lock_guard lock(soundLock);
    BgmGraph.player = std::make_unique<platform::MusicPlayer>(platform::FindPath(bgmPath), "music");
    BgmGraph.active = 1;
  }
  if (FadeTimes.bgmFadeIn == 0) {
    SetBgmVolume(bgmSlotIsVoice ? voiceVolume : bgmVolume.load());
    BgmGraph.player->Run();
  } else {
    // Silent until the fade's first step.
    BgmGraph.player->SetVolume(GraphVolume(kSilent));
    BgmGraph.player->Run();
    FadeInBgm(before, FadeTimes.bgmFadeIn);
  }
  // Set last: bgmLoop stays 0 while the fade-in pumps events.
  E().bgmLoop = loop;
  return 1;
}

// ---- the loop music ------------------------------------------------------------------

int32_t StartLoopBgm(const std::string& intro, const std::string& loop) {
  StopLoopBgm();
  std::lock_guard lock(soundLock);
  if (intro.empty()) return 1;
  platform::LogSoundEvent("loop music play " + intro + " " + loop);
  // Set before anything is resolved, so that after a failure below the next StopLoopBgm still
  // deletes a copy already extracted.
  LoopBgm.introName = intro;
  MediaPath introPath, loopPath;
  if (!ResolveMediaPath(intro, true, ignoreLoadErrors != 0, introPath)) return 1;
  SoundTempFlags.loopIntro = introPath.temporary;
  LoopBgm.introTempPath = introPath.temporary ? introPath.path : std::string();
  LoopBgm.loopName = loop;
  if (!ResolveMediaPath(loop, true, ignoreLoadErrors != 0, loopPath)) return 1;
  SoundTempFlags.loopBody = loopPath.temporary;
  LoopBgm.loopTempPath = loopPath.temporary ? loopPath.path : std::string();
  // Both sounds are loaded before the introduction starts, so the body is ready when it is needed.
  LoadChannelSound(kLoopIntroChannel, introPath.path);
  LoadChannelSound(kLoopBodyChannel, loopPath.path);
  SetDsChannelVolume(kLoopIntroChannel, bgmVolume);
  SetDsChannelVolume(kLoopBodyChannel, bgmVolume);
  PlayDsChannel(kLoopIntroChannel, 0);
  LoopBgm.state = 1;
  return 1;
}

int32_t StopLoopBgm() {
  if (LoopBgm.introName.empty()) return 1;
  std::lock_guard lock(soundLock);
  if (FadeTimes.bgmFadeOut != 0) {
    FadeOutLoopBgm(FadeTimes.bgmFadeOut);
    return 1;
  }
  ReleaseLoopChannels();
  return 1;
}

void FadeOutLoopBgm(int32_t ms) {
  std::lock_guard lock(soundLock);
  const int32_t saved = bgmVolume;
  const int32_t channel = LoopBgm.state == 2 ? kLoopBodyChannel : kLoopIntroChannel;
  // The steps go to the one channel in use and leave bgmVolume alone, unlike those of FadeOutBgm.
  if (!RunFade(ms, saved, false, FadeKind::kOther, [channel](int32_t v) { SetDsChannelVolume(channel, v); },
               EngineFadeWorld())) {
    return;
  }
  // The channels are released at once: restoring the volume of a released
  // channel would change nothing.
  ReleaseLoopChannels();
}

// ---- everything ----------------------------------------------------------------------

void StopAllSound(bool all) {
  StopLoopBgm();
  if (enginePtr) {
    Engine& e = E();
    e.bgmLoop = e.waveLoop = e.midiLoop = e.cdLoop = 0;
    // -1 means that no CD track plays. The fading route leaves cdTrack as it is here.
    if (e.cdTrack != -1) {
      if (FadeTimes.cdFadeOut > 0 && !cdFadeDisabled) {
        FadeOutCdVolume(FadeTimes.cdFadeOut);
      } else {
        StopCdDevice();
        e.cdTrack = -1;
      }
    }
  }
  StopMidi();
  // Only looping sounds are stopped even then; one-shot sounds play on.
  if (all) {
    if (enginePtr && E().wavePlayer.loop) StopWavePlayer();
    for (int32_t n = 0; n < kSoundChannels; ++n) {
      if (SoundChannelTable.loop[n]) StopChannel(n);
    }
  }
  StopBgm();
  // The result codes are dropped, as no movie need be open.
  platform::SendMediaString("stop myavi");
  platform::SendMediaString("close myavi");
  // Cleared with the deletion, so that the movie's own end does not delete it again.
  DeleteMovieTempCopy();
}

// Does not look at bgmLoop, so the caller must want the tune repeated. The repeat starts from 0,
// whatever start position the first pass had.
void ReplayCompletedBgm() {
  if (ModuleBgm() || !BgmGraph.active || !BgmGraph.player || !BgmGraph.player->Complete()) return;
  // Copied, because PlayBgm empties bgmFile before it uses the name.
  const std::string name = E().bgmFile;
  const int32_t fade = FadeTimes.bgmFadeOut;
  // The tune has already ended, so a fade-out would only delay the repeat with silence. The set
  // time comes back afterwards.
  FadeTimes.bgmFadeOut = 0;
  PlayBgm(name, 1, 0, 0);
  FadeTimes.bgmFadeOut = fade;
}

bool IsMusicSlotVoicePlaying() {
  if (!BgmGraph.active || !BgmGraph.player || BgmGraph.player->Silent()) return false;
  if (!BgmGraph.player->Complete()) return true;
  // The query also cleans up: a finished voice is stopped here, which frees its player and any
  // extracted copy.
  StopBgm();
  return false;
}

void ResetMusic() {
  {
    std::lock_guard lock(soundLock);
    BgmGraph.player.reset();
  }
  BgmGraph.active = 0;
  // Back to the defaults, which for cdFadeOut is 1000, not 0.
  FadeTimes = FadeTimesT{};
  bgmVolume = 0;
  musicVolume = 0;
  duckingPaused = 0;
  bgmRestore = 0;
  bgmStartPos.clear();
  bgmStartPosOn = 0;
  LoopBgm.introName.clear();
  LoopBgm.loopName.clear();
  LoopBgm.introTempPath.clear();
  LoopBgm.loopTempPath.clear();
  LoopBgm.state = 0;
  // The flags are only forgotten: no extracted copy is deleted here.
  SoundTempFlags = SoundTempFlagsT{};
  bgmPath.clear();
  bgmTempPath.clear();
}

}  // namespace velm
