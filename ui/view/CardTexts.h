#pragma once
// The texts of the stat cards, the box of settings that fit and the transpose card. Plain
// functions (no JUCE); texts are UTF-8.
#include "analysis/core/AnalysisResult.h"

#include <string>

namespace view
{
/** The dash shown where a value is missing. */
inline constexpr const char* kDash = "\u2014";

/** One stat card's texts. */
struct StatCard
{
    std::string title, value, sub;
    bool accentValue = false; // the value is drawn in the accent text colour
};

/** Detune: the reference frequency of the measured tuning ("442.3 Hz") with its offset in cents
    below, in the accent when the offset is 3 cents or more either way. A dash without a result or
    when the tuning was not measured. */
StatCard detuneCard (const lyr::AnalysisResult* result);

/** Tempo: beats per minute shifted by the display shift (-1 half, +1 double) with the detected or
    the other-time reading below; a dash and "needs rhythm" without a tempo, a dash without a
    result. */
StatCard tempoCard (const lyr::AnalysisResult* result, int tempoShift);

/** Font size of a card's value: 20 for ten characters or more, else 24. */
float statValueSize (const std::string& value);

/** Unicode characters in a UTF-8 text. */
int characterCount (const std::string& utf8);

/** The fit box's title: "Settings that fit" without a result or for a ready key, "Leading so far"
    in the early phase, else "Could be". */
std::string fitTitle (const lyr::AnalysisResult* result, bool early);

/** A score as a whole percentage: negatives as 0 %, above 1 as 100 %. */
std::string percentText (float score);

/** The transpose card's value: "+2 st", "0 st", "-3 st"; a dash without a result. */
std::string transposeText (const lyr::AnalysisResult* result);
} // namespace view
