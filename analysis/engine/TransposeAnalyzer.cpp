#include "analysis/engine/TransposeAnalyzer.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"

namespace lyr
{
namespace
{
// Offsets of 6 semitones and more are read as the shorter way down: -6..5.
constexpr int kHalfOctave = 6;
} // namespace

void TransposeAnalyzer::analyze (AnalysisResult& result, const ExpectedKey& expected) noexcept
{
    result.autoTune = AutoTuneSettings{};
    if (!result.tuningValid)
        return;

    double offset = result.tuningOffsetCents;
    result.pitchOffsetFromExpectedKey = false;

    if (expected.set && result.tonic >= 0)
    {
        // Compare within one mode: a relative key shares the note set, so it counts as no transposition.
        const int expectedKey = keyIndex (expected.tonic, expected.minor);
        const int reference = keyTonic (expected.minor == result.minor ? expectedKey : relativeKey (expectedKey));

        int semitones = pitchClass (pitchClass (result.tonic) - reference);
        if (semitones >= kHalfOctave)
            semitones -= 12;
        offset += 100.0 * semitones;
        result.pitchOffsetFromExpectedKey = true;
    }

    result.globalPitchOffsetCents = offset;
    const auto recommendation = computeTransposeRecommendation (offset);
    result.transposeSemitones = recommendation.semitones;
    result.fineTuneCents = recommendation.fineCents;

    if (result.tonic >= 0)
    {
        result.autoTune.tonic = result.tonic;
        result.autoTune.minor = result.minor;
        result.autoTune.valid = true;
        result.autoTune.transpose = 0;
        result.autoTune.detuneCents = result.tuningOffsetCents;
    }
}
} // namespace lyr
