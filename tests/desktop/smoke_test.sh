#!/bin/bash
# The real program on the desktop backend under Xvfb: it must open its
# window, take a screenshot of what that window shows, and end with status 0
# when the player clicks (the demo's script ends at a click).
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
velm=$build/velm
check=$build/tests/desktop/velm_pngcheck
[ -x "$check" ] || check=$build/velm_pngcheck
for tool in "$velm" "$check"; do
  if [ ! -x "$tool" ]; then
    echo "smoke: $tool is not built" >&2
    exit 2
  fi
done
if ! command -v xvfb-run >/dev/null; then
  echo "smoke: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
shot=$work/shot.png
# A click that comes before the script has armed its trap is dropped, as the
# trap wants, so a slow start gets later clicks. The last line ends a program
# that ignored them all, with a status that says so.
cat >"$work/events.txt" <<EVENTS
at 1000 shot $shot
at 1200 click 20 20
at 4000 click 20 20
at 8000 click 20 20
at 12000 click 20 20
at 20000 quit 9
EVENTS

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
