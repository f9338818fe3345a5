// Music, loop music, MIDI, CD tracks, the wave player and the 52 channels;
// the three volume classes, the fade times and the define-block switches.
#include <cstdlib>
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_load.h"
#include "sound/sound_module.h"
#include "sound/sound_thread.h"

namespace velm {
namespace {

// ---- volumes -------------------------------------------------------------------------

// The script's 0..100 (loudest) as an attenuation; outside is fatal.
int32_t Attenuation() {
  // Computed in 64 bits and checked before narrowing, since 100 minus a large negative number does
  // not fit 32 bits. The scale is turned round: 100 becomes 0, 30 becomes 70.
  const int64_t a = 100 - int64_t(EvalIntExpr());
  if (a < 0 || a > 100) ScriptError(SJ("エラー"), SJ("ボリュームは０～１００です。"));
  return int32_t(a);
}

void VoiceVolume() {
  // The global keeps the attenuation for `getvoicevol` to read back; the channel gets the same
  // value at once.
  voiceVolume = Attenuation();
  SetChannelVolume(kVoiceChannel, voiceVolume);
}

void SeVolume() {
  seVolume = Attenuation();
  // Channels 1 to 49 all take the new level, replacing one that `chvol` gave any of them. Channel
  // 0 and those above 49 are not touched here.
  for (int32_t n = 1; n <= 49; ++n) SetChannelVolume(n, seVolume);
}

void MusicVolume() {
  // An attenuation outside the range ends in ScriptError before either variable changes. Both
  // variables then hold the same value, copied through load().
  bgmVolume = Attenuation();
  SetBgmVolume(bgmVolume);
  musicVolume = bgmVolume.load();
}

// Turns the attenuation back to the script's scale: a stored 70 is reported as 30. The variable
// limits are applied afterwards.
void StoreLoudness(const char* message, int32_t attenuation) {
  const int32_t v = ReadVariableTarget('%', "構文エラー", message);
  WriteNumVariable(v, 100 - attenuation);
  ClampVariables();
}

void GetVoiceVol() { StoreLoudness("getvoicevolの第一引数は数字変数です。", voiceVolume); }
void GetSeVol() { StoreLoudness("getsevolの第一引数は数字変数です。", seVolume); }
void GetBgmVol() { StoreLoudness("getbgmvolの第一引数は数字変数です。", bgmVolume); }

void ChVol() {
  const int32_t channel = EvalIntExpr();
  ExpectComma();
  const int32_t v = EvalIntExpr();
  // -1 stops the channel instead of setting a level. Other values skip the range check of
  // Attenuation, so 30 is passed on as 70 and 120 as -20.
  if (v == -1) {
    StopChannel(channel);
    return;
  }
  SetChannelVolume(channel, int32_t(100 - int64_t(v)));
}

// The word is known to the interpreter but has no effect, and no argument is read here.
void VolTest() {}

// ---- fades and switches --------------------------------------------------------------

void BgmFadeOut() { FadeTimes.bgmFadeOut = EvalIntExpr(); }
void BgmFadeIn() { FadeTimes.bgmFadeIn = EvalIntExpr(); }
void CdFadeOut() { FadeTimes.cdFadeOut = EvalIntExpr(); }
void BgmDownMode() { bgmDucking = EvalIntExpr(); }
void ModeWaveDemo() { waveDemoMode = 1; }
void NoDv() { ignoreMissingVoice = 1; }
void DelBgmVol() { noMusicSlider = 1; }
void DSound() { InitDirectSound(); }

// ---- music ---------------------------------------------------------------------------

void BgmOnce() {
  // An empty name is the script's way to stop the music; bgmRestore then keeps its old value.
  const std::string f = ReadStringArgument();
  if (f.empty()) {
    StopBgm();
    return;
  }
  PlayBgm(f, 0, 0, 0);
  // This flag is the only difference from `bgmsave`, which plays the file with the same arguments
  // but sets it to 1.
  bgmRestore = 0;
}

void BgmSave() {
  const std::string f = ReadStringArgument();
  if (f.empty()) {
    StopBgm();
    return;
  }
  PlayBgm(f, 0, 0, 0);
  bgmRestore = 1;
}

// "(seconds)name" starts the music there (on the sound module).
void BgmLoop() {
  const std::string f = ReadStringArgument();
  if (f.empty()) {
    StopBgm();
    return;
  }
  if (f[0] == '(') {
    // For "(12.5)song" close is 5, the position is the 4 bytes "12.5" and the name starts at index
    // 6. Without a ')' the rest of the string is stored as the position and the command ends
    // there: nothing is played and bgmRestore stays as it was.
    const size_t close = f.find(')');
    std::string pos = f.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (pos.size() > kBgmStartPosLimit) pos.resize(kBgmStartPosLimit);
    bgmStartPos = pos;
    if (close == std::string::npos) return;
    // strtod gives 0 for text that does not start with a number, so the music then starts at the
    // beginning. This is the only call here that passes 1 as the last argument.
    PlayBgm(f.substr(close + 1), 1, std::strtod(bgmStartPos.c_str(), nullptr), 1);
    bgmRestore = 1;
    return;
  }
  PlayBgm(f, 1, 0, 0);
  bgmRestore = 1;
}

void BgmStop() { StopBgm(); }

void LoopBgmCommand() {
  // Both names are read before the first is tested, so the cursor passes the whole command even
  // when it only stops the music. An empty second name is not treated specially here.
  const std::string intro = ReadStringArgument();
  ExpectComma();
  const std::string loop = ReadStringArgument();
  if (intro.empty()) {
    StopLoopBgm();
    return;
  }
  StartLoopBgm(intro, loop);
  bgmRestore = 1;
}

void LoopBgmStop() { StopLoopBgm(); }

// ---- MIDI and CD ---------------------------------------------------------------------

void PlayCdOrMidi(int32_t loop) {
  // A leading '*' selects a CD track: "*3" plays track 3, and atoi gives 0 when no digits follow.
  // Everything else, an empty name included, goes to the MIDI player.
  const std::string f = ReadStringArgument();
  if (!f.empty() && f[0] == '*') {
    PlayCdTrack(std::atoi(f.c_str() + 1), loop);
  } else {
    PlayMidi(f, loop);
  }
}

void Play() { PlayCdOrMidi(1); }
void PlayOnce() { PlayCdOrMidi(0); }

// `play` may have started either a CD track or a MIDI file, and no record is kept here of which,
// so both are stopped.
void PlayStop() {
  StopCd();
  StopMidi();
}

// Goes further than `playstop` with the wave player and the music, but makes no call of its own to
// StopChannel or StopLoopBgm.
void Stop() {
  StopCd();
  StopMidi();
  StopWavePlayer();
  StopBgm();
}

// ---- the wave player -----------------------------------------------------------------

void Wave() {
  // Cleared before the argument is read, so it is also 0 when an empty name only stops the player.
  voiceShortcutPlaying = 0;
  const std::string f = ReadStringArgument();
  if (f.empty()) StopWavePlayer();
  else PlayWaveMci(f.c_str(), 0);
}

void WaveLoop() {
  voiceShortcutPlaying = 0;
  const std::string f = ReadStringArgument();
  // Unlike `wave`, an empty name is not turned into a stop here but handed to the player as it is.
  PlayWaveMci(f.c_str(), 1);
}

void WaveStop() { StopWavePlayer(); }

// ---- channels ------------------------------------------------------------------------

int32_t ChannelAndName(std::string& name) {
  // Returns the channel and fills `name`, reading them in script order. The callers share the rule
  // that an empty name stops the channel.
  const int32_t channel = EvalIntExpr();
  ExpectComma();
  name = ReadStringArgument();
  return channel;
}

void DWave() {
  std::string f;
  const int32_t channel = ChannelAndName(f);
  if (f.empty()) StopChannel(channel);
  else PlaySoundFile(channel, f.c_str(), 0);
}

void DWaveLoop() {
  voiceShortcutPlaying = 0;
  std::string f;
  const int32_t channel = ChannelAndName(f);
  if (f.empty()) StopChannel(channel);
  else PlaySoundFile(channel, f.c_str(), 1);
}

// Loads the file without starting it; `dwaveplay` or `dwaveplayloop` starts the channel later, so
// the loading can be done ahead of the moment the sound is needed.
void DWaveLoad() {
  std::string f;
  const int32_t channel = ChannelAndName(f);
  if (f.empty()) StopChannel(channel);
  else LoadSoundFile(channel, f);
}

void DWavePlay() { PlayLoadedChannel(EvalIntExpr(), 0); }
void DWavePlayLoop() { PlayLoadedChannel(EvalIntExpr(), 1); }
void DWaveStop() { StopChannel(EvalIntExpr()); }

// Several words share a handler, so a change to one changes its aliases. The pairs are not
// symmetrical: `bgm` and `mp3loop` loop, while `mp3` goes with `bgmonce` and plays once. The
// volume handlers stand under a `def...` word for the define block and again under a plain word
// for the main script.
constexpr CommandDef kCommands[] = {
    {"bgm", CommandGroup::R, BgmLoop},
    {"bgmdownmode", CommandGroup::A, BgmDownMode},
    {"bgmfadein", CommandGroup::A, BgmFadeIn},
    {"bgmfadeout", CommandGroup::A, BgmFadeOut},
    {"bgmonce", CommandGroup::R, BgmOnce},
    {"bgmsave", CommandGroup::R, BgmSave},
    {"bgmstop", CommandGroup::R, BgmStop},
    {"bgmvol", CommandGroup::R, MusicVolume},
    {"cdfadeout", CommandGroup::A, CdFadeOut},
    {"chvol", CommandGroup::R, ChVol},
    {"defbgmvol", CommandGroup::D, MusicVolume},
    {"defmp3vol", CommandGroup::D, MusicVolume},
    {"defsevol", CommandGroup::D, SeVolume},
    {"defvoicevol", CommandGroup::D, VoiceVolume},
    {"delbgmvol", CommandGroup::D, DelBgmVol},
    {"dsound", CommandGroup::D, DSound},
    {"dwave", CommandGroup::R, DWave},
    {"dwaveload", CommandGroup::R, DWaveLoad},
    {"dwaveloop", CommandGroup::R, DWaveLoop},
    {"dwaveplay", CommandGroup::R, DWavePlay},
    {"dwaveplayloop", CommandGroup::R, DWavePlayLoop},
    {"dwavestop", CommandGroup::R, DWaveStop},
    {"getbgmvol", CommandGroup::R, GetBgmVol},
    {"getmp3vol", CommandGroup::R, GetBgmVol},
    {"getsevol", CommandGroup::R, GetSeVol},
    {"getvoicevol", CommandGroup::R, GetVoiceVol},
    {"loopbgm", CommandGroup::R, LoopBgmCommand},
    {"loopbgmstop", CommandGroup::R, LoopBgmStop},
    {"mode_wave_demo", CommandGroup::D, ModeWaveDemo},
    {"mp3", CommandGroup::R, BgmOnce},
    {"mp3fadein", CommandGroup::A, BgmFadeIn},
    {"mp3fadeout", CommandGroup::A, BgmFadeOut},
    {"mp3loop", CommandGroup::R, BgmLoop},
    {"mp3save", CommandGroup::R, BgmSave},
    {"mp3stop", CommandGroup::R, BgmStop},
    {"mp3vol", CommandGroup::R, MusicVolume},
    {"nodv", CommandGroup::D, NoDv},
    {"play", CommandGroup::R, Play},
    {"playonce", CommandGroup::R, PlayOnce},
    {"playstop", CommandGroup::R, PlayStop},
    {"sevol", CommandGroup::R, SeVolume},
    {"stop", CommandGroup::R, Stop},
    {"voicevol", CommandGroup::R, VoiceVolume},
    {"voltest", CommandGroup::R, VolTest},
    {"wave", CommandGroup::R, Wave},
    {"waveloop", CommandGroup::R, WaveLoop},
    {"wavestop", CommandGroup::R, WaveStop},
};

}  // namespace

// Only this object is visible outside the file; the handlers are reached through its table.
extern const CommandFamily kSoundCommands{"sound", kCommands};

}  // namespace velm
