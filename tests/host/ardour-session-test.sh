#!/usr/bin/env bash
# Headless Ardour 7: a session with a stereo track and Quendrix on it is created, played,
# saved, then reopened; the plug-in and its saved state must come back.
# Usage: ardour-session-test.sh <path to Quendrix.vst3>
set -euo pipefail
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
libdir=/usr/lib/ardour7

# A private home keeps Ardour's plug-in cache and settings away from the user's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
mkdir -p "$HOME/.vst3"
cp -R "$bundle" "$HOME/.vst3/"
# Ardour skips a bundle whose time is not older than its cache entry (whole seconds).
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH=$libdir timeout 120 "$libdir/ardour-vst3-scanner" -q -f "$HOME/.vst3/Quendrix.vst3"

run() {
    local out
    out=$(timeout 120 ardour7-lua "$@" 2>&1) || { echo "$out"; return 1; }
    echo "$out" | grep -E '^(Error|created|restored|state)' || true
    ! echo "$out" | grep -q '^Error'
}

run "$here/ardour-create.lua" "$work/session"
grep -q 'Quendrix' "$work/session/quendrix.ardour"
run "$here/ardour-reopen.lua" "$work/session"
echo "ardour session test passed"
