/*
 * Turns an analysis result into the plain-text report and the alternatives text. formatReport
 * returns only a short notice when the result is not valid. Otherwise it calls the append helpers
 * in a fixed order, each adding its heading and lines to one shared string, and adds the
 * alternatives, chroma and chords only when the options ask. Numbers go through fixedText by way
 * of the percent and oneDecimal helpers. The public functions at the end, such as confidenceLabel
 * and supportText, are reused by the sections.
 */
#include "io/report/Report.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/KeyNames.h"
#include "analysis/core/KeyReady.h"
#include "analysis/harmony/AlternativeSettings.h"
#include "io/report/CentsText.h"
#include "io/report/ReportText.h"

#include <algorithm>
#include <cstddef>

namespace lyr
{
namespace
{
// Only the strongest candidates are worth a line; the JSON export has all 24.
constexpr std::size_t kCandidateLines = 6;

// Drift this small is ordinary wobble of a steady tempo, not worth a line.
constexpr double kDriftWorthShowing = 0.5;

// Column widths of the key and relation texts in the list lines.
constexpr std::size_t kListKeyWidth = 9;
constexpr std::size_t kRelationWidth = 30;
constexpr std::size_t kCandidateKeyWidth = 12;
constexpr std::size_t kPitchClassWidth = 3;

// A share 0..1 as a whole percentage. Float fields are scaled in single precision, so a share
// reads the same here as wherever else it is printed from the float.
std::string percent (float share, int width = 0)
{
    // Example: a share of 0.5f becomes 50.0f and prints as "50". The width is passed on to
    // fixedText.
    return fixedText (static_cast<double> (share * 100.0f), 0, width);
}

std::string percent (double share, int width = 0)
{
    return fixedText (share * 100.0, 0, width);
}

std::string oneDecimal (double value)
{
    return fixedText (value, 1);
}

// printf's "%-Ns": left aligned, never cut.
std::string padded (std::string text, std::size_t width)
{
    // Text already at or past the width comes back whole, so a long name shifts the rest of its
    // line. A 7-character text padded to 12 gains 5 spaces.
    if (text.size() < width)
        text.append (width - text.size(), ' ');
    return text;
}

std::string timeSpan (double start, double end)
{
    return formatTime (start) + "-" + formatTime (end);
}

void appendKey (std::string& out, const AnalysisResult& r)
{
    out += "KEY\n";
    out += r.keyUnknown ? std::string ("Ambiguous") : keyText (r.tonic, r.minor);
    out += "\n";
}

// Why a key that is not ready is not shown. The threshold depends on whether the network was
// mixed in; a key at or above it was held back by the plug-in's wait for a steady key instead.
std::string notReadyReason (const AnalysisResult& r)
{
    const float threshold = keyReadyThreshold (r.features.keynetMixed);
    if (r.noteSetConfidence >= threshold)
        return "; held back in the plugin until the key has stayed the same for a while";
    return "; below the " + percent (threshold) + "% needed to show it in the plugin";
}

void appendConfidence (std::string& out, const AnalysisResult& r)
{
    out += "\nKEY CONFIDENCE\n";
    if (r.keyUnknown)
        out += "Low (" + percent (r.confidence) + "%)\n";
    else
        out += percent (r.confidence) + "%  (" + confidenceLabel (r) + ")\n";

    out += "(estimated chance the key is exactly right; right notes incl. the relative key: " +
           percent (r.noteSetConfidence) + "%";
    // The reason is added only for a key that is not ready; a ready key closes the bracket right
    // after the percentage.
    out += r.keyReady ? std::string() : notReadyReason (r);
    out += ")\n";
}

void appendRunnerUp (std::string& out, const AnalysisResult& r)
{
    // Writes one line or none. An unknown key shows its tonic as the best guess, and a known key
    // shows the runner-up only when altTonic is not negative.
    if (r.keyUnknown)
        out += "\nBest guess\n" + keyText (r.tonic, r.minor) + "\n";
    else if (r.altTonic >= 0)
        out += "\nPossible alternative\n" + keyName (r.altTonic, r.altMinor) + "\n";
}

void appendTuning (std::string& out, const AnalysisResult& r)
{
    out += "\nTUNING\n" + tuningLine (r) + "\n";
    out += "\nTUNING OFFSET\n" + centsString (r.tuningOffsetCents, 1) + "   (tuning confidence " +
           percent (r.tuningConfidence) + "%, stability +/-" + oneDecimal (r.tuningStability) + " cents)\n";
    out += "\nGLOBAL PITCH OFFSET\n" + centsString (r.globalPitchOffsetCents, 1);
    // The note tells the reader whether pitchOffsetFromExpectedKey made this a full offset or only
    // the part within a semitone.
    out += r.pitchOffsetFromExpectedKey ? "   (relative to the expected key)"
                                        : "   (modulo one semitone; supply --expect-key to resolve whole semitones)";
    out += "\n";
}

void appendTranspose (std::string& out, const AnalysisResult& r)
{
    out += "\nRECOMMENDED TRANSPOSE\n" + std::to_string (r.transposeSemitones) + " semitones\n";
    out += "\nRECOMMENDED FINE TUNE\n" + centsString (r.fineTuneCents, 1) + "\n";
}

// The tempo with its half- and double-time readings and confidence; invalid results show it too.
void appendTempoHeadline (std::string& out, const AnalysisResult& r)
{
    out += "\nTEMPO\n" + oneDecimal (r.bpm) + " BPM   (half-time " + oneDecimal (r.halfTime) + " / double-time " +
           oneDecimal (r.doubleTime) + ")\n";
    out += "\nBPM CONFIDENCE\n" + percent (r.bpmConfidence) + "%\n";
}

void appendTempo (std::string& out, const AnalysisResult& r)
{
    if (!r.hasTempo)
        return;
    appendTempoHeadline (out, r);
    // With fewer than two segments there is one tempo, so only drift above 0.5 BPM gets a line:
    // 0.4 prints nothing, while 0.6 prints "+/-0.6 BPM". With two or more segments, the segment
    // list replaces the drift line.
    if (r.tempoSegments.size() < 2)
    {
        if (r.tempoDrift > kDriftWorthShowing)
            out += "(tempo drift: +/-" + oneDecimal (r.tempoDrift) + " BPM)\n";
        return;
    }
    out += "\nTEMPO CHANGES / DRIFT\n";
    for (const auto& segment : r.tempoSegments)
        out += timeSpan (segment.start, segment.end) + "    " + oneDecimal (segment.bpm) + " BPM\n";
}

void appendTimeline (std::string& out, const AnalysisResult& r)
{
    out += "\nKEY TIMELINE\n";
    // Without a key change the timeline entries are not printed; the headline key stands for the
    // whole file.
    if (!r.keyChanged)
    {
        out += "(no key change detected: " + keyText (r.tonic, r.minor) + " throughout)\n";
        return;
    }
    for (const auto& segment : r.timeline)
        out += timeSpan (segment.start, segment.end) + "    " + keyName (segment.tonic, segment.minor) + "\n";
}

void appendCandidates (std::string& out, const AnalysisResult& r)
{
    out += r.features.keynetMixed
               ? "\nKEY CANDIDATES   (probability from the key network blend, %)\n"
               : "\nKEY CANDIDATES   (match score = fused profile similarity x 100; NOT probabilities)\n";
    // At most six lines, and fewer when the result holds fewer candidates. They print in their
    // stored order.
    const std::size_t shown = std::min (r.candidates.size(), kCandidateLines);
    for (std::size_t i = 0; i < shown; ++i)
    {
        const auto& c = r.candidates[i];
        out += padded (keyName (c.tonic, c.minor), kCandidateKeyWidth) + " " + percent (c.score, 3) + "%\n";
    }
}

void appendChroma (std::string& out, const AnalysisResult& r)
{
    out += "\nCHROMA (tuned, max=1)\n";
    // Reads indices 0 to 11 of both chroma and bass, so both must hold at least twelve values.
    for (int pc = 0; pc < 12; ++pc)
    {
        const auto i = static_cast<std::size_t> (pc);
        out += padded (pitchClassName (pc), kPitchClassWidth) + " " + fixedText (r.chroma[i], 2, 5) + "  bass " +
               fixedText (r.bass[i], 2, 5) + "\n";
    }
}

void appendChords (std::string& out, const AnalysisResult& r)
{
    out += "\nCHORDS\n";
    for (const auto& chord : r.chords)
        out += formatTime (chord.start) + "  " + chord.name() + "\n";
}

std::string invalidReport (const AnalysisResult& r)
{
    // An invalid result prints no key, tuning, timeline or candidates: only the durations, and the
    // tempo headline when a tempo was found.
    std::string out = "KEY\nAmbiguous (not enough tonal audio: analysed " + oneDecimal (r.duration) + " s, " +
                      oneDecimal (r.activeSeconds) + " s active)\n";
    if (r.hasTempo)
        appendTempoHeadline (out, r);
    return out;
}

void appendAlternative (std::string& out, const AlternativeSetting& a)
{
    out += "  " + padded (keyName (a.tonic, a.minor), kListKeyWidth) + " " +
           padded (relationText (a.relation), kRelationWidth) + " match " + percent (a.score, 2) + "%  [" +
           supportText (a.support) + "]\n";
}

void appendVocalAlternatives (std::string& out, const AnalysisResult& r)
{
    out += "\nVOCAL-COMPATIBLE ALTERNATIVES  (from the vocal's own notes; separate from the song key)\n";
    if (r.vocalAlternatives.empty())
        out += "  no scale fits the vocal line well\n";
    for (const auto& a : r.vocalAlternatives)
        out += "  " + padded (keyName (a.tonic, a.minor), kListKeyWidth) + " " +
               padded (relationText (a.relation), kRelationWidth) + " vocal fit " + percent (a.vocalFit, 3) + "%\n";
}
} // namespace

std::string tuningLine (const AnalysisResult& result)
{
    return "A = " + oneDecimal (result.tuningHz) + " Hz";
}

std::string supportText (Support support)
{
    switch (support)
    {
        case Support::Strong:
            return "strong alternative";
        case Support::Plausible:
            return "plausible";
        default:
            return "possible";
    }
}

std::string confidenceLabel (const AnalysisResult& result)
{
    // Levels 1 and 2 map to Moderate and High only for a known key. Any other level, or an unknown
    // key, reads as Low.
    if (!result.keyUnknown && result.level == 1)
        return "Moderate confidence";
    if (!result.keyUnknown && result.level == 2)
        return "High confidence";
    return "Low confidence";
}

std::string autoTuneSettingsText (const AnalysisResult& result)
{
    // An invalid setting gives an empty string; formatReport still prints the heading with an
    // empty line below it.
    return result.autoTune.valid ? result.autoTune.text() : std::string();
}

std::string alternativesText (const AnalysisResult& result)
{
    std::string out = "OTHER AUTO-TUNE SETTINGS\n";
    // Without a valid result and a non-negative tonic there is no song key line, and the list
    // becomes "(none)".
    if (!result.valid || result.tonic < 0)
        return out + "(none)\n";

    out += "Song key: " + keyName (result.tonic, result.minor) + "  (" + confidenceLabel (result) + ")\n";
    if (result.alternatives.empty())
        out += "No other interpretation has meaningful support.\n";
    for (const auto& a : result.alternatives)
        appendAlternative (out, a);

    // Vocal alternatives follow only when a vocal was found. An empty list then still prints a
    // line saying no scale fits.
    if (result.hasVocal)
        appendVocalAlternatives (out, result);
    return out;
}

std::string formatReport (const AnalysisResult& result, const ReportOptions& options)
{
    // An invalid result ends the report here, without the optional sections or the closing
    // analysis line.
    if (!result.valid)
        return invalidReport (result);

    std::string out;
    appendKey (out, result);
    appendConfidence (out, result);
    appendRunnerUp (out, result);
    appendTuning (out, result);
    appendTranspose (out, result);
    appendTempo (out, result);
    appendTimeline (out, result);
    appendCandidates (out, result);
    out += "\nAUTO-TUNE ARTIST SETTINGS\n" + autoTuneSettingsText (result) + "\n";
    if (options.showAlternatives)
        out += "\n" + alternativesText (result);
    if (options.showChroma)
        appendChroma (out, result);
    if (options.showChords)
        appendChords (out, result);
    out += "\nanalysed " + oneDecimal (result.duration) + " s of audio (" + oneDecimal (result.activeSeconds) +
           " s active), mode: " + modeText (result.mode) + "\n";
    return out;
}
} // namespace lyr
