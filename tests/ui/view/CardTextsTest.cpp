/*
 * Checks the text helpers behind the result cards: detune and tempo cards, stat font size, fit box
 * title and percentages, and transpose text. Results are built directly with only the fields each
 * helper reads, through measured and withTempo. Each card is then checked for its title, value,
 * sub-line and accent. A null result, or a field that was not measured, gives a dash instead of a
 * number.
 */
#include "ui/view/CardTexts.h"

#include <gtest/gtest.h>

namespace
{
// Builds a valid result with a measured tuning; the tempo fields are left untouched.
lyr::AnalysisResult measured (double cents)
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.tuningValid = true;
    r.tuningOffsetCents = cents;
    return r;
}

lyr::AnalysisResult withTempo (double bpm)
{
    lyr::AnalysisResult r;
    r.valid = true;
    // hasTempo follows bpm > 0, so withTempo (0) gives a result without tempo, whose card reads
    // needs rhythm.
    r.hasTempo = bpm > 0.0;
    r.bpm = bpm;
    r.halfTime = bpm / 2.0;
    r.doubleTime = bpm * 2.0;
    return r;
}

TEST (DetuneCard, ReferenceFrequencyAndCents)
{
    // The expected frequencies match 440 Hz times 2 to the power cents over 1200; for example, +3
    // cents gives 440.76, shown as 440.8 Hz. The accent turns on at 3 cents in either direction
    // but not at 2.9.
    const struct
    {
        double cents;
        const char* value;
        const char* sub;
        bool accent;
    } rows[] = {
        {0.0, "440.0 Hz", "+0.0 cents", false},   {3.0, "440.8 Hz", "+3.0 cents", true},
        {-3.0, "439.2 Hz", "-3.0 cents", true},   {2.9, "440.7 Hz", "+2.9 cents", false},
        {-12.3, "436.9 Hz", "-12.3 cents", true}, {-50.0, "427.5 Hz", "-50.0 cents", true},
    };
    for (const auto& r : rows)
    {
        const auto result = measured (r.cents);
        const auto card = view::detuneCard (&result);
        EXPECT_EQ (card.title, "Detune");
        EXPECT_EQ (card.value, r.value) << r.cents;
        EXPECT_EQ (card.sub, r.sub) << r.cents;
        EXPECT_EQ (card.accentValue, r.accent) << r.cents;
    }
}

TEST (DetuneCard, ADashWhenTheTuningWasNotMeasured)
{
    // An unmeasured tuning holds 0 cents: it must not read as a confident "440.0 Hz".
    auto unmeasured = measured (0.0);
    unmeasured.tuningValid = false;
    // The null pointer and a result with tuningValid false must give the same empty card.
    for (const auto* r : {(const lyr::AnalysisResult*)nullptr, (const lyr::AnalysisResult*)&unmeasured})
    {
        const auto card = view::detuneCard (r);
        EXPECT_EQ (card.value, "\u2014");
        EXPECT_EQ (card.sub, "");
        EXPECT_FALSE (card.accentValue);
    }
}

TEST (TempoCard, ShiftedValueAndTheOtherReading)
{
    // A shift of -1 halves and +1 doubles the shown tempo, and the sub-line then names the
    // detected value. Unshifted, 95 offers double-time while 110 and 128 offer half-time. Without
    // a tempo the shift is ignored and the value is a dash.
    const struct
    {
        double bpm;
        int shift;
        const char* value;
        const char* sub;
    } rows[] = {
        {128, 0, "128 BPM", "half-time 64"},  {128, -1, "64 BPM", "detected 128"}, {128, 1, "256 BPM", "detected 128"},
        {95, 0, "95 BPM", "double-time 190"}, {110, 0, "110 BPM", "half-time 55"}, {0, 1, "\u2014", "needs rhythm"},
    };
    for (const auto& r : rows)
    {
        const auto result = withTempo (r.bpm);
        const auto card = view::tempoCard (&result, r.shift);
        EXPECT_EQ (card.title, "Tempo");
        EXPECT_EQ (card.value, r.value) << r.bpm << " shift " << r.shift;
        EXPECT_EQ (card.sub, r.sub) << r.bpm << " shift " << r.shift;
    }
    const auto none = view::tempoCard (nullptr, 1);
    EXPECT_EQ (none.value, "\u2014");
    EXPECT_EQ (none.sub, "");
}

TEST (StatCards, LongValuesGetTheSmallerFont)
{
    // The size depends on characters, not bytes. Values up to 8 characters, such as 442.3 Hz, keep
    // 24, while the 10-character 12345.6 Hz drops to 20.
    EXPECT_EQ (view::statValueSize ("442.3 Hz"), 24.0f);
    EXPECT_EQ (view::statValueSize ("\u2014"), 24.0f); // one character, three bytes
    EXPECT_EQ (view::statValueSize ("128 BPM"), 24.0f);
    EXPECT_EQ (view::statValueSize ("12345.6 Hz"), 20.0f);
    EXPECT_EQ (view::characterCount ("\u00F72"), 2);
}

TEST (FitBox, TitleAndPercentages)
{
    auto r = withTempo (120);
    // A null result gives the final title. With a result whose key is not ready, the second
    // argument picks between the two tentative titles, and a ready key restores the final one.
    EXPECT_EQ (view::fitTitle (nullptr, true), "Settings that fit");
    EXPECT_EQ (view::fitTitle (&r, true), "Leading so far");
    EXPECT_EQ (view::fitTitle (&r, false), "Could be");
    r.keyReady = true;
    EXPECT_EQ (view::fitTitle (&r, true), "Settings that fit");

    // Fractions are clamped to 0 to 1 and rounded to a whole percent: 0.675 becomes 68 and 0.004
    // becomes 0.
    EXPECT_EQ (view::percentText (0.004f), "0%");
    EXPECT_EQ (view::percentText (1.3f), "100%");
    EXPECT_EQ (view::percentText (-0.2f), "0%");
    EXPECT_EQ (view::percentText (0.675f), "68%");
}

TEST (TransposeCard, SignedSemitones)
{
    auto r = withTempo (120);
    const struct
    {
        int semitones;
        const char* text;
    } rows[] = {{2, "+2 st"}, {0, "0 st"}, {-3, "-3 st"}};
    for (const auto& row : rows)
    {
        r.transposeSemitones = row.semitones;
        EXPECT_EQ (view::transposeText (&r), row.text);
    }
    EXPECT_EQ (view::transposeText (nullptr), "\u2014");
}
} // namespace
