#!/usr/bin/env bash
# Runs every test of the Release build (unit tests and the VST3 host test), under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TIDEWELL_BUILD_DIR:-$here/build}"

run=(ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
else
    "${run[@]}"
fi
