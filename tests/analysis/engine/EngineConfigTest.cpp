/*
 * Checks the default EngineConfig values and applyConfigOverride, which takes one key=value text,
 * returns whether it was accepted and, on refusal, must leave the configuration unchanged. Two
 * tables drive most of it. Accepted texts are paired with a predicate on the changed member, and
 * refused texts are checked by a field-by-field comparison against a copy taken before the call.
 * Further tests pin down several rules: blend weights are checked only when the profile reads
 * them, floats are rounded while doubles are kept, text after an embedded NUL is ignored, and the
 * C numeric locale has no effect.
 */
#include "analysis/engine/EngineConfig.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Compares exactly the members listed below, so the refusal test can only notice a change to one
// of these; a member missing from this list goes unchecked there.
bool same (const lyr::EngineConfig& a, const lyr::EngineConfig& b)
{
    // Every member is a scalar without padding-sensitive comparisons, so compare field by field.
    const auto& ca = a.chroma;
    const auto& cb = b.chroma;
    const auto& wa = a.weights;
    const auto& wb = b.weights;
    const auto& ka = a.keyChange;
    const auto& kb = b.keyChange;
    return a.mode == b.mode && a.expectedKey.set == b.expectedKey.set && a.expectedKey.tonic == b.expectedKey.tonic &&
           a.expectedKey.minor == b.expectedKey.minor && a.chords == b.chords && a.keychanges == b.keychanges &&
           a.tempo == b.tempo && a.tuning == b.tuning && a.diag == b.diag && a.keynet == b.keynet &&
           a.keynetShift == b.keynetShift && a.keynetMix == b.keynetMix && ca.hop == cb.hop &&
           ca.hpssTime == cb.hpssTime && ca.hpssFreq == cb.hpssFreq && ca.hpssFloor == cb.hpssFloor &&
           ca.salience == cb.salience && ca.hpss == cb.hpss && wa.profile == wb.profile && wa.wChroma == wb.wChroma &&
           wa.wBass == wb.wBass && wa.wChord == wb.wChord && wa.chordEdge == wb.chordEdge && wa.wEnd == wb.wEnd &&
           wa.relAdj == wb.relAdj && wa.tiebreak == wb.tiebreak && ka.windowSec == kb.windowSec &&
           ka.stepSec == kb.stepSec && ka.scoreScale == kb.scoreScale && ka.penalty == kb.penalty &&
           ka.relativePenalty == kb.relativePenalty && ka.globalBonus == kb.globalBonus &&
           ka.minSegSec == kb.minSegSec && ka.keepMargin == kb.keepMargin && ka.profile == kb.profile;
}

// Pins the defaults the other tests start from. The blend-weight test relies on profile 5, and the
// refusal table relies on the default wChroma 0.62 and wBass 0.14.
TEST (EngineConfig, DefaultsAreTheEnginesValues)
{
    const lyr::EngineConfig c;
    EXPECT_EQ (c.mode, lyr::AnalysisMode::Automatic);
    EXPECT_FALSE (c.expectedKey.set);
    EXPECT_TRUE (c.chords && c.keychanges && c.tempo && c.tuning);
    EXPECT_FALSE (c.diag || c.keynetShift || c.weights.tiebreak);
    EXPECT_EQ (c.keynet, 2);
    // Exact float equality holds because both sides come from the same float literal.
    EXPECT_EQ (c.keynetMix, 0.7f);
    EXPECT_EQ (c.chroma.hop, 1024);
    EXPECT_EQ (c.chroma.hpssTime, 13);
    EXPECT_EQ (c.chroma.hpssFreq, 37);
    EXPECT_EQ (c.chroma.hpssFloor, 0.15f);
    EXPECT_EQ (c.chroma.salience, 0.0f);
    EXPECT_TRUE (c.chroma.hpss);
    EXPECT_EQ (c.weights.profile, 5);
    EXPECT_EQ (c.weights.wChroma, 0.62f);
    EXPECT_EQ (c.weights.wBass, 0.14f);
    EXPECT_EQ (c.weights.wChord, 0.24f);
    EXPECT_EQ (c.weights.relAdj, 0.05f);
    EXPECT_EQ (c.keyChange.windowSec, 14.0);
    EXPECT_EQ (c.keyChange.penalty, 14.0);
    EXPECT_EQ (c.keyChange.minSegSec, 10.0);
    EXPECT_EQ (c.keyChange.profile, 5);
}

using C = const lyr::EngineConfig&;

struct OverrideCase
{
    const char* text;
    std::function<bool (const lyr::EngineConfig&)> holds; // checked on the changed configuration
};

// The rows show how values are read. Text after the number is ignored (512ms, 1=2), and leading
// spaces and a 0x prefix are accepted. Ints are truncated toward zero (1.99 to 1, -1.9 to -1), hop
// goes up to 16384, and profile is clamped into 0..5 rather than refused. For booleans any
// non-zero number, NaN and infinity included, means true, while 0, 0.0 and off mean false. INT_MIN
// is written -2147483647 - 1 because 2147483648 does not fit an int literal.
const OverrideCase kConfigOverrideCases[] = {
    OverrideCase{"hop=512", [] (C c) { return c.chroma.hop == 512; }},
    OverrideCase{"hop=512ms", [] (C c) { return c.chroma.hop == 512; }},
    OverrideCase{"hop=1=2", [] (C c) { return c.chroma.hop == 1; }},
    OverrideCase{"hop=  0x400", [] (C c) { return c.chroma.hop == 1024; }},
    OverrideCase{"hop=16384", [] (C c) { return c.chroma.hop == 16384; }},
    OverrideCase{"hop=1.99", [] (C c) { return c.chroma.hop == 1; }},
    OverrideCase{"profile=7", [] (C c) { return c.weights.profile == 5; }},
    OverrideCase{"profile=-2", [] (C c) { return c.weights.profile == 0; }},
    OverrideCase{"profile=2.9", [] (C c) { return c.weights.profile == 2; }},
    OverrideCase{"profile=1e300", [] (C c) { return c.weights.profile == 5; }},
    OverrideCase{"profile=-1e300", [] (C c) { return c.weights.profile == 0; }},
    OverrideCase{"keynet=1.9", [] (C c) { return c.keynet == 1; }},
    OverrideCase{"keynet=-1.9", [] (C c) { return c.keynet == -1; }},
    OverrideCase{"keynet=2147483647", [] (C c) { return c.keynet == 2147483647; }},
    OverrideCase{"keynet=-2147483648.5", [] (C c) { return c.keynet == -2147483647 - 1; }},
    OverrideCase{"diag=nan", [] (C c) { return c.diag; }},
    OverrideCase{"diag=inf", [] (C c) { return c.diag; }},
    OverrideCase{"tuning=0.0", [] (C c) { return !c.tuning; }},
    OverrideCase{"tuning=off", [] (C c) { return !c.tuning; }},
    OverrideCase{"hpss=0", [] (C c) { return !c.chroma.hpss; }},
    OverrideCase{"chords=0", [] (C c) { return !c.chords; }},
    OverrideCase{"keychanges=0", [] (C c) { return !c.keychanges; }},
    OverrideCase{"keynetShift=1", [] (C c) { return c.keynetShift; }},
    OverrideCase{"tiebreak=-3", [] (C c) { return c.weights.tiebreak; }},
    OverrideCase{"wChroma=0.3", [] (C c) { return c.weights.wChroma == 0.3f; }},
    OverrideCase{"wBass=0", [] (C c) { return c.weights.wBass == 0.0f; }},
    OverrideCase{"wChord=-0.5", [] (C c) { return c.weights.wChord == -0.5f; }},
    OverrideCase{"wEnd=0.2", [] (C c) { return c.weights.wEnd == 0.2f; }},
    OverrideCase{"chordEdge=0.5", [] (C c) { return c.weights.chordEdge == 0.5f; }},
    OverrideCase{"relAdj=0", [] (C c) { return c.weights.relAdj == 0.0f; }},
    OverrideCase{"keynetMix=1", [] (C c) { return c.keynetMix == 1.0f; }},
    OverrideCase{"salience=0.25", [] (C c) { return c.chroma.salience == 0.25f; }},
    OverrideCase{"hpssFloor=1", [] (C c) { return c.chroma.hpssFloor == 1.0f; }},
    OverrideCase{"hpssFloor=0", [] (C c) { return c.chroma.hpssFloor == 0.0f; }},
    OverrideCase{"hpssTime=0", [] (C c) { return c.chroma.hpssTime == 0; }},
    OverrideCase{"hpssFreq=5", [] (C c) { return c.chroma.hpssFreq == 5; }},
    OverrideCase{"kcWindow=20", [] (C c) { return c.keyChange.windowSec == 20.0; }},
    OverrideCase{"kcWindow=0.001", [] (C c) { return c.keyChange.windowSec == 0.001; }},
    OverrideCase{"kcPenalty=-2.5", [] (C c) { return c.keyChange.penalty == -2.5; }},
    OverrideCase{"kcMinSeg=0", [] (C c) { return c.keyChange.minSegSec == 0.0; }},
    OverrideCase{"kcMinSeg=-1", [] (C c) { return c.keyChange.minSegSec == -1.0; }}};

// Each row starts from a fresh default configuration, so rows cannot affect one another;
// SCOPED_TRACE names the text of a failing row.
TEST (ConfigOverride, AcceptedTextSetsTheMember)
{
    for (const auto& row : kConfigOverrideCases)
    {
        SCOPED_TRACE (row.text);
        lyr::EngineConfig c;
        EXPECT_TRUE (lyr::applyConfigOverride (c, row.text));
        EXPECT_TRUE (row.holds (c));
    }
}

// Keys match exactly and case-sensitively, with nothing around them, and only by their short names
// (kcWindow, not windowSec); mode, tempo and expectedKey cannot be set this way. An int must be in
// range after truncation: hop 1..16384 (so 0.5 fails while 1.99 passes), keynet within int,
// hpssTime and hpssFreq zero or more. Profile is clamped, yet NaN and infinity are refused for it.
// kcWindow must be positive and finite, and 1e9 is refused too, while kcMinSeg may be negative.
const char* const kConfigOverrideRefusedCases[] = {
    // not recognised
    "hop", "=512", "", "=", "hop =2", "Hop=2", " hop=2", "windowSec=20", "stepSec=1", "mode=2", "tempo=0",
    "expectedKey=1", "unknown=1",
    // would break the engine: ints
    "hop=0", "hop=0.5", "hop=-1", "hop=16385", "hop=nan", "hop=inf", "hop=1e300", "keynet=nan", "keynet=-inf",
    "keynet=2147483648", "keynet=-2147483649", "hpssTime=-1", "hpssFreq=-2", "hpssTime=nan", "profile=nan",
    "profile=inf",
    // floats: not finite or beyond float range
    "wChroma=nan", "wBass=inf", "wChord=-inf", "wEnd=nan", "chordEdge=nan", "relAdj=inf", "keynetMix=nan",
    "salience=inf", "hpssFloor=nan", "wChroma=1e39", "relAdj=-1e300",
    // the separation's mask floor: a gain from 0 to 1
    "hpssFloor=-0.01", "hpssFloor=1.5", "hpssFloor=-inf",
    // doubles
    "kcWindow=0", "kcWindow=-14", "kcWindow=nan", "kcWindow=inf", "kcWindow=1e9", "kcPenalty=nan", "kcPenalty=inf",
    "kcMinSeg=nan", "kcMinSeg=-inf",
    // blend weights summing to zero: without chord evidence, and with it
    "wChroma=-0.14", "wBass=-0.62", "wEnd=-0.76"};

TEST (ConfigOverrideRefused, LeavesEveryMemberAsItWas)
{
    for (const char* text : kConfigOverrideRefusedCases)
    {
        SCOPED_TRACE (text);
        lyr::EngineConfig c;
        c.weights.profile = 1; // a profile that reads the blend weights
        // Taken after the profile change so that the comparison also proves a refusal keeps
        // profile 1.
        const lyr::EngineConfig before = c;
        EXPECT_FALSE (lyr::applyConfigOverride (c, text));
        EXPECT_TRUE (same (c, before));
    }
}

TEST (EngineConfig, WeightsThatWouldDivideByZeroAreRefusedOnlyWhereTheyAreRead)
{
    lyr::EngineConfig c; // learned profile: the blend weights play no part
    ASSERT_EQ (c.weights.profile, 5);
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wChroma=0"));
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wBass=0"));
    EXPECT_EQ (c.weights.wBass, 0.0f);

    // Switching to a profile that divides by wChroma + wBass (+ wChord) + wEnd is refused now...
    EXPECT_FALSE (lyr::applyConfigOverride (c, "profile=1"));
    // A refused switch leaves the profile at 5.
    EXPECT_EQ (c.weights.profile, 5);
    // ...and accepted once the sum without chords is non-zero again.
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wEnd=1"));
    EXPECT_TRUE (lyr::applyConfigOverride (c, "profile=1"));
    EXPECT_EQ (c.weights.profile, 1);

    // A non-positive wChord computes no chord evidence, so only the sum without it counts.
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wChord=-1"));
    // The sum is now 0 + 0 + 0, with wChord left out because it is -1, so the text is refused.
    EXPECT_FALSE (lyr::applyConfigOverride (c, "wEnd=0"));
    // With chord evidence the sum grows by wChord; a sum of exactly zero there is refused too.
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wEnd=-1"));
    // wEnd=-1 made the sum -1, which is accepted because it is non-zero. wChord=1 turns chord
    // evidence on and gives -1 + 1 = 0, refused, while wChord=2 gives 1.
    EXPECT_FALSE (lyr::applyConfigOverride (c, "wChord=1"));
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wChord=2"));
    EXPECT_EQ (c.weights.wChord, 2.0f);
}

// 0.1 has no exact binary form: the float member must equal the float nearest 0.1 and the double
// member the double literal 0.1, which matches reading a double and converting it to float.
TEST (EngineConfig, FloatsAreRoundedToSinglePrecisionAndDoublesKeptExactly)
{
    lyr::EngineConfig c;
    EXPECT_TRUE (lyr::applyConfigOverride (c, "wChroma=0.1"));
    EXPECT_EQ (c.weights.wChroma, static_cast<float> (0.1));
    EXPECT_TRUE (lyr::applyConfigOverride (c, "kcWindow=0.1"));
    EXPECT_EQ (c.keyChange.windowSec, 0.1);
    EXPECT_TRUE (lyr::applyConfigOverride (c, "relAdj=3.4028234663852886e38")); // FLT_MAX itself fits
    EXPECT_EQ (c.weights.relAdj, 3.4028234663852886e38f);
}

// The new value is judged on its own key: an out-of-range hpssFreq stored directly does not make
// an hpssTime override fail, and hpssFreq itself can be set back into range.
TEST (EngineConfig, AlreadyBrokenMembersDoNotBlockUnrelatedKeys)
{
    lyr::EngineConfig c;
    c.chroma.hpssFreq = -5; // set directly by a caller, not through the parser
    EXPECT_TRUE (lyr::applyConfigOverride (c, "hpssTime=9"));
    EXPECT_EQ (c.chroma.hpssTime, 9);
    EXPECT_TRUE (lyr::applyConfigOverride (c, "hpssFreq=5"));
    EXPECT_EQ (c.chroma.hpssFreq, 5);
}

TEST (EngineConfig, TextAfterAnEmbeddedNulIsNotPartOfTheKey)
{
    lyr::EngineConfig c;
    // The seven characters are h, o, p, NUL, x, = and 2. Only the text before the NUL counts, so
    // the key is hop with no value, and it is refused.
    EXPECT_FALSE (lyr::applyConfigOverride (c, std::string ("hop\0x=2", 7)));
    EXPECT_EQ (c.chroma.hop, 1024);
    // The literal is split so that \0 and 5 stay two characters, because written together \05
    // would be a single octal escape. The value stops at the NUL, so hop becomes 2.
    EXPECT_TRUE (lyr::applyConfigOverride (c, std::string ("hop=2\0"
                                                           "5",
                                                           7)));
    EXPECT_EQ (c.chroma.hop, 2);
}
} // namespace

TEST (EngineConfig, OverrideNumbersIgnoreTheHostLocale)
{
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    // A locale whose decimal separator is a comma, under which a locale-dependent strtod would
    // stop at the '.' in 0.3.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    lyr::EngineConfig c;
    const bool ok = lyr::applyConfigOverride (c, "wChroma=0.3");
    const bool hex = lyr::applyConfigOverride (c, "hop=0x200");
    // Restored before any check, so the host locale is back whatever the checks find.
    std::setlocale (LC_NUMERIC, previous.c_str());
    EXPECT_TRUE (ok);
    EXPECT_EQ (c.weights.wChroma, 0.3f);
    EXPECT_TRUE (hex);
    EXPECT_EQ (c.chroma.hop, 512);
}
