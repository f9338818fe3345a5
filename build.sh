#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo or runs the tests.
#   ./build.sh play [GAME_FOLDER]   build and play (default: examples/demo)
#   ./build.sh test                 build and run every test
#   ./build.sh test-asan            the same under AddressSanitizer and UBSan
#   ./build.sh test-tsan            the desktop program's sound threads under ThreadSanitizer
#   ./build.sh bench                build and run the benchmarks
#   ./build.sh fuzz [SECONDS]       build the fuzz targets (clang) and run each briefly
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake pkg-config libsdl2-dev libpng-dev libjpeg62-turbo-dev libgif-dev
          zlib1g-dev libpixman-1-dev libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev xvfb xauth
          libfreetype-dev libfontconfig-dev libharfbuzz-dev fonts-ipafont-gothic fonts-ipafont-mincho
          libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libfluidsynth-dev timgm6mb-soundfont)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 4; }

build() {  # DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$(jobs)"
}

mode=${1:-play}
case "$mode" in
  play)
    install_missing
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec ./build/velm "${2:-examples/demo}"
    ;;
  test)
    install_missing
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure -j"$(jobs)"
    ;;
  test-asan)
    install_missing
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVELM_SANITIZE=ON
    UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j"$(jobs)"
    ;;
  test-tsan)
    install_missing
    build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_TSAN=ON -DVELM_TESTS=OFF
    bash tests/desktop/tsan_stress.sh build-tsan
    ;;
  bench)
    install_missing
    build build-bench -DCMAKE_BUILD_TYPE=Release -DVELM_BENCH=ON -DVELM_TESTS=OFF
    for b in build-bench/bench/velm_bench_*; do "$b"; done
    ;;
  fuzz)
    install_missing "${FUZZ_PACKAGES[@]}"
    CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_FUZZ=ON \
      -DVELM_TESTS=OFF -DVELM_DESKTOP=OFF
    for f in build-fuzz/tests/fuzz/fuzz_*; do
      corpus=$(mktemp -d)
      echo "fuzzing $(basename "$f") for ${2:-30} s"
      "$f" -max_total_time="${2:-30}" -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -3
      rm -rf "$corpus"
    done
    ;;
  *)
    echo "usage: $0 play [GAME_FOLDER] | test | test-asan | test-tsan | bench | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
