#!/usr/bin/env bash
# Tempo on the real-music set of music-set.sh: per package, the tracks and how many have no tempo;
# with a baseline program (an older quendrix-analyze), also how many lost the tempo the baseline
# gave and how many got another one.
#   music-tempo.sh SETDIR [ANALYZE [BASELINE_ANALYZE]]
# ANALYZE defaults to build/release/tools/cli/quendrix-analyze. MUSIC_TEMPO_LIST=1 lists every
# track (package, track, BPM and confidence, then the baseline's).
set -euo pipefail

set_dir=${1:?usage: music-tempo.sh SETDIR [ANALYZE [BASELINE_ANALYZE]]}
here=$(cd "$(dirname "$0")/../.." && pwd)
analyze=$(realpath "${2:-$here/build/release/tools/cli/quendrix-analyze}")
baseline=${3:+$(realpath "$3")}
jobs=${JOBS:-$(nproc)}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One line a track: package, track, BPM, confidence (0 0 when there is no tempo).
tempo_of() {
    local program=$1 file=$2
    "$program" --json "$file" | python3 -c '
import json, sys
d = json.load(sys.stdin)
print("%.2f %.2f" % (d["bpm"] if d["hasTempo"] else 0.0, d["bpmConfidence"]))' |
        sed "s|^|$(basename "$(dirname "$file")") $(basename "$file" .wav) |"
}
export -f tempo_of

find "$set_dir" -name '*.wav' | sort >"$scratch/files"
xargs -d '\n' -P "$jobs" -I{} bash -c 'tempo_of "$0" "$1"' "$analyze" {} <"$scratch/files" | sort >"$scratch/now"
if [ -n "$baseline" ]; then
    xargs -d '\n' -P "$jobs" -I{} bash -c 'tempo_of "$0" "$1"' "$baseline" {} <"$scratch/files" | sort >"$scratch/before"
else
    : >"$scratch/before"
fi

python3 - "$scratch/now" "$scratch/before" "${MUSIC_TEMPO_LIST:-}" <<'EOF'
import sys
from collections import defaultdict

def read(path):
    rows = {}
    for line in open(path):
        package, track, bpm, confidence = line.split()
        rows[(package, track)] = (float(bpm), float(confidence))
    return rows

now, before, listing = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3]
if listing:
    for key in sorted(now):
        extra = "  |  %7.2f %5.2f" % before[key] if key in before else ""
        print("%-18s %-32s %7.2f %5.2f" % (key + now[key]) + extra)
    print()

packages = defaultdict(list)
for key in now:
    packages[key[0]].append(key)
header = "package             tracks  no tempo"
if before:
    header += "  no tempo before  lost  other tempo"
print(header)
for package in sorted(packages) + ["all"]:
    keys = [k for k in now if package in (k[0], "all")]
    row = [len(keys), sum(now[k][0] == 0 for k in keys)]
    if before:
        row += [sum(before[k][0] == 0 for k in keys),
                sum(now[k][0] == 0 < before[k][0] for k in keys),
                sum(now[k][0] > 0 and before[k][0] > 0 and abs(now[k][0] - before[k][0]) > 0.01 for k in keys)]
    print("%-18s %7d %9d" % (package, row[0], row[1]) + ("  %15d %5d %12d" % tuple(row[2:]) if before else ""))
EOF
