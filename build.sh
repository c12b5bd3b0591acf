#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./build.sh run          install missing packages, build, generate demo data, run the game
#   ./build.sh test         install missing packages, build, run the whole test suite through ctest
#   ./build.sh test asan    the same under AddressSanitizer + UBSan
#   ./build.sh test [asan] <filter>   build, then run only the tests a GoogleTest filter names (Suite.Test, Suite.*)
#   ./build.sh bench        build and run the benchmarks
#   ./build.sh fuzz <target> [seconds]   libFuzzer (clang, AddressSanitizer + UBSan) on one fuzz target, seeded
#                           by the fixture kit; targets: the fuzz/qz<Name>Fuzz.cpp files, named in lower case (wflz, ...)
#   ./build.sh fuzz all [seconds]        every fuzz target in turn, one summary line each
# JOBS sets the parallel build and test jobs (default: every core). With CI=true, warnings are errors
# (QZ_WERROR=ON/OFF overrides either way). QZ_CTEST_ARGS passes more options to ctest (`-LE booted`, `-R Player`).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config ccache lld
          libsdl2-dev libbox2d-dev liblodepng-dev libopenal-dev
          libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb libx11-dev clang)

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

JOBS=${JOBS:-$(nproc)}

# The compiler cache serves one checkout from what another one built, wherever each lies: paths under the
# checkout reach the compiler and the cache's key relative to the build folder, and the working directory stays
# out of the key. (No precompiled header for that reason: its file holds absolute paths, so each checkout would
# miss every object that uses it.)
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
if [ -z "${QZ_WERROR:-}" ]; then
  QZ_WERROR=OFF
  [ "${CI:-}" = true ] && QZ_WERROR=ON
fi

# Every command states every option it depends on: a build folder keeps the options of its last configure, and
# another command's choice must not leak into this one. Extra arguments after the options name the targets.
# -Werror stays out of the compiler cache's key, so CI's fresh clone takes the objects a developer's build (warnings
# allowed) left there. The cache replays a cached object's warnings but reports success, so with QZ_WERROR=ON a
# build whose output holds a compiler warning fails here.
export CCACHE_IGNOREOPTIONS=-Werror
compilers=()
configure_and_build() {
  local dir=$1 type=$2 tests=$3 sanitize=$4 fuzz=$5; shift 5
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQZ_BUILD_TESTS="$tests" -DQZ_SANITIZE="$sanitize" \
    -DQZ_FUZZ="$fuzz" -DQZ_WERROR="$QZ_WERROR" "${compilers[@]}" >/dev/null
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if [ "$QZ_WERROR" != ON ]; then
    cmake --build "$dir" -j "$JOBS" "${targets[@]}"
    return
  fi
  local log status=0
  log=$(mktemp)
  cmake --build "$dir" -j "$JOBS" "${targets[@]}" 2>&1 | tee "$log" || status=$?
  if grep -q -E "warning: .*\[-W" "$log"; then
    echo "Warnings are errors here (QZ_WERROR=ON):" >&2
    grep -E "warning: .*\[-W" "$log" | sort -u >&2
    status=1
  fi
  rm -f "$log"
  return "$status"
}

# No display: run on the off-screen video driver and the dummy audio driver.
headless_env() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  fi
}

# One libFuzzer run of one target on its own corpus (build-fuzz/corpus/<target>/, seeded by the fixture kit and
# kept between runs); prints one line: executions, executions per second, crashes. The full log and any crash
# input stay under build-fuzz/.
fuzz_one() {
  local target=$1 seconds=$2
  local corpus=build-fuzz/corpus/$target crashes=build-fuzz/crashes/$target log=build-fuzz/logs/$target.log
  mkdir -p "$corpus" "$crashes" build-fuzz/logs
  ./build-fuzz/qzfixturetool seeds "$target" "$corpus"
  local before status=0
  before=$(ls "$crashes" | wc -l)
  # The GL driver's one block kept to the exit is no finding (fuzz/lsan.supp); an input that runs 20 s is one (a
  # hang), where libFuzzer would wait 1,200 s by default.
  (headless_env; export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
   exec "./build-fuzz/qzfuzz_$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
     -artifact_prefix="$crashes/" "$corpus") >"$log" 2>&1 || status=$?
  local runs rate found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  found=$(( $(ls "$crashes" | wc -l) - before ))
  [ "$status" -ne 0 ] && [ "$found" -eq 0 ] && found=1
  printf '%-14s %12s executions %9s exec/s %3d crashes\n' "$target" "${runs:-?}" "${rate:-?}" "$found"
  [ "$found" -eq 0 ] || { echo "  see $log" >&2; return 1; }
}

cmd=${1:-run}
case "$cmd" in
  run)
    install_missing
    configure_and_build build Release OFF OFF OFF amberlattice qzfixturetool
    ./build/qzfixturetool demo build/data
    # The contact sheet of the demo's sprites, beside the data (the run empties its own picture folder).
    ./build/qzfixturetool sheet build/sheet.png build/data
    headless_env
    exec ./build/amberlattice "${@:2}"
    ;;
  test)
    install_missing
    shift
    if [ "${1:-}" = "asan" ]; then
      dir=build-asan
      shift
      # What the tests run and no more: the benchmarks and the game's executable are the normal build's.
      configure_and_build "$dir" Debug ON ON OFF qz_tests
    else
      dir=build-test
      # Release, as `run` builds the game: the libraries compile with the same command in both folders, so the
      # compiler cache serves the one from the other (a debugger wants CMAKE_BUILD_TYPE=Debug in a folder of its own).
      configure_and_build "$dir" Release ON OFF OFF
    fi
    headless_env
    if [ $# -gt 0 ]; then
      # A GoogleTest filter: those tests only, in one process.
      exec "$dir/tests/run_tests" --gtest_filter="$1"
    fi
    status=0
    # QZ_CTEST_ARGS: more ctest options (CI's normal build leaves out the entries labelled "booted", which the
    # sanitizer suite runs).
    read -r -a ctest_args <<<"${QZ_CTEST_ARGS:-}"
    ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 300 "${ctest_args[@]}" || status=$?
    if [ "$status" -ne 0 ]; then
      # A failed entry's output lies buried among the others' (a shard prints hundreds of tests): end with what
      # failed, so that the last lines of a long log say it.
      echo "What failed, from $dir/Testing/Temporary/LastTest.log:"
      awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; found = ""; n = 0; take = 0 }
           /: Failure$/ { take = 6 }
           take > 0 { found = found "  " $0 "\n"; take-- }
           /^\[  FAILED  \]|==ERROR:|LeakSanitizer has encountered|runtime error:|Tracer caught|Could not attach|Failed (spawning|suspending)|terminate called/ { found = found "  " $0 "\n" }
           /^<end of output>/ { last = ""; for (i = n - 4; i < n; i++) if (i >= 0) last = last "  | " line[i % 4] "\n" }
           !/^<end of output>/ { line[n % 4] = $0; n++ }
           /^Test Failed|^Test time = / { if ($0 ~ /^Test Failed/) printf "%s:\n%s  its last lines:\n%s", name, found, last }' \
        "$dir/Testing/Temporary/LastTest.log" | head -n 80
      exit "$status"
    fi
    ;;
  bench)
    install_missing
    configure_and_build build Release ON OFF OFF qz_bench qz_boot_probe
    ./build/bench/qz_bench "${@:2}"
    ;;
  fuzz)
    target=${2:-}
    target=${target,,}
    seconds=${3:-60}
    install_missing
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    configure_and_build build-fuzz RelWithDebInfo OFF OFF ON
    targets=$(cd build-fuzz && ls qzfuzz_* | sed 's/^qzfuzz_//')
    if [ "$target" = all ]; then
      failed=0
      for t in $targets; do fuzz_one "$t" "$seconds" || failed=1; done
      exit $failed
    fi
    if [ -z "$target" ] || [ ! -x "build-fuzz/qzfuzz_$target" ]; then
      echo "usage: $0 fuzz <target>|all [seconds]; targets:" $targets >&2
      exit 2
    fi
    fuzz_one "$target" "$seconds"
    ;;
  *)
    echo "usage: $0 run|test [asan] [filter]|bench|fuzz <target>|all [seconds]" >&2
    exit 2
    ;;
esac
