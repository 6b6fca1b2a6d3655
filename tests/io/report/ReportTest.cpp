// The text report. The golden texts below were written by hand from the report's layout (section
// order, headings, column widths, number formats) and the values of test::fullResult(), not
// pasted from output: each number is the sample's value printed as "%.1f", "%.0f" of the share
// times 100, "%5.2f" or the cents text, and each padded column is counted out by hand. The list
// and chroma lines were also checked against printf-style formatting of the same values done
// outside this code (Python's % operator, which follows C's printf).
#include "io/report/Report.h"

#include "GermanLocale.h"
#include "SampleResults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using lyr::AnalysisResult;
using lyr::formatReport;
using lyr::ReportOptions;

// Sections 1-14: key to Auto-Tune settings, always present in a valid report.
const std::string kHead = R"(KEY
A Minor

KEY CONFIDENCE
72%  (Moderate confidence)
(estimated chance the key is exactly right; right notes incl. the relative key: 91%)

Possible alternative
C Major

TUNING
A = 443.2 Hz

TUNING OFFSET
+12.5 cents   (tuning confidence 64%, stability +/-2.8 cents)

GLOBAL PITCH OFFSET
+112.5 cents   (relative to the expected key)

RECOMMENDED TRANSPOSE
-1 semitones

RECOMMENDED FINE TUNE
-12.5 cents

TEMPO
122.0 BPM   (half-time 61.0 / double-time 243.9)

BPM CONFIDENCE
83%

TEMPO CHANGES / DRIFT
00:00-10:10    120.0 BPM
10:10-20:35    124.5 BPM

KEY TIMELINE
00:00-10:10    A Minor
10:10-20:35    C Major

KEY CANDIDATES   (probability from the key network blend, %)
A Minor       61%
C Major       22%
E Minor        8%
D Minor        4%
G Major        2%
F Major        1%

AUTO-TUNE ARTIST SETTINGS
Key: A
Scale: Minor
Transpose: 0 semitones
Detune: 443.2 Hz
)";

// "  %-9s %-30s match %2.0f%%  [%s]": the third alternative has relation 12 (an empty, padded
// column) and support 7 ("possible").
const std::string kAlternatives = R"(
OTHER AUTO-TUNE SETTINGS
Song key: A Minor  (Moderate confidence)
  C Major   Relative major                 match 22%  [strong alternative]
  E Minor   Dominant key (a fifth up)      match  8%  [plausible]
  F Major                                  match  1%  [possible]

VOCAL-COMPATIBLE ALTERNATIVES  (from the vocal's own notes; separate from the song key)
  A Minor   Primary                        vocal fit  94%
  D Minor   Subdominant key (a fifth down) vocal fit  88%
)";

// Pitch classes run from C upward, matching the order of the sample's chroma and bass arrays, and
// each value has two decimals. The bass value 0.0f for F# shows as 0.00. The leading newline is
// the blank line before the section.
const std::string kChroma = R"(
CHROMA (tuned, max=1)
C    1.00  bass  0.90
C#   0.12  bass  0.02
D    0.55  bass  0.31
Eb   0.08  bass  0.01
E    0.61  bass  0.44
F    0.47  bass  0.38
F#   0.05  bass  0.00
G    0.52  bass  0.27
G#   0.09  bass  0.03
A    0.97  bass  1.00
Bb   0.06  bass  0.02
B    0.33  bass  0.11
)";

// Start times only; the ends are not printed.
const std::string kChords = R"(
CHORDS
00:00  Am
00:02  F
00:04  G7
01:05  Cmaj7
10:11  Em7
20:30  Bdim
)";

// 1234.56 s prints as 1234.6 under "%.1f", so the closing line rounds rather than truncates, which
// would give 1234.5.
const std::string kClosing = R"(
analysed 1234.6 s of audio (1201.2 s active), mode: Vocal
)";

// Sections join in a fixed order: head, alternatives, chroma, chords, closing. Each optional
// string begins with its own newline, so leaving one out leaves no doubled blank line.
std::string expectedFullReport (const ReportOptions& o)
{
    return kHead + (o.showAlternatives ? kAlternatives : "") + (o.showChroma ? kChroma : "") +
           (o.showChords ? kChords : "") + kClosing;
}

/** Every combination of the three optional sections, each on and off. */
class FullReport : public ::testing::TestWithParam<int>
{
};

// Bit 0 turns on chords, bit 1 chroma and bit 2 alternatives; for example, 5 shows chords and
// alternatives but no chroma.
TEST_P (FullReport, MatchesTheHandWrittenTextWithExactlyTheChosenSections)
{
    const int bits = GetParam();
    ReportOptions options;
    options.showChords = (bits & 1) != 0;
    options.showChroma = (bits & 2) != 0;
    options.showAlternatives = (bits & 4) != 0;
    EXPECT_EQ (formatReport (test::fullResult(), options), expectedFullReport (options));
}

// Range(0, 8) gives 0 to 7, all eight combinations of the three bits.
INSTANTIATE_TEST_SUITE_P (EveryOptionCombination, FullReport, ::testing::Range (0, 8));

//==============================================================================
TEST (InvalidReport, DefaultResultGivesOnlyTheKeyLine)
{
    // All three options are true, so the order of the ReportOptions fields does not matter to this
    // braced list.
    const ReportOptions everything{true, true, true};
    // A default result is invalid, so the report stops after the key line, with duration and
    // active time printed as 0.0, whatever the options ask for.
    const std::string expected = "KEY\nAmbiguous (not enough tonal audio: analysed 0.0 s, 0.0 s active)\n";
    EXPECT_EQ (formatReport (AnalysisResult{}, {}), expected);
    EXPECT_EQ (formatReport (AnalysisResult{}, everything), expected);
}

TEST (InvalidReport, AddsTheTempoButNoClosingLine)
{
    AnalysisResult r;
    // 3.26 and 0.94 print as 3.3 and 0.9; double-time 196.08 prints as 196.1 and confidence 0.41
    // as 41%.
    r.duration = 3.26;
    r.activeSeconds = 0.94;
    r.hasTempo = true;
    r.bpm = 98.04;
    r.halfTime = 49.02;
    r.doubleTime = 196.08;
    r.bpmConfidence = 0.41;
    r.tempoDrift = 3.0;                                     // never printed for an invalid result
    r.tempoSegments = {{0.0, 1.0, 97.0}, {1.0, 3.0, 99.0}}; // nor the segments
    // An invalid result with a tempo gets the TEMPO and BPM CONFIDENCE sections after the key line
    // and nothing else, not even the closing line.
    const std::string expected = "KEY\nAmbiguous (not enough tonal audio: analysed 3.3 s, 0.9 s active)\n"
                                 "\nTEMPO\n98.0 BPM   (half-time 49.0 / double-time 196.1)\n"
                                 "\nBPM CONFIDENCE\n41%\n";
    EXPECT_EQ (formatReport (r, {}), expected);
    EXPECT_EQ (formatReport (r, ReportOptions{true, true, true}), expected);
}

//==============================================================================
TEST (ReportSections, UnknownKeyShowsABestGuessAndNoAlternative)
{
    auto r = test::fullResult();
    r.keyUnknown = true; // altTonic stays set: the alternative must still be left out
    const std::string report = formatReport (r, {});
    // An unknown key prints Ambiguous, shows the confidence as Low (72%) in place of the level
    // label, and offers the key as the best guess.
    const std::string expected =
        "KEY\nAmbiguous\n"
        "\nKEY CONFIDENCE\nLow (72%)\n"
        "(estimated chance the key is exactly right; right notes incl. the relative key: 91%)\n"
        "\nBest guess\nA Minor\n"
        "\nTUNING\n";
    // Only the start of the report is compared, up to the TUNING heading.
    EXPECT_EQ (report.substr (0, expected.size()), expected);
    EXPECT_EQ (report.find ("Possible alternative"), std::string::npos);
}

// A key that is not ready says why: below the threshold it needed (80% when the network was mixed
// in, else 85%), or above it but held back until it has stayed the same.
struct NotReadyCase
{
    // The case name becomes the test name through the generator below, so it must be a valid gtest
    // name.
    const char* name;
    // This picks the threshold: 80% when true, 85% when false.
    bool keynetMixed;
    // It prints as a whole percent, so 0.84f shows as 84%.
    float noteSetConfidence;
    const char* line;
};

// Each threshold gets one value below it and one at or above it. The value 0.82 would be below
// 85%, so its line shows that the 80% rule applies once the network is mixed in.
const NotReadyCase kNotReadyCases[] = {
    {"ProfilesBelow85", false, 0.84f, "84%; below the 85% needed to show it in the plugin)\n"},
    {"NetworkBelow80", true, 0.79f, "79%; below the 80% needed to show it in the plugin)\n"},
    {"NetworkAt82IsHeldNotBelow", true, 0.82f,
     "82%; held back in the plugin until the key has stayed the same for a while)\n"},
    {"ProfilesAt90IsHeldNotBelow", false, 0.9f,
     "90%; held back in the plugin until the key has stayed the same for a while)\n"},
};

class NotReadyLine : public ::testing::TestWithParam<NotReadyCase>
{
};

TEST_P (NotReadyLine, NamesTheThresholdThatApplies)
{
    auto r = test::fullResult();
    r.keyReady = false;
    r.features.keynetMixed = GetParam().keynetMixed;
    r.noteSetConfidence = GetParam().noteSetConfidence;
    const std::string prefix = "right notes incl. the relative key: ";
    const std::string report = formatReport (r, {});
    const auto at = report.find (prefix);
    ASSERT_NE (at, std::string::npos);
    const auto start = at + prefix.size();
    // This takes the text from after the prefix to the end of that line; the +1 keeps the newline
    // that find located.
    EXPECT_EQ (report.substr (start, report.find ('\n', start) + 1 - start), GetParam().line);
}

// Each instance is named after its case, for example
// Table/NotReadyLine.NamesTheThresholdThatApplies/NetworkBelow80.
INSTANTIATE_TEST_SUITE_P (Table, NotReadyLine, ::testing::ValuesIn (kNotReadyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ReportSections, DriftLineOnlyAboveHalfABeatAndOnlyWithoutSegments)
{
    auto r = test::fullResult();
    // With one segment covering the whole song, the TEMPO CHANGES section is left out and the
    // drift line may appear in its place.
    r.tempoSegments = {{0.0, 1234.56, 122.0}};
    const std::string confidence = "\nBPM CONFIDENCE\n83%\n";

    // A drift of 0.5 prints no drift line and 0.6 prints +/-0.6 BPM, so the line needs a drift
    // strictly above 0.5.
    r.tempoDrift = 0.5;
    EXPECT_NE (formatReport (r, {}).find (confidence + "\nKEY TIMELINE"), std::string::npos);
    r.tempoDrift = 0.6;
    EXPECT_NE (formatReport (r, {}).find (confidence + "(tempo drift: +/-0.6 BPM)\n\nKEY TIMELINE"), std::string::npos);
    // With no segments at all, the drift line still follows the confidence.
    r.tempoSegments.clear();
    EXPECT_NE (formatReport (r, {}).find (confidence + "(tempo drift: +/-0.6 BPM)\n"), std::string::npos);

    // Without a tempo, no heading containing TEMPO remains, the changes heading included.
    r.hasTempo = false;
    EXPECT_EQ (formatReport (r, {}).find ("TEMPO"), std::string::npos);
}

TEST (ReportSections, SmallerVariations)
{
    // change alters a fresh copy of the full sample; expected is a fragment that must appear
    // somewhere in its report.
    struct Row
    {
        const char* name;
        void (*change) (AnalysisResult&);
        const char* expected;
    };
    // Transposes print with no plus sign, unlike cents such as +112.5. A mode code outside the
    // enum prints a question mark. altTonic -1 removes the Possible alternative block, so the
    // confidence note runs straight into TUNING. With autoTune invalid, the heading stays and its
    // body is empty.
    const Row rows[] = {
        {"negative transpose", [] (AnalysisResult& r) { r.transposeSemitones = -2; },
         "\nRECOMMENDED TRANSPOSE\n-2 semitones\n"},
        {"positive transpose", [] (AnalysisResult& r) { r.transposeSemitones = 3; },
         "\nRECOMMENDED TRANSPOSE\n3 semitones\n"},
        {"offset modulo a semitone", [] (AnalysisResult& r) { r.pitchOffsetFromExpectedKey = false; },
         "\nGLOBAL PITCH OFFSET\n+112.5 cents   (modulo one semitone; supply --expect-key to resolve whole "
         "semitones)\n"},
        {"no key change",
         [] (AnalysisResult& r)
         {
             r.keyChanged = false;
             r.timeline.resize (1);
         },
         "\nKEY TIMELINE\n(no key change detected: A Minor throughout)\n"},
        {"profile scores", [] (AnalysisResult& r) { r.features.keynetMixed = false; },
         "\nKEY CANDIDATES   (match score = fused profile similarity x 100; NOT probabilities)\nA Minor       61%\n"},
        {"high confidence", [] (AnalysisResult& r) { r.level = 2; }, "72%  (High confidence)\n"},
        {"no Auto-Tune settings", [] (AnalysisResult& r) { r.autoTune.valid = false; },
         "\nAUTO-TUNE ARTIST SETTINGS\n\n\nanalysed 1234.6 s"},
        {"mode out of range", [] (AnalysisResult& r) { r.mode = static_cast<lyr::AnalysisMode> (9); },
         "active), mode: ?\n"},
        {"no alternative offered", [] (AnalysisResult& r) { r.altTonic = -1; }, "91%)\n\nTUNING\n"},
    };
    for (const auto& row : rows)
    {
        // Any failure is labelled with the row's name.
        SCOPED_TRACE (row.name);
        auto r = test::fullResult();
        row.change (r);
        // The whole report is formatted a second time only to build the message of a failing
        // check.
        EXPECT_NE (formatReport (r, {}).find (row.expected), std::string::npos) << formatReport (r, {});
    }
}

//==============================================================================
TEST (AlternativesText, WithoutAlternativesOrVocalSaysSo)
{
    auto r = test::fullResult();
    // With no alternatives, the list is replaced by one sentence. With hasVocal false, the vocal
    // section is dropped even though vocalAlternatives still holds two entries.
    r.alternatives.clear();
    r.hasVocal = false; // the vocal list is then left out, whatever it holds
    EXPECT_EQ (lyr::alternativesText (r), "OTHER AUTO-TUNE SETTINGS\nSong key: A Minor  (Moderate confidence)\n"
                                          "No other interpretation has meaningful support.\n");

    // hasVocal with an empty list keeps the vocal heading and states that no scale fits.
    r.hasVocal = true;
    r.vocalAlternatives.clear();
    EXPECT_EQ (lyr::alternativesText (r),
               "OTHER AUTO-TUNE SETTINGS\nSong key: A Minor  (Moderate confidence)\n"
               "No other interpretation has meaningful support.\n"
               "\nVOCAL-COMPATIBLE ALTERNATIVES  (from the vocal's own notes; separate from the song key)\n"
               "  no scale fits the vocal line well\n");
}

TEST (AlternativesText, RelationColumnHasEveryRelationsText)
{
    // Codes -1 to 9 map in order onto these texts; both ends, and code 12 in the sample, give an
    // empty column.
    const char* const texts[] = {"",
                                 "Primary",
                                 "Relative minor",
                                 "Relative major",
                                 "Parallel minor",
                                 "Parallel major",
                                 "Dominant key (a fifth up)",
                                 "Subdominant key (a fifth down)",
                                 "Closely related key",
                                 "Other key",
                                 ""}; // codes -1 to 9
    auto r = test::fullResult();
    r.hasVocal = false;
    r.alternatives.clear();
    // Each alternative is C Major (tonic 0, not minor) with score 0.5f, which prints as match 50%.
    for (int code = -1; code <= 9; ++code)
        r.alternatives.push_back ({0, false, static_cast<lyr::KeyRelation> (code), 0.5f, lyr::Support::Plausible});

    std::string expected = "OTHER AUTO-TUNE SETTINGS\nSong key: A Minor  (Moderate confidence)\n";
    for (const char* text : texts)
        expected +=
            "  C Major   " + (text + std::string (30 - std::string (text).size(), ' ')) + " match 50%  [plausible]\n";
    EXPECT_EQ (lyr::alternativesText (r), expected);
}

TEST (AlternativesText, NoKeyGivesNone)
{
    auto r = test::fullResult();
    // Without a tonic, the section is just (none), whatever alternatives the result holds.
    r.tonic = -1;
    EXPECT_EQ (lyr::alternativesText (r), "OTHER AUTO-TUNE SETTINGS\n(none)\n");
    EXPECT_EQ (lyr::alternativesText (AnalysisResult{}), "OTHER AUTO-TUNE SETTINGS\n(none)\n");
}

TEST (ReportHelpers, LabelsAndSupportTexts)
{
    struct Label
    {
        bool keyUnknown;
        int level;
        const char* text;
    };
    // keyUnknown overrides level 2, and only levels 1 and 2 have their own label; 0, 3 and -1 all
    // fall back to Low confidence.
    for (const auto& c :
         {Label{true, 2, "Low confidence"}, Label{false, 0, "Low confidence"}, Label{false, 1, "Moderate confidence"},
          Label{false, 2, "High confidence"}, Label{false, 3, "Low confidence"}, Label{false, -1, "Low confidence"}})
    {
        AnalysisResult r;
        r.keyUnknown = c.keyUnknown;
        r.level = c.level;
        EXPECT_EQ (lyr::confidenceLabel (r), c.text) << c.keyUnknown << " " << c.level;
    }
    EXPECT_EQ (lyr::supportText (lyr::Support::Strong), "strong alternative");
    EXPECT_EQ (lyr::supportText (lyr::Support::Plausible), "plausible");
    EXPECT_EQ (lyr::supportText (lyr::Support::Possible), "possible");
    // An out-of-range support code falls back to possible, as code 7 does in the sample.
    EXPECT_EQ (lyr::supportText (static_cast<lyr::Support> (-1)), "possible");
    // A default result shows the default 440 Hz with one decimal, and its Auto-Tune text is empty.
    EXPECT_EQ (lyr::tuningLine (AnalysisResult{}), "A = 440.0 Hz");
    EXPECT_EQ (lyr::autoTuneSettingsText (AnalysisResult{}), "");
}

//==============================================================================
// Numbers far longer than any usual value are printed with every digit, never cut short.
TEST (ReportNumbers, HugeValuesArePrintedInFull)
{
    auto r = test::fullResult();
    r.bpm = 1e300;
    // 1e12 s prints all thirteen digits plus .0 in the closing line.
    r.duration = 1e12;
    const std::string report = formatReport (r, {});
    EXPECT_NE (report.find ("analysed 1000000000000.0 s of audio"), std::string::npos);

    // 7 is the length of "\nTEMPO\n", so the substring starts at the BPM value.
    const auto tempo = report.find ("\nTEMPO\n") + 7;
    const std::string bpm = report.substr (tempo, report.find (" BPM", tempo) - tempo);
    EXPECT_EQ (bpm.size(), 301u + 2u); // 1e300 has 301 digits, then ".0"
    // Reading the 303 characters back yields 1e300 exactly, so no digit was dropped or cut short.
    EXPECT_EQ (std::strtod (bpm.c_str(), nullptr), 1e300);

    AnalysisResult invalid;
    // With -1e300 as the duration, the expected length is the fixed text plus one minus sign, 301
    // digits and .0.
    invalid.duration = -1e300;
    EXPECT_EQ (formatReport (invalid, {}).size(),
               std::string ("KEY\nAmbiguous (not enough tonal audio: analysed ").size() + 1 + 301 + 2 +
                   std::string (" s, 0.0 s active)\n").size());
}

TEST (ReportNumbers, NonFiniteValuesDoNotBreakTheReport)
{
    const std::string report = formatReport (test::nonFiniteResult(), ReportOptions{true, true, true});
    // Non-finite values print as the stream writes them: inf, -inf and nan.
    EXPECT_NE (report.find ("\nTEMPO\ninf BPM   (half-time -inf / double-time nan)\n"), std::string::npos);
    // Segment times that are NaN or infinite show as 00:00.
    EXPECT_NE (report.find ("\nTEMPO CHANGES / DRIFT\n00:00-00:00    inf BPM\n"), std::string::npos);
    // Formatting still reaches the closing line.
    EXPECT_NE (report.find ("mode: Vocal\n"), std::string::npos);
}

using ReportUnderGermanLocale = test::UnderGermanLocale;

TEST_F (ReportUnderGermanLocale, KeepsDecimalPointsAndNoGrouping)
{
    const ReportOptions everything{true, true, true};
    // Under test::UnderGermanLocale, the full report with every section on must equal the same
    // hand-written text, so values such as 1234.6, 443.2 and 243.9 keep their points and no
    // grouping mark appears.
    EXPECT_EQ (formatReport (test::fullResult(), everything), expectedFullReport (everything));
}
} // namespace
