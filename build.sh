#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# QuorVane's one entry point for developers on Debian 12.
#   ./build.sh run     install what is missing, build the program alone, start it
#   ./build.sh test    install what is missing, build with warnings as errors, run every test, then
#                      again under AddressSanitizer + UndefinedBehaviorSanitizer,
#                      and the suites whose code runs threads under ThreadSanitizer
#   ./build.sh bench   build and print the start-up, latency, history and score figures
#   ./build.sh package build the Debian package build/package/quorvane_<version>_<arch>.deb
#                      with dpkg-buildpackage from debian/, twice in two folders to
#                      show that it is reproducible, check it and show what lintian says
# Package installs use sudo unless run as root; everything else runs as you.
set -euo pipefail
shopt -s inherit_errexit # a failing step inside $(...) stops the script too
cd "$(dirname "$0")"
# The same in every locale: CPack's archive library, for one, cannot name the
# usage notes (使用说明.txt) outside a UTF-8 locale. Debian 12's C library
# always has C.UTF-8.
export LC_ALL=C.UTF-8
unset LANGUAGE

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
# debhelper: debian/rules builds the package with dh.
PACKAGE_PACKAGES=(dpkg-dev file lintian man-db debhelper)
# pulseaudio: the sound tests and the benchmark run a private server with a null sink;
# pulseaudio-utils: the microphone test adds a recording device to it (pactl).
# poppler-utils: the sheets test reads the PDF it writes (pdfinfo, pdftoppm).
# g++-mingw-w64-x86-64: the sources built only for Windows are compiled by the tests.
TEST_PACKAGES=(xvfb xauth desktop-file-utils appstream clang-format jackd2 pulseaudio pulseaudio-utils poppler-utils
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

configure() { # configure DIR [cmake options...]: once, or again when options are given
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
}

build() { # build DIR [cmake options...]: everything, tests and benchmarks too
  configure "$@"
  cmake --build "$1"
}

# A copy of the tracked files (a clean clone's tree, with their changes not
# yet committed) in FOLDER/quorvane-<version>, made before any build so that
# both builds start from the same tree.
copy_tree() { # copy_tree FOLDER
  local tree
  tree=$1/quorvane-$(dpkg-parsechangelog -S Version)
  rm -rf "$1"
  mkdir -p "$tree"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tree"
}

# The package built by dpkg-buildpackage in FOLDER's copy; prints where the
# .deb is. SOURCE_DATE_EPOCH (the last commit's date) dates every file.
package_in() { # package_in FOLDER [DEB_BUILD_OPTIONS]
  local folder=$1 options=${2:-} version
  version=$(dpkg-parsechangelog -S Version)
  (cd "$folder/quorvane-$version" && DEB_BUILD_OPTIONS="parallel=$(nproc) $options" dpkg-buildpackage -us -uc >&2)
  echo "$folder/quorvane_${version}_$(dpkg --print-architecture).deb"
}

run_tests() { # run_tests DIR
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

case "${1:-run}" in
  run)
    need_packages "${BUILD_PACKAGES[@]}"
    # The program and the usage notes beside it, not the tests and benchmarks
    # (488 targets, 2 min 41 s on 15 cores before the window showed).
    configure build
    cmake --build build --target quorvane quorvane_help
    exec ./build/src/app/quorvane
    ;;
  test)
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build -DQUORVANE_WERROR=ON
    run_tests build
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    echo "== the suites whose code runs threads, under ThreadSanitizer =="
    configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_TSAN=ON -DQUORVANE_WERROR=ON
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
    QT_QPA_PLATFORM=offscreen ./build/bench/quorvane_glyph_bench
    ./build/bench/quorvane_listening_bench
    ./build/bench/quorvane_sheet_bench
    ./build/quorvane_sight_bench
    ;;
  package)
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    copy_tree "$PWD/build/package/one"
    copy_tree "$PWD/build/package/another/place"
    echo "== the package, with its tests =="
    first=$(package_in "$PWD/build/package/one")
    echo "== again in another folder, without the tests, to compare =="
    second=$(package_in "$PWD/build/package/another/place" nocheck)
    if ! cmp "$first" "$second"; then
      echo "two builds of the same tree differ: diffoscope $first $second" >&2
      exit 1
    fi
    echo "reproducible: $(sha256sum "$first" | cut -d' ' -f1) both times"
    made=build/package/$(basename "$first")
    cp "$first" "$made"
    echo "== what it holds =="
    cmake -DDEB="$PWD/$made" -DWORK="$PWD/build/package/check" \
      -DPROGRAM="$(dirname "$first")/quorvane-$(dpkg-parsechangelog -S Version)/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)/src/app/quorvane" \
      -DBINDIR=bin -DDATADIR=share -DAPP_ID=example.quorvane.quorvane "-DICON_SIZES=16;32;48;64;128;256" \
      -DVERSION="$(dpkg-parsechangelog -S Version)" -DARCH="$(dpkg --print-architecture)" \
      -DDPKG_DEB="$(command -v dpkg-deb)" -DLINTIAN="$(command -v lintian)" -DMAN="$(command -v man)" \
      -P tests/app/package_check.cmake
    echo "== lintian, every tag =="
    lintian -I -E --pedantic --tag-display-limit 0 --fail-on error,warning,pedantic "${first%.deb}.changes"
    echo "$made"
    ;;
  *)
    echo "usage: $0 [run|test|bench|package]" >&2
    exit 2
    ;;
esac
