/*
 * Turns the analyser's live status and newest result into what the window shows: the header's
 * status line, what the key well holds, how far the dial fills, and the lines under the well and
 * in the bottom bar. Every result-dependent function first checks hasResult, so a null or invalid
 * result falls back to empty or default output. earlyPhase keeps leading keys hidden for the first
 * minute of waiting or listening.
 */
#include "ui/view/WindowState.h"
#include "analysis/core/KeyNames.h"
#include "analysis/core/KeyReady.h"

#include <algorithm>
#include <cmath>

namespace view
{
namespace
{
// Under a minute of listening the leading keys are still too young to offer.
constexpr double kEarlySeconds = 60.0;
// A key not yet ready fills the dial up to this share of its scale.
constexpr float kNotReadyCeiling = 0.98f;

std::string wholeSeconds (double seconds)
{
    // Negative times print as "0", and fractions are cut off, so 59.9 s reads "59".
    return std::to_string (static_cast<long long> (std::max (0.0, seconds)));
}
} // namespace

bool earlyPhase (lyr::LiveStatus status, double heardSeconds)
{
    return (status == lyr::LiveStatus::Waiting || status == lyr::LiveStatus::Listening) && heardSeconds < kEarlySeconds;
}

bool hasResult (const lyr::AnalysisResult* result)
{
    return result != nullptr && result->valid;
}

bool isReady (const lyr::AnalysisResult* result)
{
    return hasResult (result) && result->keyReady;
}

StatusLine statusLine (const StatusInputs& in)
{
    // Progress 0.456 becomes lround(45.6) = 46, giving "Analyzing file  46%"; a running file
    // outranks a failure and the live status.
    if (in.fileBusy)
        return {"Analyzing file  " + std::to_string (std::lround (in.fileProgress * 100.0f)) + "%", Tone::Accent};
    if (in.fileFailed)
        return {"Couldn't analyze that file", Tone::Amber};
    // The file name is shown only while its result is on screen; otherwise the live status is
    // used.
    if (!in.lastFile.empty() && in.fileResultShown)
        return {"File: " + in.lastFile, Tone::Secondary};

    switch (in.status)
    {
        case lyr::LiveStatus::Waiting:
            return {"Waiting for audio", Tone::Secondary};
        case lyr::LiveStatus::Listening:
            return {"Listening  " + wholeSeconds (in.heardSeconds) + " s", Tone::Secondary};
        case lyr::LiveStatus::Settled:
            return {"Settled  \u00B7  analysis paused", Tone::Secondary};
        case lyr::LiveStatus::Silent:
            return {"Input is silent", Tone::Secondary};
        case lyr::LiveStatus::Off:
            break;
    }
    // Off, or any unmatched status, gives empty text, which draws nothing.
    return {};
}

WellShows wellShows (const lyr::AnalysisResult* result, lyr::LiveStatus status, double heardSeconds)
{
    if (!hasResult (result))
        return WellShows::Nothing;
    if (result->keyReady)
        return WellShows::Key;
    // A valid but unready result still shows Listening during the early phase or when there are no
    // candidates.
    if (earlyPhase (status, heardSeconds) || result->candidates.empty())
        return WellShows::Listening;
    return WellShows::LeadingKeys;
}

std::string emptyWellLine (bool fileBusy, lyr::LiveStatus status, bool fileFailed)
{
    // A busy file is checked before silent input, and silent input before a failed file.
    if (fileBusy)
        return "Analyzing...";
    if (status == lyr::LiveStatus::Silent)
        return "Input is silent";
    if (fileFailed)
        return "Try another file";
    return "Play audio on this track";
}

DialScale dialScale (const lyr::AnalysisResult* result)
{
    if (!hasResult (result))
        return {};
    if (result->keyReady)
        return {std::clamp (result->confidence, 0.0f, 1.0f), true, true};
    const float threshold = lyr::keyReadyThreshold (result->features.keynetMixed);
    // With note-set confidence 0.5 and threshold 0.8, the fill is 0.625 × 0.98 = 0.6125. It
    // reaches 0.98 exactly at the threshold and is clamped to 1 beyond it.
    return {std::clamp (result->noteSetConfidence / threshold * kNotReadyCeiling, 0.0f, 1.0f), false, true};
}

std::string hintLine (lyr::LiveStatus status, const std::string& fileError)
{
    if (!fileError.empty())
        return fileError;
    if (status == lyr::LiveStatus::Settled)
        return "Settled: analysis uses no CPU.";
    return "Or drop an audio file here.";
}

std::string lowerKey (int tonic, bool minor)
{
    return std::string (lyr::pitchClassName (tonic)) + (minor ? " minor" : " major");
}
} // namespace view
