#!/bin/bash
# features_chunk.sh TOOL HOP OUT_BASE WAV...: network rows of the WAVs to OUT_BASE.f32 with labels in
# OUT_BASE.tsv (name and key index, from the labels.tsv beside the WAVs), then OUT_BASE.f32.done.
set -e
tool=$1; hop=$2; out=$3; shift 3
"$tool" features "$hop" "$out.f32" "$@"
for f in "$@"; do
    n=$(basename "$f" .wav)
    awk -F'\t' -v n="$n" '$1 == n { printf "%s\t%d\n", $1, $2 }' "$(dirname "$f")/labels.tsv"
done > "$out.tsv"
[ "$(wc -l < "$out.tsv")" -eq $# ] || { echo "labels missing for $out" >&2; exit 1; }
touch "$out.f32.done"
