#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds the project.
#   scripts/setup.sh run   -> release build, then the host's duplicate search on the shipped sample folder
#   scripts/setup.sh test  -> sanitizer builds (ASan + UBSan) with GCC and Clang, every test in both,
#                             then every fuzz target for a minute
#   scripts/setup.sh       -> installs packages and makes the release build only
# Idempotent: packages already present are skipped by apt-get, builds are incremental.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libfftw3-dev
  libyaml-cpp-dev libzip-dev zlib1g-dev libcli11-dev
  libopencv-core-dev libopencv-imgproc-dev
  libopenblas-dev libsvm-dev liblinear-dev libxgboost-dev libblis-dev libdnnl-dev
  libopencv-features2d-dev libopencv-flann-dev libopencv-objdetect-dev libopencv-dnn-dev libopencv-calib3d-dev
  opencv-data
  libfreetype-dev fonts-dejavu-core
  libpng-dev libjpeg62-turbo-dev libtiff-dev libexif-dev libsqlite3-dev libicu-dev ccache
  clang-16 libclang-rt-16-dev
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() { # build <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

install_packages
mode=${1:-}
case "$mode" in
  test)
    build "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIA_SANITIZE=ON -DIA_WERROR=ON -DIA_BUILD_BENCH=OFF
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ctest --test-dir "$ROOT/build/test" --output-on-failure --parallel "$(nproc)" --timeout 600
    # The second compiler: the same tree with Clang, warning-free, in the fuzz
    # configuration (Clang's sanitizers and coverage instrumentation); the
    # tests run there too, then every fuzz target runs for a minute.
    CC=clang-16 CXX=clang++-16 build "$ROOT/build/clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIA_WERROR=ON \
      -DIA_BUILD_BENCH=OFF -DIA_FUZZ=ON
    ctest --test-dir "$ROOT/build/clang" --output-on-failure --parallel "$(nproc)" --timeout 600
    "$ROOT/fuzz/run.sh" 60 "$ROOT/build/clang"
    ;;
  run)
    build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DIA_BUILD_TESTS=OFF
    # The main job on the sample folder that ships in samples/: the exact
    # copies and the verified near duplicates among its images.
    "$ROOT/build/release/bin/imganalysis" duplicates "$ROOT/samples/duplicates"
    ;;
  "")
    build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DIA_BUILD_TESTS=OFF
    ;;
  *)
    echo "usage: scripts/setup.sh [run|test]" >&2; exit 2;;
esac
