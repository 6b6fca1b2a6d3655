#include "analysis/engine/TransposeAnalyzer.h"

#include "analysis/core/KeyNames.h"

namespace lyr
{
namespace
{
// Semitones from a major tonic down to its relative minor's tonic, mod 12, and back up.
constexpr int kToRelativeMinor = 9;
constexpr int kToRelativeMajor = 3;

int mod12 (int x) noexcept
{
    return ((x % 12) + 12) % 12;
}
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
        int reference = mod12 (expected.tonic);
        if (expected.minor && !result.minor)
            reference = mod12 (reference + kToRelativeMajor);
        else if (!expected.minor && result.minor)
            reference = mod12 (reference + kToRelativeMinor);

        int d = mod12 (mod12 (result.tonic) - reference);
        if (d >= 6)
            d -= 12;
        offset += 100.0 * d;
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
