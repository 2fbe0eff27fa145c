#!/usr/bin/env bash
# QuorVane's one entry point for developers on Debian 12.
#   ./build.sh run     install what is missing, build, start the program
#   ./build.sh test    install what is missing, build, run every test, then
#                      again under AddressSanitizer + UndefinedBehaviorSanitizer,
#                      and the suites whose code runs threads under ThreadSanitizer
#   ./build.sh bench   build and print the start-up, latency, history and score figures
#   ./build.sh package build the Debian package build/package/quorvane_<version>_<arch>.deb
#                      and show what lintian says of it
# Package installs use sudo unless run as root; everything else runs as you.
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev
  libfluidsynth-dev fluid-soundfont-gm libpulse-dev libasound2-dev libdbus-1-dev
  libcurl4-openssl-dev libxcb1-dev
  fonts-wqy-microhei fonts-urw-base35 fonts-dejavu-core fonts-freefont-otf
  librsvg2-bin qt6-translations-l10n
  librtmidi-dev libasound2-dev libjack-jackd2-dev
  libzip-dev
  libaubio-dev
)
# dpkg-dev and file: CPack asks dpkg-shlibdeps which packages the program's
# libraries come from; lintian and man-db check the package and its manual pages.
PACKAGE_PACKAGES=(dpkg-dev file lintian man-db)
# pulseaudio: the sound tests and the benchmark run a private server with a null sink;
# pulseaudio-utils: the microphone test adds a recording device to it (pactl).
# g++-mingw-w64-x86-64: the sources built only for Windows are compiled by the tests.
TEST_PACKAGES=(xvfb xauth desktop-file-utils appstream clang-format jackd2 pulseaudio pulseaudio-utils
  "${PACKAGE_PACKAGES[@]}" g++-mingw-w64-x86-64)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() { # build DIR [cmake options...]
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir"
}

run_tests() { # run_tests DIR
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

case "${1:-run}" in
  run)
    need_packages "${BUILD_PACKAGES[@]}"
    build build
    exec ./build/src/app/quorvane
    ;;
  test)
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build
    run_tests build
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    echo "== the suites whose code runs threads, under ThreadSanitizer =="
    if [ ! -f build-tsan/build.ninja ]; then
      cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_TSAN=ON
    fi
    cmake --build build-tsan --target qv_threaded_tests
    # die_after_fork=0: the JACK test starts its server after threads exist.
    TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp" \
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-tsan -L threads --output-on-failure -j "$(nproc)"
    ;;
  bench)
    need_packages "${BUILD_PACKAGES[@]}" pulseaudio jackd2 xvfb
    build build
    ./build/bench/quorvane_bench
    ./build/bench/quorvane_history_bench
    ./build/bench/quorvane_score_bench
    ./build/bench/quorvane_listening_bench
    ./build/quorvane_sight_bench
    ;;
  package)
    need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    build build
    made=$(cd build && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p')
    [ -n "$made" ] || { echo "cpack made no package" >&2; exit 1; }
    echo "== lintian =="
    lintian --fail-on error "$made"
    echo "$made"
    ;;
  *)
    echo "usage: $0 [run|test|bench|package]" >&2
    exit 2
    ;;
esac
