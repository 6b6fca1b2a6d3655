/*
 * Checks the view's pure decisions about what the window shows: the status line's text and tone,
 * what the key well shows and why it is empty, the confidence dial's scale, the hint line, the
 * early phase and key names. Most cases start from one ready result, or a copy whose key is not
 * yet ready, and change one field at a time.
 */
#include "ui/view/WindowState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using lyr::LiveStatus;
using view::Tone;

// A valid result with tonic 9 minor decided at confidence 0.91; the first candidate matches that
// key.
lyr::AnalysisResult readyResult()
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.tonic = 9;
    r.minor = true;
    r.keyReady = true;
    r.confidence = 0.91f;
    r.noteSetConfidence = 0.95f;
    r.candidates = {{9, true, 0.9f, 0.0f}, {0, false, 0.05f, 0.0f}};
    return r;
}

// Clearing keyReady is what makes the well and the dial treat the key as still open.
lyr::AnalysisResult openResult()
{
    auto r = readyResult();
    r.keyReady = false;
    return r;
}

//==============================================================================
struct StatusCase
{
    const char* what;
    view::StatusInputs in;
    const char* text;
    Tone tone;
};

// Only status and heard seconds are set; the file fields keep their defaults, so no file case
// applies.
view::StatusInputs live (LiveStatus status, double heard = 0.0)
{
    view::StatusInputs in;
    in.status = status;
    in.heardSeconds = heard;
    return in;
}

view::StatusInputs with (view::StatusInputs in, bool busy, float progress, bool failed, const char* file, bool shown)
{
    in.fileBusy = busy;
    in.fileProgress = progress;
    in.fileFailed = failed;
    in.lastFile = file;
    in.fileResultShown = shown;
    return in;
}

// Listed in priority order: a running file analysis outranks a failure, a failure outranks the
// file's name, and that name outranks the live status. Heard 12.97 s shows as 12 s, and progress
// 0.426 as 43%.
const StatusCase kStatusCases[] = {
    {"off", live (LiveStatus::Off), "", Tone::Secondary},
    {"waiting", live (LiveStatus::Waiting), "Waiting for audio", Tone::Secondary},
    {"listening counts whole seconds", live (LiveStatus::Listening, 12.97), "Listening  12 s", Tone::Secondary},
    {"settled", live (LiveStatus::Settled), "Settled  \u00B7  analysis paused", Tone::Secondary},
    {"silent", live (LiveStatus::Silent), "Input is silent", Tone::Secondary},
    {"a file's result is shown", with (live (LiveStatus::Listening, 3), false, 0, false, "song.flac", true),
     "File: song.flac", Tone::Secondary},
    {"a file's result was replaced", with (live (LiveStatus::Listening, 3), false, 0, false, "song.flac", false),
     "Listening  3 s", Tone::Secondary},
    {"a failed file beats the file's name", with (live (LiveStatus::Settled), false, 0, true, "song.flac", true),
     "Couldn't analyze that file", Tone::Amber},
    {"a running file analysis beats an error", with (live (LiveStatus::Settled), true, 0.426f, true, "song.flac", true),
     "Analyzing file  43%", Tone::Accent},
};

TEST (StatusLine, FirstMatchWins)
{
    for (const auto& c : kStatusCases)
    {
        SCOPED_TRACE (c.what);
        const auto line = view::statusLine (c.in);
        EXPECT_EQ (line.text, c.text);
        EXPECT_EQ (line.tone, c.tone);
    }
}

//==============================================================================
TEST (KeyWell, ShowsTheKeyListeningLeadingKeysOrNothing)
{
    const auto ready = readyResult(), open = openResult();
    auto noCandidates = openResult();
    noCandidates.candidates.clear();
    auto invalid = readyResult();
    invalid.valid = false;

    // A ready key shows at once; an open key shows Listening only while waiting or listening under
    // 60 s, and otherwise the leading keys, unless it has no candidates to show.
    const struct
    {
        const char* what;
        const lyr::AnalysisResult* result;
        LiveStatus status;
        double heard;
        view::WellShows shows;
    } rows[] = {
        {"no result", nullptr, LiveStatus::Listening, 90, view::WellShows::Nothing},
        {"an invalid result", &invalid, LiveStatus::Listening, 90, view::WellShows::Nothing},
        {"ready, early", &ready, LiveStatus::Listening, 10, view::WellShows::Key},
        {"open, listening early", &open, LiveStatus::Listening, 59.9, view::WellShows::Listening},
        {"open, waiting early", &open, LiveStatus::Waiting, 0, view::WellShows::Listening},
        {"open, listening a minute", &open, LiveStatus::Listening, 60, view::WellShows::LeadingKeys},
        {"open, settled", &open, LiveStatus::Settled, 5, view::WellShows::LeadingKeys},
        {"open, silent", &open, LiveStatus::Silent, 5, view::WellShows::LeadingKeys},
        {"open, off (a restored result)", &open, LiveStatus::Off, 0, view::WellShows::LeadingKeys},
        {"open without candidates", &noCandidates, LiveStatus::Settled, 90, view::WellShows::Listening},
    };
    for (const auto& r : rows)
        EXPECT_EQ (view::wellShows (r.result, r.status, r.heard), r.shows) << r.what;
}

TEST (KeyWell, EmptyWellSaysWhy)
{
    // The first flag outranks the status; with it clear, Silent gives its own line, and otherwise
    // the third flag picks between the other two.
    EXPECT_EQ (view::emptyWellLine (true, LiveStatus::Silent, true), "Analyzing...");
    EXPECT_EQ (view::emptyWellLine (false, LiveStatus::Silent, true), "Input is silent");
    EXPECT_EQ (view::emptyWellLine (false, LiveStatus::Listening, true), "Try another file");
    EXPECT_EQ (view::emptyWellLine (false, LiveStatus::Waiting, false), "Play audio on this track");
}

TEST (Dial, ScaleFollowsConfidenceOrTheReadyThreshold)
{
    EXPECT_FALSE (view::dialScale (nullptr).valueArc);
    EXPECT_EQ (view::dialScale (nullptr).fraction, 0.0f);

    auto ready = readyResult();
    auto scale = view::dialScale (&ready);
    EXPECT_TRUE (scale.lit && scale.valueArc);
    // A ready result's fraction is its confidence, capped at 1 as the 1.4 case shows.
    EXPECT_FLOAT_EQ (scale.fraction, 0.91f);
    ready.confidence = 1.4f;
    EXPECT_EQ (view::dialScale (&ready).fraction, 1.0f);

    auto open = openResult();
    open.noteSetConfidence = 0.83f;
    open.features.keynetMixed = true;
    // An open key scales noteSetConfidence against 0.8 with the network mixed in or 0.85 without,
    // times 0.98, and the dial stays unlit; 0.83 / 0.85 × 0.98 ≈ 0.957.
    scale = view::dialScale (&open);
    EXPECT_FALSE (scale.lit);
    EXPECT_EQ (scale.fraction, 1.0f); // 0.83 / 0.8 x 0.98 is over 1
    open.features.keynetMixed = false;
    EXPECT_NEAR (view::dialScale (&open).fraction, 0.83f / 0.85f * 0.98f, 1e-6);
}

TEST (Hint, AFailedFilesReasonThenTheSettledNote)
{
    // A failure's reason wins whatever the status; an empty reason falls back to the settled note,
    // then to the drop hint.
    EXPECT_EQ (view::hintLine (LiveStatus::Settled, "file is empty"), "file is empty");
    EXPECT_EQ (view::hintLine (LiveStatus::Settled, ""), "Settled: analysis uses no CPU.");
    EXPECT_EQ (view::hintLine (LiveStatus::Listening, ""), "Or drop an audio file here.");
}

TEST (EarlyPhase, WaitingOrListeningUnderAMinute)
{
    // The 60 s limit is exclusive, and Settled and Off are never early.
    EXPECT_TRUE (view::earlyPhase (LiveStatus::Listening, 59.99));
    EXPECT_FALSE (view::earlyPhase (LiveStatus::Listening, 60.0));
    EXPECT_TRUE (view::earlyPhase (LiveStatus::Waiting, 0.0));
    EXPECT_FALSE (view::earlyPhase (LiveStatus::Settled, 0.0));
    EXPECT_FALSE (view::earlyPhase (LiveStatus::Off, 0.0));
}

TEST (LowerKey, NamesAnyTonicAsItsPitchClass)
{
    // Tonics reduce to a pitch class, wrapping negatives: −2 gives 10 (Bb) and 23 gives 11 (B).
    EXPECT_EQ (view::lowerKey (6, true), "F# minor");
    EXPECT_EQ (view::lowerKey (-2, false), "Bb major");
    EXPECT_EQ (view::lowerKey (23, false), "B major");
}
} // namespace
