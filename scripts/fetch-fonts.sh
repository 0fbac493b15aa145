#!/usr/bin/env bash
# Installs the three pinned font packages and copies their TTFs where the build embeds them from.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fonts="$here/resources/fonts"
out="$fonts/ttf"

want=(
    "vt323/400Regular/VT323_400Regular.ttf"
    "share-tech-mono/400Regular/ShareTechMono_400Regular.ttf"
    "inter/600SemiBold_Italic/Inter_600SemiBold_Italic.ttf"
)

have_all=1
for f in "${want[@]}"; do
    [ -s "$out/$(basename "$f")" ] || have_all=0
done
if [ "$have_all" -eq 1 ]; then
    exit 0
fi

(cd "$fonts" && npm install --no-audit --no-fund --no-package-lock --silent)
mkdir -p "$out"
for f in "${want[@]}"; do
    cp "$fonts/node_modules/@expo-google-fonts/$f" "$out/"
done
echo "Fonts in $out"
