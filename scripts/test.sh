#!/usr/bin/env bash
# Installs what Quellpad needs, checks the formatting, builds it twice
# (warnings as errors; then with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both.
# Needs root or sudo for apt-get. Needs no display: each test that needs X
# starts its own Xvfb, and each that needs D-Bus its own bus.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${QUELLPAD_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi

jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  # Two full builds must fit a small machine: unity builds compile each
  # folder's Qt headers once, and line tables (-g1) are all a failure's
  # backtrace needs.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUELLPAD_WERROR=ON \
    -DCMAKE_UNITY_BUILD=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

echo "== formatting"
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

echo "== build and test"
run_suite build-ci

echo "== build and test with sanitizers"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-ci-sanitize -DQUELLPAD_SANITIZE=ON
