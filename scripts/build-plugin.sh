#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and quendrix-analyze in Release (build/plugin) and
# installs Quendrix.vst3 into ~/.vst3 of the user who runs it. Run as yourself: packages are
# installed with sudo. Run with sudo, it still builds and installs for the user who called sudo.
# The tools' output goes to build/build-plugin.log; one line per step here.
set -euo pipefail
cd "$(dirname "$0")/.."

tag=build-plugin
source scripts/log.sh

# Who the build is for: under sudo, the user who called it; otherwise whoever runs this.
run_as=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    user=$SUDO_USER
    run_as=(sudo -u "$user" -H)
    if ! "${run_as[@]}" test -w .; then
        say "$user cannot write to $(pwd): run the script without sudo from your own checkout" >&2
        exit 1
    fi
fi
home=$(getent passwd "$user" | cut -d: -f6)

build=build/plugin
log=$(pwd)/build/build-plugin.log
"${run_as[@]}" mkdir -p build
"${run_as[@]}" cp /dev/null "$log"

QUENDRIX_LOG=$log bash scripts/install-deps.sh plugin
jobs=${JOBS:-$(nproc)}

say "configuring (log: $log)"
logged cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUENDRIX_BUILD_TESTS=OFF -DQUENDRIX_BUILD_BENCH=OFF
say "building the plug-in and quendrix-analyze with $jobs jobs (a few minutes the first time)"
logged cmake --build "$build" -j "$jobs" --target Quendrix_VST3 quendrix-analyze

bundle=$build/plugin/Quendrix_artefacts/Release/VST3/Quendrix.vst3
say "installing to $home/.vst3/Quendrix.vst3"
logged mkdir -p "$home/.vst3"
logged rm -rf "$home/.vst3/Quendrix.vst3"
logged cp -R "$bundle" "$home/.vst3/"
say "done. Rescan plug-ins in your host. The command-line analyser: $build/tools/cli/quendrix-analyze"
