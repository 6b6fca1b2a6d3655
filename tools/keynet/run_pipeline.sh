#!/usr/bin/env bash
# One command from nothing to trained weights:
#   tools/keynet/run_pipeline.sh [WORK_DIR]
# data (MIDI -> fluidsynth WAV) -> features (the project's own front end) -> three models -> calibration
# -> analysis/harmony/KeyNetWeights.bin + tests/data/keynet_golden.txt -> held-out scores per kind,
# engine, readiness, live.
# Settings below are those of the shipped weights (seven training stages); see README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:-/tmp/keynet-work}
py=/usr/bin/python3                      # Debian's python3 with python3-torch, -numpy and -scipy
train_count=${TRAIN_COUNT:-303}          # training excerpts, first set (keys round-robin over all 24)
train2_count=${TRAIN2_COUNT:-192}        # training excerpts, second set
train3_count=${TRAIN3_COUNT:-288}        # training excerpts, third set (extra borrowed/relative-key progressions)
plain_count=${PLAIN_COUNT:-384}          # training excerpts, plain cadences (MuseScore General, half additive synth)
plain2_count=${PLAIN2_COUNT:-192}        # training excerpts, plain cadences (FluidR3, 30 % additive synth)
valid_count=${VALID_COUNT:-240}          # validation excerpts (early stopping of the later stages)
held_count=${HELD_COUNT:-240}            # held-out excerpts (10 per key)
steps=${STEPS:-"3579 5997 6091"}         # optimiser steps of models 0, 1, 2 in the first stage
steps2=${STEPS2:-"4367 5396 5545"}      # optimiser steps of the fine-tuning stage
steps3=${STEPS3:-"5332 18703 7783"}     # optimiser steps of the third stage (as many as that run made)
steps4=${STEPS4:-"2298 6619 3729"}      # optimiser steps of the fourth stage (as many as that run made)
steps5=${STEPS5:-"9000 20000 20000"}    # optimiser steps of the fifth stage (as many as the shipped run made)
steps6=${STEPS6:-"6000 11000 11000"}    # optimiser steps of the sixth stage (as many as the shipped run made)
steps7=${STEPS7:-"0 5000 5000"}         # optimiser steps of the last stage (models 1 and 2 only)
threads=${THREADS:-"2 1 1"}              # torch threads of models 0, 1, 2 (model 0 is four times the work)
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
timgm=/usr/share/sounds/sf2/TimGM6mb.sf2
musescore=/usr/share/sounds/sf3/MuseScore_General.sf3
csound=/usr/share/sounds/sf2/sf_GMbank.sf2
opl3=/usr/share/sounds/sf2/OPL-3_FM_128M.sf2
fonts="$fluid,$musescore,$csound,$opl3"  # the hard kinds' training soundfonts; TimGM6mb stays held out
modal="dorian,mixolydian,phrygian,andalusian,lydian"
mkdir -p "$work/feat" "$work/vfeat" "$work/hfeat" "$work/models"

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_PLUGIN=OFF > /dev/null
cmake --build "$repo/build" -j4 --target keynet_features live_replay
tool=$repo/build/tools/keynet/keynet_features
replay=$repo/build/tools/keynet/live_replay

# 1. Material: training on FluidR3 with the training progressions, held out on TimGM6mb with others.
[ -f "$work/train/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train" "$train_count" 1001 "$fluid" --jobs 4
[ -f "$work/train2/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train2" "$train2_count" 1003 "$fluid" --jobs 4
[ -f "$work/train3/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/train3" "$train3_count" 1005 "$fluid" --style extra --jobs 4
[ -f "$work/plain/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/plain" "$plain_count" 1007 "$musescore" --style plain --synth 0.5 --jobs 4
[ -f "$work/plain2/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/plain2" "$plain2_count" 1009 "$fluid" --style plain --synth 0.3 --jobs 4
[ -f "$work/valid/labels.tsv" ] || "$py" "$here/gen_data.py" "$work/valid" "$valid_count" 3003 "$musescore" --style valid --synth 0.3 --jobs 4
#    The hard kinds (gen_kinds.py: modal vamps, jazz, relative-key leaning, natural minor, and
#    gen_data.py's progressions produced), labelled by tonal centre: four soundfonts, some split over
#    the instruments, 15 % additive synth, half (the produced set: all) through a production chain.
#    Held out: other seeds, the held-out progressions, TimGM6mb, longer songs.
kinds=(--soundfonts "$fonts" --synth 0.15 --mix 0.3 --lengths 0.25,0.55,0.2 --jobs 4)  # an option given before these wins
[ -f "$work/modal/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/modal" 600 1011 --kinds "$modal" --produce 0.5 "${kinds[@]}"
[ -f "$work/tonal/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/tonal" 432 1013 --kinds jazz,relative,natural --produce 0.5 "${kinds[@]}"
[ -f "$work/produced/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/produced" 384 1015 --kinds mixed --produce 1 --mix 0.5 "${kinds[@]}"
[ -f "$work/modal2/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/modal2" 600 1017 --kinds "$modal" --produce 0.5 "${kinds[@]}"
[ -f "$work/tonal2/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/tonal2" 432 1019 --kinds jazz,relative,natural --produce 0.5 "${kinds[@]}"
[ -f "$work/turn/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/turn" 240 1021 --kinds turnaround --produce 0.3 --synth 0.3 "${kinds[@]}"
[ -f "$work/pop/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/pop" 288 1023 --kinds pop --produce 0.3 --synth 0.3 "${kinds[@]}"
[ -f "$work/valid2/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$work/valid2" 270 3005 --kinds "$modal,jazz,relative,natural,mixed" --produce 0.5 "${kinds[@]}"
#    Held-out songs in DIR: the original held-out progressions (seed SEED), the hard kinds' (SEED + 2)
#    and the original ones produced (SEED + 4), on TimGM6mb only, middle and long songs.
held_out() {
    local dir=$1 seed=$2
    [ -f "$dir/heldout/labels.tsv" ] ||
        "$py" "$here/gen_data.py" "$dir/heldout" "$held_count" "$seed" "$timgm" --style heldout --jobs 4
    [ -f "$dir/heldkinds/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$dir/heldkinds" 384 $((seed + 2)) --held \
        --kinds "$modal,jazz,relative,natural" --soundfonts "$timgm" --produce 0.3 --lengths 0,0.5,0.5 --jobs 4
    [ -f "$dir/heldprod/labels.tsv" ] || "$py" "$here/gen_kinds.py" "$dir/heldprod" 96 $((seed + 4)) --held \
        --kinds mixed --soundfonts "$timgm" --produce 1 --lengths 0,0.5,0.5 --jobs 4
}
wavs_of() { for d in ${1//,/ }; do ls "$d"/*.wav | sort; done; }
held_out "$work" 2002
held_sets="$work/heldout,$work/heldkinds,$work/heldprod"
held_wavs=$(wavs_of "$held_sets")
#    A second held-out set, the same recipe with other seeds. The first one picked among candidate
#    weights that all passed the tests; only this one measures the chosen weights unbiased.
h2=$work/held2
held_out "$h2" 2012
held2_sets="$h2/heldout,$h2/heldkinds,$h2/heldprod"
held2_wavs=$(wavs_of "$held2_sets")

# 2. Network rows at the file hop (1024) and the live hop (2048).
for set in train train2 train3 plain plain2 modal tonal produced modal2 tonal2 turn pop; do
    for hop in 1024 2048; do
        [ -f "$work/feat/${set}_$hop.f32.done" ] ||
            "$here/features_chunk.sh" "$tool" "$hop" "$work/feat/${set}_$hop" $(ls "$work/$set"/*.wav | sort)
    done
done
for set in valid valid2; do
    [ -f "$work/vfeat/${set}_1024.f32.done" ] ||
        "$here/features_chunk.sh" "$tool" 1024 "$work/vfeat/${set}_1024" $(ls "$work/$set"/*.wav | sort)
done
[ -f "$work/hfeat/held_1024.f32.done" ] || "$here/features_chunk.sh" "$tool" 1024 "$work/hfeat/held_1024" $held_wavs
[ -f "$work/hfeat/held2_1024.f32.done" ] || "$here/features_chunk.sh" "$tool" 1024 "$work/hfeat/held2_1024" $held2_wavs
valid="$work/vfeat/valid_1024.f32,$work/vfeat/valid2_1024.f32"

# 3. Three models from different seeds, in parallel, in seven stages:
#    [STAGE_MODELS="1 2"] stage NAME SEED "STEPS0 STEPS1 STEPS2" INIT "FEATURE GLOBS" [train.py options...]
#    trains $work/models/NAME{0,1,2}.pt (or only those of STAGE_MODELS) from INIT ("" for fresh
#    weights, % stands for the model index).
cd "$here"
stage() {
    local name=$1 seed=$2 init=$4 steps globs threads_of i
    read -ra steps <<< "$3"
    read -ra globs <<< "$5"  # not expanded here: train.py globs them itself
    read -ra threads_of <<< "$threads"
    shift 5
    for i in ${STAGE_MODELS:-0 1 2}; do
        local from=()
        [ -z "$init" ] || from=(--init "${init//%/$i}")
        nice -n 15 "$py" train.py $i $((seed + i)) "$work/models/$name$i.pt" "${globs[@]}" --steps "${steps[$i]}" \
            --threads "${threads_of[$i]}" --rows 32 --batch 16 "${from[@]}" "$@" > "$work/models/$name$i.log" &
    done
    wait
}
m="$work/models"
#    First on the first two sets (the first run's recipe)...
stage m 100 "$steps" "" "$work/feat/train_*.f32 $work/feat/train2_*.f32"
#    ...then fine-tuning on the three sets of hard progressions: longer crops, label smoothing, weight
#    decay, a random high-low tilt...
stage ft 200 "$steps2" "$m/m%.pt" "$work/feat/train*.f32" --rows-max 64 --lr 1e-3 --wd 0.01 --smooth 0.1 --eq 1.0
#    ...then with plain cadences and additive synth timbres, keeping the weights that score best on
#    the validation set...
stage r3_ 300 "$steps3" "$m/ft%.pt" "$work/feat/train*.f32 $work/feat/plain*.f32" --rows-max 64 --lr 7e-4 --wd 0.01 \
    --smooth 0.1 --eq 1.0 --valid "$work/vfeat/valid_1024.f32"
#    ...then without label smoothing at a lower rate: sharper probabilities, which the engine needs
#    to show the key of plain songs as ready once mixed in...
stage r4_ 400 "$steps4" "$m/r3_%.best.pt" "$work/feat/train*.f32 $work/feat/plain*.f32" --rows-max 64 --lr 3e-4 \
    --wd 0.01 --smooth 0 --eq 1.0 --valid "$work/vfeat/valid_1024.f32"
#    ...then with the hard kinds and produced sound added, crops of 3 to 18 s (a few seconds tell
#    little, and the network must learn to say so), best on both validation sets...
stage r5_ 500 "$steps5" "$m/r4_%.best.pt" "$work/feat/train*.f32 $work/feat/plain*.f32 $work/feat/modal_*.f32 \
    $work/feat/tonal_*.f32 $work/feat/produced_*.f32" --rows-min 16 --rows-max 96 --lr 5e-4 --wd 0.01 --smooth 0 \
    --eq 1.0 --valid "$valid"
#    ...then on a second set of each hard kind and the pop turnaround added, at a lower rate...
stage r6_ 600 "$steps6" "$m/r5_%.best.pt" "$work/feat/train*.f32 $work/feat/plain*.f32 $work/feat/modal*.f32 \
    $work/feat/tonal*.f32 $work/feat/produced_*.f32 $work/feat/turn_*.f32" --rows-min 16 --rows-max 96 --lr 3e-4 \
    --wd 0.01 --smooth 0 --eq 1.0 --valid "$valid"
#    ...and last, models 1 and 2 only, on everything with the pop loops that rest on I added (after
#    the sixth stage they read a plain I-V-vi-IV loop as its relative minor), at a lower rate still.
STAGE_MODELS="1 2" stage r7_ 700 "$steps7" "$m/r6_%.best.pt" "$work/feat/*.f32" --rows-min 16 --rows-max 96 \
    --lr 2e-4 --wd 0.01 --smooth 0 --eq 1.0 --valid "$valid"
#    The ensemble: model 0 is the mean of its fifth and sixth stages' weights (trained on, it did
#    worse); models 1 and 2 are the last stage's final weights.
"$py" average_models.py "$m/r5_0.best.pt" "$m/r6_0.best.pt" "$m/mean0.pt"
#    Calibration: one temperature, fitted on the validation sets' whole files and first 5 to 30 s,
#    folded into every model's last layer.
"$py" calibrate.py fit "$m/mean0.pt" "$m/r7_1.pt" "$m/r7_2.pt" "$m/cal" "$valid"

# 4. Export (checked against the layer layout in analysis/harmony/KeyNetWeights.cpp) and check: the
#    C++ inference must reproduce PyTorch's golden output.
"$py" export_weights.py "$m/cal0.pt" "$m/cal1.pt" "$m/cal2.pt" "$repo"
cmake --build "$repo/build" -j4
"$repo/build/tests/lyr_tests" --gtest_filter='KeyNet*'

# 5. Held-out scores of the network alone (forwardWhole, as built into the library) per kind, and its
#    calibration on whole files and on their first seconds.
for set in held held2; do
    "$tool" eval "$work/hfeat/${set}_1024.f32" > "$work/${set}_probs.txt"
done
"$py" report.py engine "$held_sets" "$work/held_probs.txt"
"$py" report.py engine "$held2_sets" "$work/held2_probs.txt"
for set in held held2; do
    "$py" calibrate.py report "$m/cal0.pt" "$m/cal1.pt" "$m/cal2.pt" "$work/hfeat/${set}_1024.f32"
done

# 6. The whole engine's key per kind with the network off (0) and mixed in (2): the weights are worth
#    building in only when 2 beats 0.
for k in 0 2; do
    "$tool" engine "$k" 1024 $held_wavs > "$work/engine_k$k.txt"
    "$tool" engine "$k" 1024 $held2_wavs > "$h2/engine_k$k.txt"
done
"$py" report.py engine "$held_sets" "$work/engine_k0.txt" "$work/engine_k2.txt"
"$py" report.py engine "$held2_sets" "$h2/engine_k0.txt" "$h2/engine_k2.txt"

# 7. Readiness on plain material: with the network mixed in, plain cadences over drums in all 24 keys
#    must stay right, ready and at the highest level at least as often as with profiles alone.
for k in 0 2; do
    "$tool" ready "$k" | tail -1
done

# 8. Live: the held-out songs through the plug-in's live analyser as a host plays them: when the key
#    first shows ready, whether it is right then, and the last key.
for k in 0 2; do
    "$replay" "$k" $held_wavs > "$work/live_k$k.txt"
    "$py" report.py live "$held_sets" "$work/live_k$k.txt"
    "$replay" "$k" $held2_wavs > "$h2/live_k$k.txt"
    "$py" report.py live "$held2_sets" "$h2/live_k$k.txt"
done
