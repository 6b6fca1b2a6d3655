#!/usr/bin/env bash
# Installs what the build needs on Debian 12. Safe to run again.
#   install-deps.sh          everything: the plug-in, tests, benchmarks, sanitizers, fuzzing, hosts
#   install-deps.sh plugin   only what the plug-in build needs
set -euo pipefail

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

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root to install: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
[ ${#missing[@]} -eq 0 ] || apt-get update -qq
[ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}"
if need_locale; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    locale-gen >/dev/null
fi
