#!/usr/bin/env bash
# Headless Ardour 7: a session with a stereo track and Quendrix on it is created and saved; the
# plug-in's saved document is switched to background listening; the session is reopened and
# played (the dummy backend feeds a sine tone), so the plug-in analyses and saves its result;
# reopened once more, the plug-in and its saved result must come back.
# Usage: ardour-session-test.sh <path to Quendrix.vst3>
set -euo pipefail
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
libdir=/usr/lib/ardour7
. "$here/ardour-chunk.sh"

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
    echo "$out" | grep -E '^(Error|created|restored|played)' || true
    ! echo "$out" | grep -q '^Error'
}
expect() {
    local what=$1 doc; doc=$(document_of "$session")
    case "$doc" in
        *"$what"*) ;;
        *) echo "saved document lacks $what: $doc"; exit 1 ;;
    esac
}

session=$work/session/quendrix.ardour
run "$here/ardour-create.lua" "$work/session"
expect '"alwaysRun":false'
set_document "$session" '{"version":1,"mode":0,"originalKey":-1,"continuous":false,"alwaysRun":true,"tempoShift":0}'

run "$here/ardour-play.lua" "$work/session" 6
expect '"alwaysRun":true'
expect '"last":{"valid":true'

run "$here/ardour-reopen.lua" "$work/session"
expect '"alwaysRun":true'
expect '"last":{"valid":true'
echo "ardour session test passed"
