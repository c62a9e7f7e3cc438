#!/usr/bin/env bash
# Installs what Quellpad's tests need, checks the formatting, builds it twice
# (warnings as errors; then with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both.
# Needs root or sudo for apt-get. Needs no display: each test that needs X
# starts its own Xvfb, and each that needs D-Bus its own bus.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${QUELLPAD_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh test
fi

jobs=$(nproc)

# The presets (CMakePresets.json) hold how each build is configured: unity
# builds, line tables (-g1) and the gold linker, so two full builds fit a
# small machine; warnings as errors; the sanitizers' flags and, for their
# tests, options.
run_suite() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

echo "== formatting"
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

echo "== build and test"
run_suite ci

echo "== build and test with sanitizers"
run_suite sanitize
