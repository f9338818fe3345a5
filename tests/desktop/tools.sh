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
