#!/bin/bash
# The real program on the desktop backend under Xvfb, its window with the
# UI kit's menu bar: the bar drawn above the picture, a popup opened by a
# click on the bar, full screen toggled with Alt+Enter (the frame scaled onto
# the display with its aspect kept, black beside it) and back, and the exit
# confirmation answered by the kit's own box from the keyboard.
#   menu_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/tools.sh"
start_desktop_test menu "$@"
# A red 320 x 240 screen that writes pages for ever (Shift-JIS).
printf ';mode320\n*define\ngame\n*start\nbg #ff0000,1\ninc %%300\n*page\n\x89\xf1%%300\\\ngoto *page\n' \
  >"$work/game/0.txt"
# The click at y -10 is on the bar's first item; Escape twice leaves the
# menu. The boxes are the kit's (showboxes): Right and Return answer the
# first No, Return alone the second Yes.
cat >"$work/events.txt" <<EVENTS
showboxes
at 2000 shotframe $work/bar.png
at 3000 click 20 -10
at 4000 shotframe $work/popup.png
at 5000 key escape
at 5500 key escape
at 6000 key alt+return
at 8000 shotframe $work/full.png
at 9000 key alt+return
at 11000 shotframe $work/back.png
at 12000 close
at 13000 shotframe $work/box.png
at 14000 key right
at 14500 key return
at 15500 close
at 16500 key return
at 40000 quit 9
EVENTS

# A wide display, so full screen leaves black columns beside the 4:3 frame.
run_desktop_velm "$work" 1280x768x24
fail=0
if [ $status -ne 0 ]; then
  echo "menu: velm ended with status $status" >&2
  fail=1
fi
bad() { echo "menu: $1" >&2; fail=1; }
face=F0F0F0
highlight=3399FF
red=990000
# The bar above the picture; the picture keeps its 320 x 240.
"$check" "$work/bar.png" 320 260 1 1 $face 300 19 $face 300 20 $red 300 259 $red || bad "bar.png"
# The first item lit, its popup over the picture.
"$check" "$work/popup.png" 320 260 1 1 $highlight 5 26 $face 300 100 $red || bad "popup.png"
# Full screen: the 320 x 240 frame (the bar lies over the picture) scaled by
# 768 / 240 is 1024 wide, centred between black columns.
"$check" "$work/full.png" 1280 768 5 384 000000 1274 384 000000 640 700 $red || bad "full.png"
# Back in window mode with the same layout.
"$check" "$work/back.png" 320 260 1 1 $face 300 20 $red 300 259 $red || bad "back.png"
# The exit box over the picture, its face in the middle of the frame.
"$check" "$work/box.png" 320 260 160 100 $face 5 250 $red || bad "box.png"
expected=$(printf '[message box] 終了確認\n終了しますか？\n[answer] No\n[message box] 終了確認\n終了しますか？\n[answer] Yes\n')
if [ "$(cat "$work/stderr")" != "$expected" ]; then
  bad "the boxes were not answered No, then Yes"
fi
if [ $fail -ne 0 ]; then
  cat "$work/stderr" >&2
  exit 1
fi
echo "menu: ok"
