#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for a bounded time,
# seeded with the audio fixtures in tests/data. FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
jobs=${JOBS:-4}
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDRIX_BUILD_PLUGIN=OFF -DQUENDRIX_BUILD_TESTS=OFF -DQUENDRIX_BUILD_BENCH=OFF -DQUENDRIX_FUZZ=ON
cmake --build "$build" -j "$jobs" --target quendrix_fuzz

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
find tests/data -type f ! -name '*.md' -exec cp {} "$seeds" \;

for target in "$build"/fuzz/*Fuzz; do
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz: $name for ${seconds}s"
    # Corpus first (grows), seeds second (read only). Findings land in $build/findings.
    mkdir -p "$build/findings"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/findings/" -print_final_stats=1 "$corpus" "$seeds"
done
