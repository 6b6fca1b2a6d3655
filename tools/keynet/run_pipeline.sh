#!/usr/bin/env bash
# One command from nothing to trained weights:
#   tools/keynet/run_pipeline.sh [WORK_DIR]
# data (MIDI -> fluidsynth WAV) -> features (the project's own front end) -> three models
# -> analysis/harmony/KeyNetWeights.bin + tests/data/keynet_golden.txt -> held-out scores.
# Settings below are those of the shipped weights (first stage, then fine-tuning); see README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:-/tmp/keynet-work}
py=/usr/bin/python3                      # Debian's python3 with python3-torch and python3-numpy
train_count=${TRAIN_COUNT:-303}          # training excerpts, first set (keys round-robin over all 24)
train2_count=${TRAIN2_COUNT:-192}        # training excerpts, second set
train3_count=${TRAIN3_COUNT:-288}        # training excerpts, third set (extra borrowed/relative-key progressions)
plain_count=${PLAIN_COUNT:-384}          # training excerpts, plain cadences (MuseScore General, half additive synth)
plain2_count=${PLAIN2_COUNT:-192}        # training excerpts, plain cadences (FluidR3, 30 % additive synth)
valid_count=${VALID_COUNT:-240}          # validation excerpts (early stopping of the last stage)
held_count=${HELD_COUNT:-240}            # held-out excerpts (10 per key)
steps=${STEPS:-"3579 5997 6091"}         # optimiser steps of models 0, 1, 2 in the first stage
steps2=${STEPS2:-"4367 5396 5545"}      # optimiser steps of the fine-tuning stage
steps3=${STEPS3:-"5332 18703 7783"}     # optimiser steps of the third stage (as many as the shipped run made)
steps4=${STEPS4:-"2298 6619 3729"}      # optimiser steps of the last stage (as many as the shipped run made)
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
timgm=/usr/share/sounds/sf2/TimGM6mb.sf2
musescore=/usr/share/sounds/sf3/MuseScore_General.sf3
mkdir -p "$work/feat" "$work/vfeat" "$work/models"

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_PLUGIN=OFF > /dev/null
cmake --build "$repo/build" -j4 --target keynet_features
tool=$repo/build/tools/keynet/keynet_features

# 1. Material: training on FluidR3 with the training progressions, held out on TimGM6mb with others.
[ -f "$work/train/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train" "$train_count" 1001 "$fluid" --jobs 4
[ -f "$work/train2/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train2" "$train2_count" 1003 "$fluid" --jobs 4
[ -f "$work/train3/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train3" "$train3_count" 1005 "$fluid" --style extra --jobs 4
[ -f "$work/plain/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/plain" "$plain_count" 1007 "$musescore" --style plain --synth 0.5 --jobs 4
[ -f "$work/plain2/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/plain2" "$plain2_count" 1009 "$fluid" --style plain --synth 0.3 --jobs 4
[ -f "$work/valid/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/valid" "$valid_count" 3003 "$musescore" --style valid --synth 0.3 --jobs 4
[ -f "$work/heldout/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/heldout" "$held_count" 2002 "$timgm" --style heldout --jobs 4

# 2. Network rows at the file hop (1024) and the live hop (2048).
for set in train train2 train3 plain plain2; do
    for hop in 1024 2048; do
        [ -f "$work/feat/${set}_$hop.f32.done" ] ||
            "$here/features_chunk.sh" "$tool" "$hop" "$work/feat/${set}_$hop" $(ls "$work/$set"/*.wav | sort)
    done
done
[ -f "$work/vfeat/valid_1024.f32.done" ] ||
    "$here/features_chunk.sh" "$tool" 1024 "$work/vfeat/valid_1024" $(ls "$work"/valid/*.wav | sort)
[ -f "$work/heldout_1024.f32" ] || "$tool" features 1024 "$work/heldout_1024.f32" $(ls "$work"/heldout/*.wav | sort)

# 3. Three models from different seeds, in parallel, two threads each, in four stages:
#    stage NAME SEED "STEPS0 STEPS1 STEPS2" INIT "FEATURE GLOBS" [train.py options...]
#    trains $work/models/NAME{0,1,2}.pt from INIT ("" for fresh weights, % stands for the model index).
cd "$here"
stage() {
    local name=$1 seed=$2 init=$4 steps globs i
    read -ra steps <<< "$3"
    read -ra globs <<< "$5"  # not expanded here: train.py globs them itself
    shift 5
    for i in 0 1 2; do
        local from=()
        [ -z "$init" ] || from=(--init "${init//%/$i}")
        "$py" train.py $i $((seed + i)) "$work/models/$name$i.pt" "${globs[@]}" --steps "${steps[$i]}" --threads 2 \
            --rows 32 --batch 16 "${from[@]}" "$@" > "$work/models/$name$i.log" &
    done
    wait
}
m="$work/models"
#    First on the first two sets (the first run's recipe)...
stage m 100 "$steps" "" "$work/feat/train_*.f32 $work/feat/train2_*.f32"
#    ...then fine-tuning on the three sets of hard progressions: longer crops, label smoothing, weight
#    decay, a random high-low tilt...
stage ft 200 "$steps2" "$m/m%.pt" "$work/feat/train*.f32" --rows-max 64 --lr 1e-3 --wd 0.01 --smooth 0.1 --eq 1.0
#    ...then on everything, plain cadences and additive synth timbres included, keeping the weights
#    that score best on the validation set...
stage r3_ 300 "$steps3" "$m/ft%.pt" "$work/feat/*.f32" --rows-max 64 --lr 7e-4 --wd 0.01 --smooth 0.1 --eq 1.0 \
    --valid "$work/vfeat/valid_1024.f32"
#    ...and last without label smoothing at a lower rate: sharper probabilities, which the engine needs
#    to show the key of plain songs as ready once mixed in.
stage r4_ 400 "$steps4" "$m/r3_%.best.pt" "$work/feat/*.f32" --rows-max 64 --lr 3e-4 --wd 0.01 --smooth 0 --eq 1.0 \
    --valid "$work/vfeat/valid_1024.f32"

# 4. Export (checked against the layer layout in analysis/harmony/KeyNetWeights.cpp) and check: the
#    C++ inference must reproduce PyTorch's golden output.
"$py" export_weights.py "$m/r4_0.best.pt" "$m/r4_1.best.pt" "$m/r4_2.best.pt" "$repo"
cmake --build "$repo/build" -j4
"$repo/build/tests/lyr_tests" --gtest_filter='KeyNet*'

# 5. Held-out scores of the network alone (forwardWhole, as built into the library).
"$tool" eval "$work/heldout_1024.f32" > "$work/heldout_probs.txt"
"$py" evaluate.py "$work/heldout/labels.tsv" "$work/heldout_probs.txt"

# 6. The whole engine's key with the network off (0) and mixed in (2): the weights are worth building
#    in only when 2 beats 0.
for k in 0 2; do
    "$tool" engine "$k" 1024 $(ls "$work"/heldout/*.wav | sort) > "$work/engine_k$k.txt"
    "$py" evaluate.py "$work/heldout/labels.tsv" "$work/engine_k$k.txt"
done

# 7. Readiness on plain material: with the network mixed in, plain cadences over drums in all 24 keys
#    must stay right, ready and at the highest level at least as often as with profiles alone.
for k in 0 2; do
    "$tool" ready "$k" | tail -1
done
