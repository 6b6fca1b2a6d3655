/*
 * Turns an analysis result's ranked candidates into the rows listed as fitting keys, and into a
 * line naming the note that separates the two leading keys. Keys are compared as 12-bit note sets
 * built by noteSet. otherNoteSet finds the first candidate whose set differs from the best's,
 * splitNotes takes the difference of two sets, and decideLine joins these and checks the chroma of
 * the two differing notes. Each function only reads the result.
 */
#include "ui/fit/SettingsThatFit.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"

namespace
{
constexpr std::size_t kMaxRows = 3;
constexpr float kMinRunnerUpScore = 0.02f; // lower scores are noise, not a key worth offering
// Both deciding notes below this share of the strongest pitch class: the track hardly plays them.
constexpr float kBarelyPlayed = 0.35f;
constexpr int kMajorScaleSteps[] = {0, 2, 4, 5, 7, 9, 11};
} // namespace

std::vector<FitRow> fitRows (const lyr::AnalysisResult* result)
{
    std::vector<FitRow> rows;
    if (result == nullptr || !result->valid || result->candidates.empty())
        return rows;

    const auto& candidates = result->candidates;
    // The best candidate is listed whatever its score.
    rows.push_back ({candidates[0].tonic, candidates[0].minor, candidates[0].score});
    // A low-scoring candidate is skipped individually and does not end the loop; the loop stops
    // once three rows exist.
    for (std::size_t i = 1; i < candidates.size() && rows.size() < kMaxRows; ++i)
        if (candidates[i].score >= kMinRunnerUpScore)
            rows.push_back ({candidates[i].tonic, candidates[i].minor, candidates[i].score});
    return rows;
}

int noteSet (int tonic, bool minor)
{
    // A minor key uses its relative major's scale: tonic 9 minor gives root 12, that is pitch
    // class 0, the same set as tonic 0 major.
    const int root = minor ? tonic + 3 : tonic;
    int bits = 0;
    for (const int step : kMajorScaleSteps)
        bits |= 1 << lyr::pitchClass (root + step);
    return bits;
}

int otherNoteSet (const lyr::AnalysisResult& result)
{
    const auto& candidates = result.candidates;
    if (candidates.size() < 2)
        return -1;

    const int best = noteSet (candidates[0].tonic, candidates[0].minor);
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (noteSet (candidates[i].tonic, candidates[i].minor) != best)
            return (int)i;
    return -1;
}

void splitNotes (int tonicA, bool minorA, int tonicB, bool minorB, std::vector<int>& onlyA, std::vector<int>& onlyB)
{
    const int a = noteSet (tonicA, minorA);
    const int b = noteSet (tonicB, minorB);
    // Walking pitch classes upwards is what keeps both outputs in ascending order.
    for (int pc = 0; pc < 12; ++pc)
    {
        const bool inA = (a >> pc) & 1;
        const bool inB = (b >> pc) & 1;
        if (inA && !inB)
            onlyA.push_back (pc);
        else if (inB && !inA)
            onlyB.push_back (pc);
    }
}

std::string decideLine (const lyr::AnalysisResult& result)
{
    const int otherIndex = otherNoteSet (result);
    // A result below 1 means no usable second key; otherNoteSet never returns 0.
    if (otherIndex < 1)
        return {};

    const auto& best = result.candidates[0];
    const auto& other = result.candidates[(std::size_t)otherIndex];
    std::vector<int> onlyBest, onlyOther;
    splitNotes (best.tonic, best.minor, other.tonic, other.minor, onlyBest, onlyOther);
    // Only one note each way qualifies: tonic 0 major against tonic 7 major gives 5 only in the
    // first and 6 only in the second.
    if (onlyBest.size() != 1 || onlyOther.size() != 1)
        return {};

    const int bestNote = onlyBest[0], otherNote = onlyOther[0];
    std::string line = std::string ("Deciding note: ") + lyr::pitchClassName (bestNote) + " or " +
                       lyr::pitchClassName (otherNote) + ".";
    const bool barelyPlayed =
        result.chroma[(std::size_t)bestNote] < kBarelyPlayed && result.chroma[(std::size_t)otherNote] < kBarelyPlayed;
    line += barelyPlayed ? " The track barely plays either, so Quendrix waits."
                         : " Quendrix waits until the track settles it.";
    return line;
}
