#!/bin/bash
# The real program on the desktop backend under Xvfb: the volume dialog
# drawn over the game's frame and moved by a key, and the debug window in a
# window of its own, its step box ticked while the game runs, cleared while
# a step box waits, and closed.
#   dialog_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/tools.sh"
start_desktop_test dialog "$@"
printf ';mode320\n*define\ncreatedebugwindow\ngame\n*start\nbg #ff0000,1\n*loop\nwait 100\ngoto *loop\n' \
  >"$work/game/0.txt"
cat >"$work/events.txt" <<EVENTS
showboxes
at 2000 menu 40024
at 2500 shotframe $work/volume.png
at 3000 key down
at 3200 key escape
at 4000 debugstep
at 4500 debugdump $work/ticked.txt
at 5000 debugstep
at 5200 key return
at 6000 debugclose
at 6500 debugdump $work/closed.txt
at 7000 quit
at 40000 quit 9
EVENTS

run_desktop_velm "$work" 1280x1024x24
fail=0
if [ $status -ne 0 ]; then
  echo "dialog: velm ended with status $status" >&2
  fail=1
fi
bad() { echo "dialog: $1" >&2; fail=1; }
# The 176 x 190 dialog centred in the 320 x 260 frame: its caption and its
# face over the red picture, which shows beside it.
"$check" "$work/volume.png" 320 260 82 43 0A246A 82 65 F0F0F0 20 200 FF0000 || bad "volume.png"
[ "$(head -n 1 "$work/ticked.txt" 2>/dev/null)" = "[x] ステップ実行" ] || bad "the step box was not ticked"
grep -q "^> wait 100$" "$work/ticked.txt" 2>/dev/null || bad "the trace is not in the box"
[ "$(cat "$work/closed.txt" 2>/dev/null)" = "no debug window" ] || bad "the window did not close"
expected=$(printf '[dialog] ボリュームの設定\n  trackbar 1006: 1 (0..100)\n  trackbar 1007: 0 (0..100)\n  trackbar 1008: 0 (0..100)\n[closed] Cancel\n[message box] ステップ実行\nステップ実行中\n[answer] OK\n')
if [ "$(cat "$work/stderr")" != "$expected" ]; then
  bad "the dialog and one step box were not reported"
fi
if [ $fail -ne 0 ]; then
  cat "$work/stderr" >&2
  exit 1
fi
echo "dialog: ok"
