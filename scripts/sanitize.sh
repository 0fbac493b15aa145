#!/usr/bin/env bash
# Builds the unit tests with a sanitizer and runs them: address (ASan + UBSan) or thread (TSan).
# Further arguments go to the test binary: --gtest_filter='-LoudnessStandards.*' leaves out the
# libebur128 comparison suite, the slowest part of either run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-address}"
build_dir="$here/build-$kind"
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_SANITIZE="$kind" -DTIDEWELL_BUILD_BENCH=OFF
cmake --build "$build_dir" --target tidewell_tests --parallel "$(nproc)"
home="$(mktemp -d)"
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
exec "$build_dir/tests/tidewell_tests" "${@:2}"
