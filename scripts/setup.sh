#!/usr/bin/env bash
# Installs every dependency on Debian 12, fetches the fonts, builds Release and installs the VST3 bundle.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

build_dir="${TIDEWELL_BUILD_DIR:-$here/build}"
build_type="${TIDEWELL_BUILD_TYPE:-Release}"

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

packages=(
    build-essential cmake pkg-config git ca-certificates
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libxrender-dev libxext-dev libfreetype-dev libfontconfig1-dev libasound2-dev
    libpng-dev libjpeg-dev libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    xvfb xauth
)
if ! command -v npm > /dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

bash "$here/scripts/fetch-fonts.sh"

jobs="$(nproc)"
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" ${TIDEWELL_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$jobs"

# Copy the bundle where VST3 hosts on Linux look for user plug-ins.
vst3_dir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/K4748 Tidewell.vst3"
cp -R "$build_dir/Tidewell_artefacts/$build_type/VST3/K4748 Tidewell.vst3" "$vst3_dir/"
echo "Installed: $vst3_dir/K4748 Tidewell.vst3"
