# Sourced by the Xvfb tests: sets velm and check (the PNG checker) from the
# build folder $1, or ends the test with status 2 when something is missing.
#   find_desktop_tools NAME BUILD_DIR
find_desktop_tools() {
  local name=$1 build=$2 tool
  velm=$build/velm
  check=$build/tests/desktop/velm_pngcheck
  [ -x "$check" ] || check=$build/velm_pngcheck
  for tool in "$velm" "$check"; do
    if [ ! -x "$tool" ]; then
      echo "$name: $tool is not built" >&2
      exit 2
    fi
  done
  if ! command -v xvfb-run >/dev/null; then
    echo "$name: xvfb-run is missing (apt-get install xvfb xauth)" >&2
    exit 2
  fi
}

# Runs velm on WORK/game with the events of WORK/events.txt under Xvfb with
# one screen of SCREEN (WxHxD), its output in WORK/stdout and WORK/stderr;
# sets status.
#   run_desktop_velm WORK SCREEN
run_desktop_velm() {
  local work=$1 screen=$2
  # A private runtime folder: the single-instance lock of another velm test
  # running at the same time must not turn this one away.
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  unset SDL_VIDEODRIVER
  # The boxes are compared with standard error: no sound card's complaint there.
  export SDL_AUDIODRIVER=dummy
  # Xvfb has no window manager to make the window full screen: SDL then draws
  # at the display's size into a window that stayed small. Its software
  # renderer keeps that drawing in memory, where the shot reads what a
  # full-screen window shows; GL would read the small window.
  export SDL_RENDER_DRIVER=software
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  xvfb-run -a -s "-screen 0 $screen" \
    timeout 100 "$velm" --events "$work/events.txt" "$work/game" >"$work/stdout" 2>"$work/stderr"
  status=$?
}

# The start of an Xvfb test given BUILD_DIR: the tools found, and a work
# folder in $work holding an empty game folder (kept when VELM_KEEP is set).
#   start_desktop_test NAME "$@"
start_desktop_test() {
  local name=$1
  shift
  if [ $# -ne 1 ]; then
    echo "usage: ${name}_test.sh BUILD_DIR" >&2
    exit 2
  fi
  find_desktop_tools "$name" "$1"
  work=$(mktemp -d "${TMPDIR:-/tmp}/velm-$name.XXXXXX")
  [ -n "${VELM_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
  mkdir "$work/game"
}
