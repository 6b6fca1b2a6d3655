#!/usr/bin/env bash
# Headless Ardour 7: a session with a stereo track and Quendrix on it is created and saved; the
# plug-in's saved document is switched to background listening; the session is reopened and
# played (the dummy backend feeds a sine tone), so the plug-in analyses and saves its result;
# reopened once more, the plug-in and its saved result must come back.
# Usage: ardour-session-test.sh <path to Quendrix.vst3>
set -euo pipefail
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-chunk.sh"
. "$here/ardour-setup.sh"
setup_private_home "$bundle"

expect() {
    local what=$1 doc; doc=$(document_of "$session")
    case "$doc" in
        *"$what"*) ;;
        *) echo "saved document lacks $what: $doc"; exit 1 ;;
    esac
}

session=$work/session/quendrix.ardour
run_lua "$here/ardour-create.lua" "$work/session"
expect '"alwaysRun":false'
set_document "$session" '{"version":1,"mode":0,"originalKey":-1,"continuous":false,"alwaysRun":true,"tempoShift":0}'

run_lua "$here/ardour-play.lua" "$work/session" 6
expect '"alwaysRun":true'
expect '"last":{"valid":true'

run_lua "$here/ardour-reopen.lua" "$work/session"
expect '"alwaysRun":true'
expect '"last":{"valid":true'
echo "ardour session test passed"
