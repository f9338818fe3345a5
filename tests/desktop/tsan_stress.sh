#!/bin/bash
# The desktop program built with ThreadSanitizer, under Xvfb on SDL's dummy
# audio driver: a script that keeps starting and stopping voices, effects,
# the loop music and the BGM and changing their volumes while the sound
# thread lowers the music and hands the loop music over, the feeder thread
# decodes and the audio callback mixes. Any report fails it.
#   tsan_stress.sh BUILD_DIR
set -u
if [ $# -ne 1 ]; then
  echo "usage: tsan_stress.sh BUILD_DIR" >&2
  exit 2
fi
build=$1
velm=$build/velm
fixtures=$build/tools/velm_make_sound_fixtures
for tool in "$velm" "$fixtures"; do
  if [ ! -x "$tool" ]; then
    echo "tsan: $tool is not built" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-tsan.XXXXXX")
[ -n "${VELM_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/voice" "$work/sounds"
"$fixtures" "$work/sounds" || exit 2
cp "$work/sounds/pcm16_mono_8000.wav" "$work/game/voice/a.wav"
cp "$work/sounds/pcm16_stereo_44100.wav" "$work/game/intro.wav"
cp "$work/sounds/pcm8_stereo_22050.wav" "$work/game/body.wav"
cp "$work/sounds/mulaw_mono_8000.wav" "$work/game/se.wav"
cp "$work/sounds/tone_stereo_44100.ogg" "$work/game/bgm.ogg"
cat >"$work/game/0.txt" <<'SCRIPT'
*define
bgmdownmode 1
game
*start
mov %0, 0
*again
dwave 0, "voice\a.wav"
loopbgm "intro.wav", "body.wav"
voicevol 80
bgmvol 70
wait 40
dwave 3, "se.wav"
bgm "bgm.ogg"
wait 30
sevol 60
mp3vol 90
chvol 3, 50
wait 20
stop
loopbgmstop
add %0, 1
if %0 < 60 goto *again
end
SCRIPT

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export SDL_AUDIODRIVER=dummy
# The software renderer: a GL driver's own threads are not what is tested.
export SDL_RENDER_DRIVER=software
unset SDL_VIDEODRIVER
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(cd "$(dirname "$0")" && pwd)/tsan.supp"
xvfb-run -a -s "-screen 0 800x600x24" \
  timeout 120 "$velm" "$work/game" >"$work/stdout" 2>"$work/stderr"
status=$?
if [ $status -ne 0 ] || grep -q "ThreadSanitizer" "$work/stderr"; then
  echo "tsan: velm ended with status $status" >&2
  cat "$work/stderr" >&2
  exit 1
fi
echo "tsan: ok"
