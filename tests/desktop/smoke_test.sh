#!/bin/bash
# The real program on the desktop backend under Xvfb: it must open its
# window, take a screenshot of what that window shows, and end with status 0
# when the player closes the window and confirms (the script answers the
# exit box with its first button, Yes).
#   smoke_test.sh BUILD_DIR GAME_FOLDER [WIDTH HEIGHT]
set -u
if [ $# -ne 2 ] && [ $# -ne 4 ]; then
  echo "usage: smoke_test.sh BUILD_DIR GAME_FOLDER [WIDTH HEIGHT]" >&2
  exit 2
fi
build=$1
game=$2
width=${3:-640}
height=${4:-480}
. "$(dirname "$0")/tools.sh"
find_desktop_tools smoke "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
shot=$work/shot.png
# The close waits in the queue until the game next pumps messages. The last
# line ends a program that never did, with a status that says so.
cat >"$work/events.txt" <<EVENTS
at 1000 shot $shot
at 1500 close
at 20000 quit 9
EVENTS

# A private runtime folder: the single-instance lock of another velm test
# running at the same time must not turn this one away.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
# The real SDL driver, whatever the caller's environment says.
unset SDL_VIDEODRIVER
# In a sanitizer build, the display's own libraries (D-Bus, the GL driver)
# keep allocations to the end; the backend's unit tests check our leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
xvfb-run -a -s "-screen 0 1024x768x24" \
  timeout 90 "$velm" --events "$work/events.txt" "$game" >"$work/stdout" 2>"$work/stderr"
status=$?
if [ $status -ne 0 ]; then
  echo "smoke: velm ended with status $status" >&2
  cat "$work/stderr" >&2
  exit 1
fi
if [ ! -f "$shot" ]; then
  echo "smoke: no screenshot was written" >&2
  cat "$work/stderr" >&2
  exit 1
fi
if ! "$check" "$shot" "$width" "$height"; then
  exit 1
fi
echo "smoke: ok"
