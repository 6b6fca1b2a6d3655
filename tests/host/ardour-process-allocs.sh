#!/usr/bin/env bash
# Counts the heap allocations Quendrix's VST3 process callback makes in Ardour's real process
# path: a headless session with the plug-in analysing in the background is played with a
# counting allocator preloaded (process-alloc-counter.c), which counts the allocations whose
# stack passes through the callback and, through the callback lock, the calls themselves.
# Prints the counts and the distinct stacks of the allocations seen; exits 1 when the callback
# never ran, and with --expect-none also when it allocated.
# Usage: ardour-process-allocs.sh <path to Quendrix.vst3> [seconds] [--expect-none]
set -euo pipefail
bundle=$1
seconds=${2:-6}
expect_none=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-chunk.sh"
. "$here/ardour-setup.sh"
setup_private_home "$bundle"

counter=$work/process-alloc-counter.so
cc -shared -fPIC -O2 -o "$counter" "$here/process-alloc-counter.c" -ldl -lgcc_s

so=$HOME/.vst3/Quendrix.vst3/Contents/x86_64-linux/Quendrix.so
callback='juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)'
read -r offset size < <(nm -C -S "$so" | awk -v f="$callback" '{ name = $4; for (i = 5; i <= NF; ++i) name = name " " $i } name == f { print $1, $2; exit }')
[ -n "${offset:-}" ] || { echo "no symbol $callback in $so"; exit 1; }

session=$work/session/quendrix.ardour
run_lua "$here/ardour-create.lua" "$work/session"
set_document "$session" '{"version":1,"mode":0,"originalKey":-1,"continuous":false,"alwaysRun":true,"tempoShift":0}'

log=$work/allocations.txt
PROCESS_ALLOC_LIBRARY=Quendrix.so PROCESS_ALLOC_FUNCTION="$offset:$size" PROCESS_ALLOC_REPORT=$log \
    LD_PRELOAD=$counter run_lua "$here/ardour-play.lua" "$work/session" "$seconds"
case "$(document_of "$session")" in
    *'"last":{"valid":true'*) echo "the plug-in analysed what it was played" ;;
    *) echo "warning: no analysis result was saved" ;;
esac

grep -q '^loaded' "$log" || { echo "the counter never saw Quendrix.so loaded"; exit 1; }
total=$(grep '^total' "$log" | tail -n 1)
calls=$(sed -n 's/^total calls=\([0-9]*\).*/\1/p' <<< "$total")
allocs=$(sed -n 's/.*allocs=\([0-9]*\)/\1/p' <<< "$total")
echo "process calls: ${calls:-?}, allocations inside them: ${allocs:-?}"
[ "${calls:-0}" -gt 0 ] || { echo "the process callback never ran"; exit 1; }

# Each distinct stack once, from the allocator up to the callback, with how often it was seen.
symbolise() {
    local pc
    for pc in "$@"; do
        case "$pc" in
            +*) pc=$(addr2line -f -C -e "$so" "${pc#+}" | head -n 1) ;;
            *) pc=$(c++filt "$pc") ;;
        esac
        printf '    %s\n' "$pc"
        [ "$pc" = "$callback" ] && break
    done
}
grep '^alloc' "$log" | while read -r _ thread bytes pcs; do
    # shellcheck disable=SC2086 # one word per pc
    echo "$bytes bytes on thread $thread:|$(symbolise $pcs | tr '\n' '|')"
done | sort | uniq -c | sort -rn | tr '|' '\n'

if [ "$expect_none" = --expect-none ] && [ "${allocs:-1}" -ne 0 ]; then
    exit 1
fi
