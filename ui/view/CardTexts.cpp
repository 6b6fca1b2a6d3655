#include "ui/view/CardTexts.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/Numeric.h"
#include "io/report/CentsText.h"
#include "ui/view/WindowState.h"

#include <algorithm>
#include <cmath>

namespace view
{
namespace
{
// An offset this far from concert pitch is worth a correction, so it is drawn in the accent.
constexpr double kNoticeableCents = 3.0;
// Slower tempos are shown with their double-time reading, faster ones with their half-time one.
constexpr double kHalfTimeFrom = 110.0;
} // namespace

StatCard detuneCard (const lyr::AnalysisResult* result)
{
    if (!hasResult (result) || !result->tuningValid)
        return {"Detune", kDash, {}, false};
    const double cents = result->tuningOffsetCents;
    return {"Detune", lyr::fixedText (lyr::tunedConcertA (cents), 1) + " Hz", lyr::centsString (cents, 1),
            std::abs (cents) >= kNoticeableCents};
}

StatCard tempoCard (const lyr::AnalysisResult* result, int tempoShift)
{
    if (!hasResult (result))
        return {"Tempo", kDash, {}, false};
    if (!result->hasTempo)
        return {"Tempo", kDash, "needs rhythm", false};

    const std::string value = lyr::fixedText (result->bpm * std::pow (2.0, tempoShift), 0) + " BPM";
    std::string sub;
    if (tempoShift != 0)
        sub = "detected " + lyr::fixedText (result->bpm, 0);
    else if (result->bpm >= kHalfTimeFrom)
        sub = "half-time " + lyr::fixedText (result->halfTime, 0);
    else
        sub = "double-time " + lyr::fixedText (result->doubleTime, 0);
    return {"Tempo", value, sub, false};
}

int characterCount (const std::string& utf8)
{
    // Every byte but the continuation bytes (10xxxxxx) starts a character.
    return (int)std::count_if (utf8.begin(), utf8.end(), [] (char c) { return (c & 0xC0) != 0x80; });
}

float statValueSize (const std::string& value)
{
    return characterCount (value) >= 10 ? 20.0f : 24.0f;
}

std::string fitTitle (const lyr::AnalysisResult* result, bool early)
{
    if (!hasResult (result) || result->keyReady)
        return "Settings that fit";
    return early ? "Leading so far" : "Could be";
}

std::string percentText (float score)
{
    const float p = score > 0.0f ? std::min (score, 1.0f) : 0.0f; // NaN too reads as 0
    return std::to_string (std::lround (p * 100.0f)) + "%";
}

std::string transposeText (const lyr::AnalysisResult* result)
{
    if (!hasResult (result))
        return kDash;
    const int st = result->transposeSemitones;
    std::string text = st > 0 ? "+" : "";
    text += std::to_string (st);
    text += " st";
    return text;
}
} // namespace view
