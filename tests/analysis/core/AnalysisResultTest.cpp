/*
 * Checks that a default AnalysisResult, AlternativeSetting and ChordEvent start in the no-key
 * state, and that copying a result copies its containers, so clearing the copy's chords and
 * diagnostic rows leaves the source's untouched.
 */
#include "analysis/core/AnalysisResult.h"

#include <gtest/gtest.h>

TEST (AnalysisResult, DefaultsAreTheNoKeyState)
{
    const lyr::AnalysisResult r;
    EXPECT_FALSE (r.valid);
    EXPECT_EQ (r.mode, lyr::AnalysisMode::FullMix);
    EXPECT_EQ (r.tonic, -1);
    EXPECT_TRUE (r.keyUnknown);
    EXPECT_EQ (r.altTonic, -1);
    EXPECT_EQ (r.tuningHz, 440.0);
    EXPECT_EQ (r.features.scale, 1.0f);
    EXPECT_EQ (r.autoTune.tonic, 0);
    EXPECT_FALSE (r.autoTune.valid);
    EXPECT_TRUE (r.candidates.empty());
    EXPECT_TRUE (r.timeline.empty());

    // An alternative's vocalFit of -1 means no vocal fit: the saved-state reader sets hasVocalFit
    // only when vocalFit is at least 0.
    const lyr::AlternativeSetting alt;
    EXPECT_EQ (alt.relation, lyr::KeyRelation::Other);
    EXPECT_EQ (alt.support, lyr::Support::Possible);
    EXPECT_EQ (alt.vocalFit, -1.0f);
    EXPECT_EQ (lyr::ChordEvent{}.bass, -1);
}

TEST (AnalysisResult, CopyIsIndependentOfItsSource)
{
    lyr::AnalysisResult source;
    source.diagnostics.chromaRows = {1.0f, 2.0f, 3.0f};
    source.chords.push_back ({});
    auto copy = source;
    copy.diagnostics.chromaRows.clear();
    copy.chords.clear();
    EXPECT_EQ (source.diagnostics.chromaRows.size(), 3u);
    EXPECT_EQ (source.chords.size(), 1u);
}
