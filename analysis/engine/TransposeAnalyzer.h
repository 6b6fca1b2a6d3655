#pragma once
#include "analysis/core/AnalysisResult.h"

namespace lyr
{
/** Last step of every analysis: the global pitch offset, the transpose recommendation and the
    Auto-Tune settings. Stateless. */
class TransposeAnalyzer
{
public:
    /** Reads the result's tuningValid, tuningOffsetCents, tonic and minor (so call it after the key
        decision and the tuning estimate are stored) and writes autoTune, globalPitchOffsetCents,
        pitchOffsetFromExpectedKey, transposeSemitones and fineTuneCents.

        autoTune is always reset first. Without a valid tuning nothing else is written. Otherwise the
        offset is the tuning offset, plus 100 cents per semitone from the expected key (or its relative,
        when the modes differ) to the detected key, in -6..5 semitones, when a key is expected and one was
        detected. autoTune then names the detected key with the tuning offset alone as its detune.
        Tonics outside 0..11 are taken modulo 12. Cost: a few operations. */
    static void analyze (AnalysisResult& result, const ExpectedKey& expected) noexcept;
};
} // namespace lyr
