#!/usr/bin/env bash
# Opens the built bundle's window in JUCE's VST3 host on a virtual display of its own: starts Xvfb
# on a free display (Xvfb picks it), runs the window host tests there, and stops Xvfb again.
# Usage: window-host-test.sh <quendrix_ui_test> <path to Quendrix.vst3>
set -euo pipefail
test_program=$1
bundle=$2

work=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# -noreset: JUCE looks up window-manager atoms once and keeps them; a server reset would drop them.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done
display=$(tr -d '[:space:]' <"$work/display")
[ -n "$display" ] || { cat "$work/xvfb.log"; echo "Xvfb named no display"; exit 1; }

export DISPLAY=:$display

# JUCE only uses the window-manager atoms that already exist on the display, as they do under a
# desktop's window manager; a bare Xvfb has none, so they are created here.
for atom in WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_CHANGE_STATE WM_STATE _NET_WM_STATE_HIDDEN \
    _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS; do
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS "$atom"
done
xprop -root -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL
xprop -root -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN

QUENDRIX_BUNDLE=$bundle timeout 240 "$test_program" --gtest_filter='WindowHost.*'
