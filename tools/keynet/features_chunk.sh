#!/bin/bash
# features_chunk.sh TOOL HOP OUT_BASE WAV...: network rows of the WAVs to OUT_BASE.f32 with labels in
# OUT_BASE.tsv (key index = file number mod 24, as gen_data.py assigns keys), then OUT_BASE.f32.done.
set -e
tool=$1; hop=$2; out=$3; shift 3
"$tool" features "$hop" "$out.f32" "$@"
for f in "$@"; do n=$(basename "$f" .wav); printf '%s\t%d\n' "$n" $((10#$n % 24)); done > "$out.tsv"
touch "$out.f32.done"
