#!/usr/bin/env bash
# Renders a fixed set of signals and settings through two VST3 bundles and compares them sample for sample.
# Exit status: 0 all alike, 1 some case differs, 2 a render failed or the arguments are wrong.
set -euo pipefail

usage() {
    cat >&2 <<'TEXT'
usage: compare-renders.sh [--quick] [--tolerance-db DB] [--case NAME ...] [--keep DIR] BUNDLE_A BUNDLE_B
  --quick           a shorter set (every case a quarter as long, the realtime case left out)
  --tolerance-db DB accept differences below DB dBFS (for example -120); without it any difference fails
  --case NAME       only this case (repeatable; `tidewell_compare list` names them)
  --keep DIR        keep the renders in DIR/a and DIR/b instead of deleting them
The tool is build/tools/tidewell_compare, or $TIDEWELL_COMPARE.
TEXT
    exit 2
}

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="${TIDEWELL_COMPARE:-$here/build/tools/tidewell_compare}"

common=()
diff_only=()
keep=""
bundles=()
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) common+=(--quick); shift ;;
        --tolerance-db) [ $# -ge 2 ] || usage; diff_only+=(--tolerance-db "$2"); shift 2 ;;
        --case) [ $# -ge 2 ] || usage; common+=(--case "$2"); shift 2 ;;
        --keep) [ $# -ge 2 ] || usage; keep="$2"; shift 2 ;;
        -h|--help) usage ;;
        -*) echo "Unknown option: $1" >&2; usage ;;
        *) bundles+=("$1"); shift ;;
    esac
done
[ ${#bundles[@]} -eq 2 ] || usage
[ -x "$tool" ] || { echo "No comparison tool at $tool: build the project first" >&2; exit 2; }
for b in "${bundles[@]}"; do
    [ -d "$b" ] || { echo "No bundle at $b" >&2; exit 2; }
    # A host finds the library by the bundle's own name: a copy keeps the name, in another folder.
    name="$(basename "$b" .vst3)"
    [ -f "$b/Contents/$(uname -m)-linux/$name.so" ] || {
        echo "No $name.so inside $b: copy a bundle into another folder under its own name" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tidewell-compare.XXXXXX")"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
out="${keep:-$work}"
mkdir -p "$out"

# Each bundle renders in its own process with a fresh, empty home, so no user preset or setting
# reaches either side and neither writes into the real home.
render() {
    local side="$1" bundle="$2"
    local home="$work/home-$side"
    rm -rf "$out/$side"
    mkdir -p "$home/.config" "$home/.local/share" "$home/Documents"
    echo "== $side: $bundle"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        "$tool" render --bundle "$bundle" --out "$out/$side" "${common[@]}"
}

started=$SECONDS
render a "${bundles[0]}" || exit 2
render b "${bundles[1]}" || exit 2
echo "== comparison"
status=0
"$tool" diff "$out/a" "$out/b" "${common[@]}" "${diff_only[@]}" || status=$?
echo "took $((SECONDS - started)) s"
exit $status
