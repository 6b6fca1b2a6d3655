#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds everything (plug-in included, warnings
# as errors) and runs every test: once in Release, once for the library under AddressSanitizer +
# UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh
jobs=${JOBS:-$(nproc)}
# Paths relative to the checkout, so a clone in another folder reuses the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDRIX_BUILD_PLUGIN=OFF -DQUENDRIX_BUILD_BENCH=OFF -DQUENDRIX_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The live analyser's threads under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDRIX_BUILD_PLUGIN=OFF -DQUENDRIX_BUILD_BENCH=OFF -DQUENDRIX_TSAN=ON
cmake --build build/tsan -j "$jobs" --target live_tests
# (setarch -R: TSan needs a less randomised address space than some kernels give.)
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R build/tsan/tests/live_tests --gtest_brief=1

# Hostile input: a short, bounded libFuzzer run per target.
FUZZ_SECONDS=${FUZZ_SECONDS:-20} JOBS="$jobs" bash scripts/fuzz.sh
