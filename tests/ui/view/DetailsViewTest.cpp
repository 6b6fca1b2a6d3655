#include "ui/view/DetailsView.h"

#include <gtest/gtest.h>

namespace
{
lyr::KeySegment section (double start, double end, int tonic = 0, bool minor = false)
{
    return {start, end, tonic, minor, 0.8f};
}

TEST (KeyTimeline, PillsShareTheStripByTime)
{
    const auto pills = view::timelinePills ({section (0, 30, 0), section (30, 31, 7), section (31, 100, 9, true)}, 400);
    ASSERT_EQ (pills.size(), 3u);
    EXPECT_EQ (pills[0].x, 0);
    EXPECT_EQ (pills[0].width, 118); // 120 of the strip, less the gap
    EXPECT_TRUE (pills[0].labelled);
    EXPECT_EQ (pills[1].x, 120);
    EXPECT_EQ (pills[1].width, 3); // a 4-pixel share is still drawn 5 wide, less the gap
    EXPECT_FALSE (pills[1].labelled);
    EXPECT_EQ (pills[2].x, 124);
    EXPECT_EQ (pills[2].width, 274);
    EXPECT_TRUE (pills[2].minor);
    EXPECT_EQ (pills[2].tonic, 9);
}

TEST (KeyTimeline, LabelsFromSeventyThreePixelsAndAtLeastOneSecond)
{
    auto pills = view::timelinePills ({section (0, 73), section (73, 145)}, 145);
    EXPECT_TRUE (pills[0].labelled);  // 73 pixels
    EXPECT_FALSE (pills[1].labelled); // 72 pixels
    // A timeline shorter than a second is drawn on a one-second strip.
    pills = view::timelinePills ({section (0, 0.5)}, 100);
    EXPECT_EQ (pills[0].width, 48);
    EXPECT_TRUE (view::timelinePills ({}, 100).empty());
}

TEST (KeyTimeline, SectionsText)
{
    EXPECT_EQ (view::sectionsText (1), "No key change detected");
    EXPECT_EQ (view::sectionsText (3), "3 sections");
}

lyr::AnalysisResult twoKeys (bool ready, int otherTonic, bool otherMinor)
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.keyReady = ready;
    r.tonic = 0;
    r.minor = false;
    r.candidates = {{7, false, 0.5f, 0.0f}, {otherTonic, otherMinor, 0.4f, 0.0f}};
    return r;
}

TEST (PitchProfile, KeyIsTheResultsWhenReadyElseTheBestCandidate)
{
    auto r = twoKeys (true, 0, false);
    EXPECT_EQ (view::profileKey (&r)->tonic, 0);
    r.keyReady = false;
    EXPECT_EQ (view::profileKey (&r)->tonic, 7);
    r.candidates.clear();
    EXPECT_FALSE (view::profileKey (&r));
    EXPECT_FALSE (view::profileKey (nullptr));
}

TEST (PitchProfile, DecidingNotesOnlyForKeysAFifthApart)
{
    // G major against C major: F# in G only, F in C only.
    const auto fifth = twoKeys (false, 0, false);
    const auto notes = view::decidingNotes (fifth, {7, false});
    ASSERT_TRUE (notes);
    EXPECT_EQ (notes->a, 6);
    EXPECT_EQ (notes->b, 5);
    EXPECT_EQ (view::decidingNotesText (*notes, {7, false}), "deciding note: F# means G major, F means C major");

    EXPECT_FALSE (view::decidingNotes (twoKeys (false, 4, true), {7, false}));  // E minor: the same notes
    EXPECT_FALSE (view::decidingNotes (twoKeys (false, 5, false), {7, false})); // F major: two notes each way
}

TEST (PitchProfile, BlackKeys)
{
    int black = 0;
    for (int pc = 0; pc < 12; ++pc)
        black += view::isBlackKey (pc) ? 1 << pc : 0;
    EXPECT_EQ (black, (1 << 1) | (1 << 3) | (1 << 6) | (1 << 8) | (1 << 10));
    EXPECT_TRUE (view::isBlackKey (-2)); // Bb
}
} // namespace
