#!/usr/bin/env bash
# One command from nothing to trained weight tables:
#   tools/keynet/run_pipeline.sh [WORK_DIR]
# data (MIDI -> fluidsynth WAV) -> features (the project's own front end) -> three models
# -> analysis/KeyNetWeights.h/.cpp + tests/data/keynet_golden.txt -> held-out scores.
# Settings below are those of the shipped weights; see README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:-/tmp/keynet-work}
py=/usr/bin/python3                      # Debian's python3 with python3-torch and python3-numpy
train_count=${TRAIN_COUNT:-303}          # training excerpts, first set (keys round-robin over all 24)
train2_count=${TRAIN2_COUNT:-192}        # training excerpts, second set
held_count=${HELD_COUNT:-240}            # held-out excerpts (10 per key)
steps=${STEPS:-"3579 5997 6091"}         # optimiser steps of models 0, 1, 2 (as many as the shipped run made)
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
timgm=/usr/share/sounds/sf2/TimGM6mb.sf2
mkdir -p "$work/feat" "$work/models"

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_PLUGIN=OFF > /dev/null
cmake --build "$repo/build" -j4 --target keynet_features
tool=$repo/build/tools/keynet/keynet_features

# 1. Material: training on FluidR3 with the training progressions, held out on TimGM6mb with others.
[ -f "$work/train/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train" "$train_count" 1001 "$fluid" --jobs 4
[ -f "$work/train2/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train2" "$train2_count" 1003 "$fluid" --jobs 4
[ -f "$work/heldout/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/heldout" "$held_count" 2002 "$timgm" --style heldout --jobs 4

# 2. Network rows at the file hop (1024) and the live hop (2048).
for set in train train2; do
    for hop in 1024 2048; do
        [ -f "$work/feat/${set}_$hop.f32.done" ] ||
            "$here/features_chunk.sh" "$tool" "$hop" "$work/feat/${set}_$hop" $(ls "$work/$set"/*.wav | sort)
    done
done
[ -f "$work/heldout_1024.f32" ] || "$tool" features 1024 "$work/heldout_1024.f32" $(ls "$work"/heldout/*.wav | sort)

# 3. Three models from different seeds, in parallel (model 0 is four times the work: two threads).
read -r s0 s1 s2 <<< "$steps"
cd "$here"
"$py" train.py 0 100 "$work/models/m0.pt" "$work/feat/*.f32" --steps "$s0" --threads 2 --rows 32 --batch 16 > "$work/models/train0.log" &
"$py" train.py 1 101 "$work/models/m1.pt" "$work/feat/*.f32" --steps "$s1" --threads 1 --rows 32 --batch 16 > "$work/models/train1.log" &
"$py" train.py 2 102 "$work/models/m2.pt" "$work/feat/*.f32" --steps "$s2" --threads 1 --rows 32 --batch 16 > "$work/models/train2.log" &
wait

# 4. Export and check: the C++ inference must reproduce PyTorch's golden output.
"$py" export_weights.py "$work/models/m0.pt" "$work/models/m1.pt" "$work/models/m2.pt" "$repo"
cmake --build "$repo/build" -j4
"$repo/build/tests/lyr_tests" --gtest_filter='KeyNet*'

# 5. Held-out scores of the network alone (forwardWhole, as built into the library).
"$tool" eval "$work/heldout_1024.f32" > "$work/heldout_probs.txt"
"$py" evaluate.py "$work/heldout/labels.tsv" "$work/heldout_probs.txt"
