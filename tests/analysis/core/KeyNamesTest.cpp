/*
 * Checks the key-name helpers: pitch-class names wrap modulo 12, keyName and parseKeyName
 * round-trip all 24 keys, and parseKeyName takes many spellings, refuses the rest and leaves
 * unreached outputs untouched. formatTime rounds and clamps to minutes and seconds,
 * computeTransposeRecommendation splits a cents offset into semitones and a residue that cancel
 * it, and the settings text prints key, scale, transpose and detune in Hz.
 */
#include "analysis/core/KeyNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected spelling of each pitch class, sharps except for Eb and Bb.
const char* const kNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

TEST (KeyNames, PitchClassNamesWrapModuloTwelve)
{
    for (int pc = -24; pc < 36; ++pc)
    {
        SCOPED_TRACE (pc);
        // ((pc % 12) + 12) % 12 keeps the remainder non-negative: -13 gives -1, then 11, then 11,
        // "B".
        EXPECT_STREQ (lyr::pitchClassName (pc), kNames[((pc % 12) + 12) % 12]);
    }
    EXPECT_STREQ (lyr::pitchClassName (-1), "B");
    EXPECT_STREQ (lyr::pitchClassName (23), "B");
    EXPECT_STREQ (lyr::pitchClassName (std::numeric_limits<int>::min()), kNames[4]); // -2^31 = 4 mod 12
    EXPECT_STREQ (lyr::pitchClassName (std::numeric_limits<int>::max()), kNames[7]); // 2^31-1 = 7 mod 12
}

TEST (KeyNames, AllTwentyFourKeyNamesParseBackToTheirKey)
{
    for (int key = 0; key < 24; ++key)
    {
        const int pc = key % 12;
        const bool minor = key >= 12;
        const std::string name = lyr::keyName (pc, minor);
        SCOPED_TRACE (name);
        EXPECT_EQ (name, std::string (kNames[pc]) + (minor ? " Minor" : " Major"));
        // tonic and isMinor start away from the expected values, so a parse that writes nothing
        // cannot pass.
        int tonic = -1;
        bool isMinor = !minor;
        ASSERT_TRUE (lyr::parseKeyName (name, tonic, isMinor));
        EXPECT_EQ (tonic, pc);
        EXPECT_EQ (isMinor, minor);
    }
    EXPECT_EQ (lyr::keyName (12, true), "C Minor");
    EXPECT_EQ (lyr::keyName (9, true), "A Minor");
    EXPECT_EQ (lyr::keyName (10, false), "Bb Major");
}

struct ParseCase
{
    const char* text;
    bool ok;
    int tonic;  // expected tonic afterwards (the sentinel when nothing is written)
    bool minor; // expected minor afterwards (the sentinel's value when not written)
};

// 99 lies outside 0..11, so an expected tonic of kUnwritten proves the tonic was left alone.
constexpr int kUnwritten = 99;

// Rows are text, success, then the tonic and minor expected afterwards. Sharps and flats wrap, so
// "E#" is 5, "B#" 0 and "Cb" 11. In the bad-suffix rows the letter and any accidental are read
// first: "Abx" has no flat since 'b' is followed by 'x', so tonic 9 is written before "bx" is
// refused; "Ebi" writes Eb, 3, and then refuses a lone "i".
const ParseCase kParseKeyNameCases[] = {
    // sharps: '#' and 's'
    ParseCase{"F# minor", true, 6, true}, ParseCase{"Fs Maj", true, 6, false}, ParseCase{"C#", true, 1, false},
    ParseCase{"as", true, 10, false}, ParseCase{"E#", true, 5, false}, ParseCase{"B#", true, 0, false},
    ParseCase{"G#m", true, 8, true},
    // flats: 'b' at the end or before 'm', 'i', 'a'
    ParseCase{"Bb", true, 10, false}, ParseCase{"bbm", true, 10, true}, ParseCase{"Ebmaj", true, 3, false},
    ParseCase{"Ab minor", true, 8, true}, ParseCase{"Cb", true, 11, false}, ParseCase{"Fb", true, 4, false},
    ParseCase{"DbMajor", true, 1, false}, ParseCase{"gbmin", true, 6, true},
    // 'b' as a letter, not a flat
    ParseCase{"bm", true, 11, true}, ParseCase{"B", true, 11, false}, ParseCase{"b minor", true, 11, true},
    // suffixes, case and white space
    ParseCase{"a", true, 9, false}, ParseCase{"Am", true, 9, true}, ParseCase{"A MIN", true, 9, true},
    ParseCase{"  a  MINOR ", true, 9, true}, ParseCase{"F # Min or", true, 6, true},
    ParseCase{"\tD\nmaj\r\v\f", true, 2, false}, ParseCase{"c major", true, 0, false},
    // rubbish: nothing written
    ParseCase{"", false, kUnwritten, true}, ParseCase{"   ", false, kUnwritten, true},
    ParseCase{"H", false, kUnwritten, true}, ParseCase{"#", false, kUnwritten, true},
    ParseCase{"1A", false, kUnwritten, true}, ParseCase{"\xC3\x89", false, kUnwritten, true},
    // a bad suffix: the tonic is already written, minor is not
    ParseCase{"Abx", false, 9, true}, ParseCase{"A dorian", false, 9, true}, ParseCase{"Cmajor7", false, 0, true},
    ParseCase{"C##", false, 1, true}, ParseCase{"Cbb", false, 0, true}, ParseCase{"Ebi", false, 3, true},
    ParseCase{"Gmi", false, 7, true}};

TEST (ParseKeyName, ReadsSpellingsAndRefusesRubbish)
{
    for (const auto& c : kParseKeyNameCases)
    {
        SCOPED_TRACE (c.text);
        int tonic = kUnwritten;
        bool minor = true; // sentinel: a refused suffix must leave it as it was
        EXPECT_EQ (lyr::parseKeyName (c.text, tonic, minor), c.ok);
        EXPECT_EQ (tonic, c.tonic);
        EXPECT_EQ (minor, c.minor);
    }
}

TEST (KeyNames, ParseStopsAtNothingButItsOwnRules)
{
    // An embedded NUL is an ordinary character, not the end of the text.
    int tonic = kUnwritten;
    bool minor = false;
    // The three-byte string keeps the NUL, which is read as a bad suffix after tonic 9 is written;
    // "A" alone would parse as A major.
    EXPECT_FALSE (lyr::parseKeyName (std::string ("A\0m", 3), tonic, minor));
    EXPECT_EQ (tonic, 9);
}

struct TimeCase
{
    double seconds;
    const char* text;
};

// Seconds round to the nearest whole: 0.49 gives 00:00 and 0.5 gives 00:01. Minutes are not capped
// at 59, so 6000 s is 100:00. Negative and NaN input give 00:00, while +inf and 1e300 clamp to
// 2147483647 s, which is 35791394 × 60 + 7.
const TimeCase kFormatTimeCases[] = {
    TimeCase{0.0, "00:00"}, TimeCase{-3.0, "00:00"}, TimeCase{0.49, "00:00"}, TimeCase{0.5, "00:01"},
    TimeCase{59.4, "00:59"}, TimeCase{59.5, "01:00"}, TimeCase{61.0, "01:01"}, TimeCase{3599.4, "59:59"},
    TimeCase{3600.0, "60:00"}, TimeCase{6000.0, "100:00"},
    // not finite or beyond the int range: clamped, never undefined
    TimeCase{kNaN, "00:00"}, TimeCase{-kNaN, "00:00"}, TimeCase{-kInf, "00:00"}, TimeCase{kInf, "35791394:07"},
    TimeCase{1e300, "35791394:07"}, TimeCase{2147483647.0, "35791394:07"}};

TEST (FormatTime, GivesMinutesAndSeconds)
{
    for (const auto& c : kFormatTimeCases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (lyr::formatTime (c.seconds), c.text);
    }
}

struct TransposeCase
{
    double cents;
    int semitones;
    double fineCents;
};

// Semitones × 100 + fineCents cancels the offset, with the residue within ±50: 70 gives -1 and
// +30, and -649 gives 6 and +49. Halves go to the farther semitone: 50 gives -1 and +50, 150 gives
// -2 and +50. Non-finite offsets give 0 and 0.
const TransposeCase kTransposeRecommendationCases[] = {
    TransposeCase{30.0, 0, -30.0}, TransposeCase{70.0, -1, 30.0}, TransposeCase{50.0, -1, 50.0},
    TransposeCase{-50.0, 1, -50.0}, TransposeCase{150.0, -2, 50.0}, TransposeCase{112.0, -1, -12.0},
    TransposeCase{-649.0, 6, 49.0}, TransposeCase{100.0, -1, 0.0}, TransposeCase{0.0, 0, 0.0},
    // not finite or beyond the int range
    TransposeCase{kNaN, 0, 0.0}, TransposeCase{kInf, 0, 0.0}, TransposeCase{-kInf, 0, 0.0}};

TEST (TransposeRecommendation, SplitsTheCorrectionIntoSemitonesAndCents)
{
    for (const auto& c : kTransposeRecommendationCases)
    {
        SCOPED_TRACE (c.cents);
        const auto r = lyr::computeTransposeRecommendation (c.cents);
        EXPECT_EQ (r.semitones, c.semitones);
        EXPECT_NEAR (r.fineCents, c.fineCents, 1e-9);
        // Non-finite input gives 0 and 0, so the identity is checked only for finite offsets.
        if (std::isfinite (c.cents))
        {
            EXPECT_NEAR (100.0 * r.semitones + r.fineCents, -c.cents, 1e-6);
        }
    }
}

TEST (KeyNames, ZeroResidueIsExactlyZero)
{
    // Zero and whole-semitone offsets must leave +0.0, not -0.0; the two compare equal, so signbit
    // tells them apart.
    for (const double cents : {0.0, -0.0, 100.0, -300.0, 1200.0})
    {
        SCOPED_TRACE (cents);
        const auto r = lyr::computeTransposeRecommendation (cents);
        EXPECT_EQ (r.fineCents, 0.0);
        EXPECT_FALSE (std::signbit (r.fineCents));
    }
}

TEST (KeyNames, HugeOffsetsSaturateTheSemitones)
{
    // ±1e300 saturate at ±INT_MAX, never INT_MIN, with the sign opposite to the offset as in every
    // other case.
    EXPECT_EQ (lyr::computeTransposeRecommendation (1e300).semitones, -std::numeric_limits<int>::max());
    EXPECT_EQ (lyr::computeTransposeRecommendation (-1e300).semitones, std::numeric_limits<int>::max());
}

TEST (KeyNames, SettingsTextNamesKeyScaleTransposeAndReference)
{
    lyr::AutoTuneSettings s;
    // The default settings, tonic 0, major, transpose 0 and detune 0 cents, print as 440.0 Hz.
    EXPECT_EQ (s.text(), "Key: C\nScale: Major\nTranspose: 0 semitones\nDetune: 440.0 Hz");

    s.tonic = 10;
    s.minor = true;
    s.transpose = -3;
    s.detuneCents = 12.0; // 440 * 2^(12/1200) = 443.06
    EXPECT_EQ (s.text(), "Key: Bb\nScale: Minor\nTranspose: -3 semitones\nDetune: 443.1 Hz");

    s.tonic = -1; // wraps like every pitch class
    // -1200 cents is one octave down: 440 / 2 = 220 Hz.
    s.detuneCents = -1200.0;
    EXPECT_EQ (s.text(), "Key: B\nScale: Minor\nTranspose: -3 semitones\nDetune: 220.0 Hz");

    lyr::AlternativeSetting alt;
    alt.tonic = 7;
    alt.minor = false;
    alt.detuneCents = -20.0; // 434.94
    EXPECT_EQ (alt.text(), "Key: G\nScale: Major\nTranspose: 0 semitones\nDetune: 434.9 Hz");
}

TEST (KeyNames, SettingsTextSurvivesAbsurdDetune)
{
    lyr::AutoTuneSettings s;
    s.detuneCents = 1.2e6; // 440 * 2^1000: a 302-digit number, printed in full
    const std::string text = s.text();
    EXPECT_EQ (text.substr (text.size() - 5), ".0 Hz");
    EXPECT_GT (text.size(), 300u);

    // An infinite detune still gives the whole text, with "inf" as the frequency.
    s.detuneCents = kInf;
    EXPECT_EQ (s.text(), "Key: C\nScale: Major\nTranspose: 0 semitones\nDetune: inf Hz");
}
} // namespace
