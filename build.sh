#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./build.sh run          install missing packages, build, generate demo data, run the game
#   ./build.sh test         install missing packages, build, run the whole test suite through ctest
#   ./build.sh test asan    the same under AddressSanitizer + UBSan
#   ./build.sh bench        build and run the benchmarks
#   ./build.sh fuzz <target> [seconds]   libFuzzer (clang, AddressSanitizer) on one fuzz target, seeded by the
#                           fixture kit; targets: the fuzz/qz<Name>Fuzz.cpp files, named in lower case (wflz, ...)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config ccache
          libsdl2-dev libbox2d-dev liblodepng-dev libopenal-dev
          libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb libx11-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

JOBS=$(nproc)
configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# No display: run on the off-screen video driver and the dummy audio driver.
headless_env() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  fi
}

cmd=${1:-run}
case "$cmd" in
  run)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF
    ./build/qzfixturetool demo build/data
    headless_env
    exec ./build/amberlattice "${@:2}"
    ;;
  test)
    install_missing
    if [ "${2:-}" = "asan" ]; then
      dir=build-asan
      configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON
    else
      dir=build-test
      configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    headless_env
    ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 300
    ;;
  bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    ./build/bench/qz_bench "${@:2}"
    ;;
  fuzz)
    target=${2:-}
    target=${target,,}
    seconds=${3:-60}
    install_missing clang
    configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_BUILD_TESTS=OFF -DQZ_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    if [ -z "$target" ] || [ ! -x "build-fuzz/qzfuzz_$target" ]; then
      echo "usage: $0 fuzz <target> [seconds]; targets:" $(cd build-fuzz && ls qzfuzz_* | sed 's/^qzfuzz_//') >&2
      exit 2
    fi
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    ./build-fuzz/qzfixturetool seeds "$target" "$corpus"
    headless_env
    exec "./build-fuzz/qzfuzz_$target" -max_total_time="$seconds" "$corpus"
    ;;
  *)
    echo "usage: $0 run|test [asan]|bench|fuzz <target> [seconds]" >&2
    exit 2
    ;;
esac
