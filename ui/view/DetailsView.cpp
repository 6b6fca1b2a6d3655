/*
 * Turns an analysis result into what the details view draws: pixel pills for the key timeline, the
 * key the pitch profile is drawn against, and the single-note difference between that key and a
 * runner-up with another note set.
 */
#include "ui/view/DetailsView.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"
#include "ui/fit/SettingsThatFit.h"
#include "ui/view/WindowState.h"

#include <algorithm>

namespace view
{
namespace
{
// In pixels: the narrowest pill before its gap is taken off, the gap between pills, and the share
// from which a pill carries a label.
constexpr int kMinPill = 5, kPillGap = 2, kLabelledFrom = 73;
} // namespace

std::vector<Pill> timelinePills (const std::vector<lyr::KeySegment>& timeline, int stripWidth)
{
    std::vector<Pill> pills;
    if (timeline.empty())
        return pills;
    // The timeline's last end spans the whole strip. It is at least 1 s, so a zero end cannot
    // divide by zero.
    const double span = std::max (timeline.back().end, 1.0);
    for (const auto& s : timeline)
    {
        const int x0 = (int)(s.start * stripWidth / span);
        const int x1 = (int)(s.end * stripWidth / span);
        const int share = x1 - x0;
        // On a 600-pixel strip spanning 60 s, a segment from 10 s to 20 s gives x0 100, x1 200, a
        // share of 100, a width of 98 and a label. A 0.2 s segment has a share of 2 and is still
        // drawn 5 - 2 = 3 pixels wide.
        pills.push_back ({x0, std::max (share, kMinPill) - kPillGap, share >= kLabelledFrom, s.tonic, s.minor});
    }
    return pills;
}

std::string sectionsText (std::size_t sections)
{
    return sections == 1 ? "No key change detected" : std::to_string (sections) + " sections";
}

std::optional<Key> profileKey (const lyr::AnalysisResult* result)
{
    if (!hasResult (result))
        return std::nullopt;
    // A ready key wins; otherwise the best candidate stands in for it.
    if (result->keyReady)
        return Key{result->tonic, result->minor};
    if (result->candidates.empty())
        return std::nullopt;
    return Key{result->candidates[0].tonic, result->candidates[0].minor};
}

std::optional<DecidingNotes> decidingNotes (const lyr::AnalysisResult& result, Key profile)
{
    const int k = otherNoteSet (result);
    // An index below 1 gives no deciding notes. Any other index is used directly into
    // result.candidates.
    if (k < 1)
        return std::nullopt;
    const auto& other = result.candidates[(std::size_t)k];
    std::vector<int> onlyProfile, onlyOther;
    splitNotes (profile.tonic, profile.minor, other.tonic, other.minor, onlyProfile, onlyOther);
    // Notes are shown only when the sets differ by exactly one note each way. Identical sets, or
    // sets that differ by more, give none.
    if (onlyProfile.size() != 1 || onlyOther.size() != 1)
        return std::nullopt;
    return DecidingNotes{onlyProfile[0], onlyOther[0], {other.tonic, other.minor}};
}

std::string decidingNotesText (const DecidingNotes& notes, Key profile)
{
    return std::string ("deciding note: ") + lyr::pitchClassName (notes.a) + " means " +
           lowerKey (profile.tonic, profile.minor) + ", " + lyr::pitchClassName (notes.b) + " means " +
           lowerKey (notes.other.tonic, notes.other.minor);
}

bool isBlackKey (int pitchClass)
{
    constexpr bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    return black[lyr::pitchClass (pitchClass)];
}
} // namespace view
