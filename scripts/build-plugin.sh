#!/usr/bin/env bash
# Installs what is needed, builds the plug-in in Release and installs Quendrix.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh plugin
jobs=${JOBS:-$(nproc)}

cmake -S . -B build/plugin -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUENDRIX_BUILD_TESTS=OFF -DQUENDRIX_BUILD_BENCH=OFF
cmake --build build/plugin -j "$jobs" --target Quendrix_VST3

bundle=build/plugin/plugin/Quendrix_artefacts/Release/VST3/Quendrix.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quendrix.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quendrix.vst3"
