#!/usr/bin/env bash
# Debian packages the key-network training pipeline needs (not needed to build or test the project).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends fluidsynth fluid-soundfont-gm timgm6mb-soundfont musescore-general-soundfont \
    csound-soundfont opl3-soundfont python3-torch python3-numpy python3-scipy
