#!/usr/bin/env bash
# The real-music set for the tempo: the soundtracks of Debian's game-music packages (orchestral,
# choral, electronic, ambient, chiptune-like), each track's first SECONDS converted with ffmpeg to
# 44.1 kHz mono 16-bit WAV, one folder a package. The audio stays out of the repository.
#   music-set.sh OUTDIR [SECONDS [PACKAGE...]]     (default 120 s and the five packages below;
#                                                  other packages are searched for Ogg, Opus, MP3, FLAC, WAV)
# Installs the packages and ffmpeg first (with sudo when not root). Safe to run again: tracks
# already converted are kept.
set -euo pipefail

out=${1:?usage: music-set.sh OUTDIR [SECONDS [PACKAGE...]]}
seconds=${2:-120}
packages=("${@:3}")
[ ${#packages[@]} -gt 0 ] || packages=(ufoai-music nexuiz-music singularity-music drascula-music pushover-data)

missing=()
for p in ffmpeg unzip "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    here=$(cd "$(dirname "$0")/../.." && pwd)
    tag=music-set
    log=$here/build/music-set.log
    run_as=(env DEBIAN_FRONTEND=noninteractive)
    [ "$(id -u)" -eq 0 ] || run_as=(sudo "${run_as[@]}")
    source "$here/scripts/log.sh"
    mkdir -p "$(dirname "$log")"
    say "installing ${missing[*]} (apt's output: $log)"
    logged apt-get update
    logged apt-get install -y --no-install-recommends "${missing[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The package's music files, one path a line. The pk3 files are zip archives of Ogg files.
music_of() {
    case "$1" in
        ufoai-music | nexuiz-music)
            local archive
            archive=$(dpkg -L "$1" | grep '\.pk3$' | head -n 1)
            unzip -q -o "$archive" '*.ogg' -d "$scratch/$1"
            find "$scratch/$1" -name '*.ogg' | sort
            ;;
        drascula-music)
            # The same tracks are installed once per language: take one folder.
            dpkg -L "$1" | grep '/audio/.*\.ogg$' | sort
            ;;
        *)
            dpkg -L "$1" | grep -E '\.(ogg|opus|mp3|flac|wav)$' | sort
            ;;
    esac
}

for p in "${packages[@]}"; do
    mkdir -p "$out/$p"
    count=0
    while IFS= read -r source; do
        # The folder too: albums may share track names.
        name=$(basename "$(dirname "$source")")_$(basename "${source%.*}")
        name=$(tr -c 'A-Za-z0-9_.\n-' '_' <<<"$name")
        target="$out/$p/$name.wav"
        if [ ! -s "$target" ]; then
            ffmpeg -nostdin -loglevel error -y -i "$source" -t "$seconds" -ac 1 -ar 44100 -c:a pcm_s16le \
                "$target.part.wav"
            mv "$target.part.wav" "$target"
        fi
        count=$((count + 1))
    done < <(music_of "$p")
    echo "$p: $count tracks in $out/$p"
done
