#pragma once
// The plain-text report of an analysis result, for a person at a command line, and the single
// pieces of text it is made of. Pure functions of a const result: any thread may render a
// published result while others read it.
#include "analysis/core/AnalysisResult.h"

#include <string>

namespace lyr
{
/** The report's optional sections; all off by default. */
struct ReportOptions
{
    bool showChords = false;       // CHORDS: each chord's start time and name
    bool showChroma = false;       // CHROMA: the pitch-class and bass profiles
    bool showAlternatives = false; // the block of alternativesText()
};

/** "A = 440.0 Hz": tuningHz with one decimal. */
std::string tuningLine (const AnalysisResult& result);

/** "strong alternative", "plausible", or "possible" for any other code. */
std::string supportText (Support support);

/** "Low confidence" when keyUnknown, else "Moderate confidence" for level 1, "High confidence" for
    level 2 and "Low confidence" for any other level. */
std::string confidenceLabel (const AnalysisResult& result);

/** The Auto-Tune settings' four lines (AutoTuneSettings::text); empty when they are not valid. */
std::string autoTuneSettingsText (const AnalysisResult& result);

/** "OTHER AUTO-TUNE SETTINGS", the song key and its alternatives with relation, match and support,
    then, when a vocal line was measured, the scales that fit it. "(none)" without a key. */
std::string alternativesText (const AnalysisResult& result);

/** The whole report: key and confidences, tuning and pitch offset, transpose and fine tune, tempo,
    key timeline, key candidates, Auto-Tune settings, the optional sections, and a closing line
    on the audio analysed and the mode. An invalid result gives only the key line (with the
    seconds analysed) and the tempo. Numbers are written as in the "C" locale whatever the
    process's; no value is ever cut short. */
std::string formatReport (const AnalysisResult& result, const ReportOptions& options);
} // namespace lyr
