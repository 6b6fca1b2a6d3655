#pragma once
// What the window shows for the analyser's state and the newest result: the header's status line,
// what the key well and the dial show, and the hint under them. Plain functions (no JUCE); texts
// are UTF-8.
#include "analysis/core/AnalysisResult.h"
#include "plugin/live/LiveAnalyzer.h"

#include <string>

namespace view
{
/** The early phase: the analysis is waiting or listening and has heard less than 60 s. Leading keys
    are not offered as answers yet. */
bool earlyPhase (lyr::LiveStatus status, double heardSeconds);

/** A result that is there and valid. */
bool hasResult (const lyr::AnalysisResult* result);

/** A result whose key may be shown. */
bool isReady (const lyr::AnalysisResult* result);

/** The palette role a status text is drawn in. */
enum class Tone
{
    Accent,
    Amber,
    Secondary
};

/** What the header's status line reads from. */
struct StatusInputs
{
    bool fileBusy = false;        // a file analysis runs
    float fileProgress = 0.0f;    // its progress 0..1
    bool fileFailed = false;      // the last file analysis failed and its error is still shown
    std::string lastFile;         // the last analysed file's name, UTF-8
    bool fileResultShown = false; // the result shown is that file's
    lyr::LiveStatus status = lyr::LiveStatus::Off;
    double heardSeconds = 0.0;
};

/** The status line; an empty text draws nothing (analysis off). */
struct StatusLine
{
    std::string text;
    Tone tone = Tone::Secondary;
};

/** First match wins: a running file analysis with its percentage, a failed file, the file whose
    result is shown, then the live status. */
StatusLine statusLine (const StatusInputs& in);

/** What the key well shows. */
enum class WellShows
{
    Key,         // a ready key with its confidence
    Listening,   // "Listening" and the seconds heard
    LeadingKeys, // the best key and, when another note set follows, the runner-up
    Nothing      // a dash and a line saying why
};

WellShows wellShows (const lyr::AnalysisResult* result, lyr::LiveStatus status, double heardSeconds);

/** The line under the dash when there is no result. */
std::string emptyWellLine (bool fileBusy, lyr::LiveStatus status, bool fileFailed);

/** The dial's scale: how far it is filled, whether it is lit in the accent, and whether the value
    arc is drawn at all. */
struct DialScale
{
    float fraction = 0.0f; // 0..1
    bool lit = false;
    bool valueArc = false;
};

/** Lit and filled by the confidence for a ready key; for a key not yet ready, filled by the note-set
    confidence relative to the ready threshold, up to 98 %; empty without a result. */
DialScale dialScale (const lyr::AnalysisResult* result);

/** The bottom bar's hint: a failed file's reason while it is shown, else the settled note or the
    invitation to drop a file. */
std::string hintLine (lyr::LiveStatus status, const std::string& fileError);

/** A key as the window lists it: "F# minor", "Bb major"; any tonic, taken as its pitch class. */
std::string lowerKey (int tonic, bool minor);
} // namespace view
