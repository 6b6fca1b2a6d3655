#!/usr/bin/env bash
# Installs what the build needs on Debian 12. Safe to run again. Not root: uses sudo.
#   install-deps.sh          everything: the plug-in, tests, benchmarks, sanitizers, fuzzing, hosts
#   install-deps.sh plugin   only what the plug-in build needs
# apt's output goes to a log file (QUENDRIX_LOG, else build/install-deps.log); one line per step here.
set -euo pipefail
cd "$(dirname "$0")/.."

plugin_packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev libasound2-dev fonts-dejavu-core
    libopenblas-serial-dev libflac-dev libmpg123-dev
)
test_packages=(
    git ca-certificates python3
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    xvfb x11-utils libxtst-dev ardour locales
)

packages=("${plugin_packages[@]}")
want_locale=false
if [ "${1:-all}" != plugin ]; then
    packages+=("${test_packages[@]}")
    want_locale=true
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# A comma-decimal locale, so tests can prove numbers written and read do not depend on the user's locale.
need_locale() { $want_locale && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

if [ ${#missing[@]} -eq 0 ] && ! need_locale; then
    exit 0
fi

tag=install-deps
source scripts/log.sh

run_as=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        say "installing packages needs root, and sudo is not installed. As root, run:" >&2
        say "  bash scripts/install-deps.sh ${1:-}" >&2
        exit 1
    fi
    run_as=(sudo "${run_as[@]}")
    say "installing packages as root with sudo (it may ask for your password)"
    sudo -v
fi

log=${QUENDRIX_LOG:-build/install-deps.log}
mkdir -p "$(dirname "$log")"
: >>"$log"
log=$(realpath "$log")

if [ ${#missing[@]} -gt 0 ]; then
    say "updating the package lists (apt's output: $log)"
    logged apt-get update
    say "installing ${#missing[@]} packages and what they need (a few minutes)"
    logged apt-get install -y --no-install-recommends "${missing[@]}"
fi
if need_locale; then
    say "generating the de_DE.UTF-8 locale"
    logged sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    logged locale-gen
fi
