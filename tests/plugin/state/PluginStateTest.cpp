/*
 * Tests the plugin's saved state: writeState turns settings, a file name and an optional analysis
 * result into one JSON text, and readState turns such a text back into settings plus an optional
 * result. resultToState and resultFromState convert only the result, and displayFileName reduces a
 * path to the name that is kept. Together the tests pin down the exact text written, which fields
 * survive a round trip, and how bad input is handled. A document that cannot be parsed is refused
 * whole, and a damaged result is dropped while the settings are kept. Numbers that can be read are
 * rounded and clamped, and unreadable values fall back to defaults.
 */
#include "plugin/state/PluginState.h"
#include "plugin/state/Json.h"
#include "plugin/state/ResultState.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace
{
// Every field gets a value that differs from its default, so the round trip can tell a saved field
// from one that fell back. Candidate k has tonic k % 12, is minor from k = 12 on, and scores
// 1/(k+1); candidate 13, for example, is tonic 1, minor, with score 1/14.
lyr::AnalysisResult sampleResult()
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.duration = 61.25;
    r.activeSeconds = 58.5;
    r.mode = lyr::AnalysisMode::Vocal;
    r.tonic = 9;
    r.minor = true;
    r.confidence = 0.875f;
    r.noteSetConfidence = 0.93f;
    r.level = 2;
    r.keyUnknown = false;
    r.keyReady = true;
    r.altTonic = 0;
    for (int k = 0; k < 24; ++k)
        r.candidates.push_back ({k % 12, k >= 12, 1.0f / static_cast<float> (k + 1), 0.5f});
    lyr::AlternativeSetting alt;
    alt.tonic = 4;
    alt.minor = true;
    alt.relation = lyr::KeyRelation::Dominant;
    alt.score = 0.25f;
    alt.support = lyr::Support::Plausible;
    alt.vocalFit = 0.75f;
    alt.hasVocalFit = true;
    alt.detuneCents = 12.5;
    r.alternatives = {alt};
    r.vocalAlternatives = {alt, alt};
    r.hasVocal = true;
    r.tuningValid = true;
    r.tuningHz = 443.1;
    r.tuningOffsetCents = 11.75;
    r.tuningConfidence = 0.5;
    r.tuningStability = 1.25;
    r.globalPitchOffsetCents = 111.75;
    r.pitchOffsetFromExpectedKey = true;
    r.transposeSemitones = -1;
    r.fineTuneCents = -11.75;
    r.hasTempo = true;
    r.bpm = 128.0;
    r.bpmConfidence = 0.75;
    r.halfTime = 64.0;
    r.doubleTime = 256.0;
    r.timeline = {{0.0, 30.5, 9, true, 0.9f}, {30.5, 61.25, 4, false, 0.8f}};
    r.keyChanged = true;
    for (int i = 0; i < 12; ++i)
    {
        // Chroma rises from 0 to 1 and bass falls from 1 to 0, so every bin is distinct: chroma[5]
        // is 5/11 and bass[5] is 6/11. A shifted or swapped profile would show up.
        r.chroma[static_cast<std::size_t> (i)] = static_cast<float> (i) / 11.0f;
        r.bass[static_cast<std::size_t> (i)] = static_cast<float> (11 - i) / 11.0f;
        r.vocalPitchClasses[static_cast<std::size_t> (i)] = 0.5f;
    }
    return r;
}

//==============================================================================
TEST (PluginState, SettingsOnlyBeforeAnyResult)
{
    lyr::PluginSettings s;
    s.mode = 3;
    s.originalKey = 14;
    s.continuous = true;
    s.tempoShift = -1;
    // With an empty name and no result, only the settings are written, in a fixed key order.
    // alwaysRun is written even though it was left at false.
    const auto text = lyr::writeState (s, "", nullptr);
    EXPECT_EQ (
        text,
        "{\"version\":1,\"mode\":3,\"originalKey\":14,\"continuous\":true,\"alwaysRun\":false,\"tempoShift\":-1}");

    const auto back = lyr::readState (text);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->settings.mode, 3);
    EXPECT_EQ (back->settings.originalKey, 14);
    EXPECT_TRUE (back->settings.continuous);
    EXPECT_EQ (back->settings.tempoShift, -1);
    // The text has no "last" key, so no result comes back.
    EXPECT_FALSE (back->last.has_value());
}

TEST (PluginState, ResultRoundTripsWithTheSavedFields)
{
    const auto saved = sampleResult();
    // Default settings with a name that contains a space; the name must come back unchanged.
    const auto back = lyr::readState (lyr::writeState ({}, "take 3.wav", &saved));
    ASSERT_TRUE (back.has_value());
    ASSERT_TRUE (back->last.has_value());
    EXPECT_EQ (back->fileName, "take 3.wav");
    const auto& r = *back->last;

    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.duration, saved.duration);
    EXPECT_EQ (r.mode, saved.mode);
    EXPECT_EQ (r.tonic, 9);
    EXPECT_TRUE (r.minor);
    EXPECT_FLOAT_EQ (r.confidence, saved.confidence);
    EXPECT_FLOAT_EQ (r.noteSetConfidence, saved.noteSetConfidence);
    EXPECT_EQ (r.level, 2);
    EXPECT_TRUE (r.keyReady);
    ASSERT_EQ (r.candidates.size(), 24u);
    EXPECT_EQ (r.candidates[13].tonic, 1);
    EXPECT_TRUE (r.candidates[13].minor);
    EXPECT_NEAR (r.candidates[13].score, saved.candidates[13].score, 1e-6);
    // Candidate chroma is not saved, so it reads back as 0 rather than 0.5.
    EXPECT_EQ (r.candidates[13].chroma, 0.0f); // not saved
    ASSERT_EQ (r.alternatives.size(), 1u);
    EXPECT_EQ (r.alternatives[0].relation, lyr::KeyRelation::Dominant);
    EXPECT_EQ (r.alternatives[0].support, lyr::Support::Plausible);
    EXPECT_TRUE (r.alternatives[0].hasVocalFit);
    EXPECT_EQ (r.vocalAlternatives.size(), 2u);
    EXPECT_TRUE (r.tuningValid);
    EXPECT_NEAR (r.tuningHz, 443.1, 1e-9);
    EXPECT_EQ (r.transposeSemitones, -1);
    EXPECT_EQ (r.bpm, 128.0);
    ASSERT_EQ (r.timeline.size(), 2u);
    EXPECT_EQ (r.timeline[1].tonic, 4);
    EXPECT_EQ (r.timeline[1].confidence, 0.0f); // not saved
    EXPECT_TRUE (r.keyChanged);
    EXPECT_NEAR (r.chroma[5], saved.chroma[5], 1e-6);
    EXPECT_NEAR (r.bass[5], saved.bass[5], 1e-6);
    // sampleResult never sets autoTune; reading rebuilds it from the tonic, the mode and the
    // tuning offset.
    EXPECT_TRUE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.tonic, 9);
    EXPECT_TRUE (r.autoTune.minor);
    EXPECT_EQ (r.autoTune.detuneCents, r.tuningOffsetCents);
}

TEST (PluginState, DoesNotDependOnTheUserLocale)
{
    // The current locale's name is copied into a string before it is changed, because a later
    // setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    const auto saved = sampleResult();
    const auto text = lyr::writeState ({}, "", &saved);
    const auto back = lyr::readState (text);
    // The locale is restored before any ASSERT can return early from the test.
    std::setlocale (LC_ALL, previous.c_str());
    // Under a comma-decimal locale, locale-aware formatting would write "61,25".
    EXPECT_NE (text.find ("61.25"), std::string::npos);
    ASSERT_TRUE (back && back->last);
    EXPECT_EQ (back->last->duration, 61.25);
}

//==============================================================================
TEST (PluginState, SettingsAreRoundedAndClamped)
{
    // Each case gives a document and the settings expected from it. Defaults are mode 0,
    // originalKey -1, tempoShift 0 and alwaysRun false. Numbers are rounded (2.6 gives 3, -0.6
    // gives -1) and clamped (mode to 4, originalKey to 23, tempoShift to ±1). NaN, null, a numeric
    // string and a number where a bool belongs all keep the default. A top-level array is still a
    // readable document and yields the defaults.
    const struct
    {
        const char* doc;
        int mode, originalKey, tempoShift;
        bool alwaysRun;
    } cases[] = {
        {"{\"mode\":2.6}", 3, -1, 0, false},
        {"{\"tempoShift\":5}", 0, -1, 1, false},
        {"{\"tempoShift\":1}", 0, -1, 1, false},
        {"{\"tempoShift\":0.4}", 0, -1, 0, false},
        {"{\"tempoShift\":-0.4}", 0, -1, 0, false},
        {"{\"tempoShift\":-0.6}", 0, -1, -1, false},
        {"{\"mode\":9,\"originalKey\":99}", 4, 23, 0, false},
        {"{\"mode\":-1e300,\"originalKey\":1e300}", 0, 23, 0, false},
        {"{\"mode\":nan,\"originalKey\":null,\"tempoShift\":\"x\"}", 0, -1, 0, false},
        {"{\"mode\":\"2\",\"alwaysRun\":1}", 0, -1, 0, false},
        {"{\"alwaysRun\":true}", 0, -1, 0, true},
        {"[1,2,3]", 0, -1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.doc);
        const auto s = lyr::readState (c.doc);
        ASSERT_TRUE (s.has_value());
        EXPECT_EQ (s->settings.mode, c.mode);
        EXPECT_EQ (s->settings.originalKey, c.originalKey);
        EXPECT_EQ (s->settings.tempoShift, c.tempoShift);
        EXPECT_EQ (s->settings.alwaysRun, c.alwaysRun);
    }
}

TEST (PluginState, BrokenDocumentsAreIgnoredWhole)
{
    // Empty text, truncated objects, a missing colon and raw control bytes all give no state at
    // all, not default settings.
    for (const char* doc : {"", "garbage", "{\"mode\":", "{\"mode\" 2}", "\x01\x02\x03"})
        EXPECT_FALSE (lyr::readState (doc).has_value()) << doc;
    // 200000 nested brackets must also be refused as a whole.
    EXPECT_FALSE (lyr::readState (std::string (200000, '[')).has_value());
}

TEST (PluginState, AnInvalidOrDamagedResultIsNotRestoredButTheSettingsAre)
{
    // A false valid flag, a number where a bool belongs, and a string where an object belongs. The
    // file name is dropped along with the result.
    const std::string bad[] = {"{\"valid\":false}", "{\"valid\":1}", "\"valid\""};
    for (const auto& last : bad)
    {
        SCOPED_TRACE (last);
        const auto s = lyr::readState ("{\"mode\":2,\"file\":\"a.wav\",\"last\":" + last + "}");
        ASSERT_TRUE (s.has_value());
        EXPECT_EQ (s->settings.mode, 2);
        EXPECT_FALSE (s->last.has_value());
        EXPECT_TRUE (s->fileName.empty());
    }
}

// Each profile is read on its own: a damaged one is zero where it is missing, and the key stays.
TEST (PluginState, ShortOrDamagedProfilesAreReadEachOnItsOwn)
{
    const struct
    {
        const char* key;
        const char* value;
        std::size_t present; // entries of that profile read from the document
    } cases[] = {
        {"bass", "[1,2,3,4,5,6,7,8,9,10,11]", 11},
        {"vpc", "7", 0},
        {"vpc", "[]", 0},
        {"chroma", "[0.5]", 1},
        {"bass", "{\"a\":1}", 0},
        {"chroma", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]", 12},
    };
    // Each case replaces one profile key in an otherwise good result. Bass with 11 entries reads
    // 1..11 into bins 0..10 and leaves bin 11 at 0. Chroma with 14 entries reads only the first
    // 12. A number or an object leaves the whole profile at 0.
    const auto saved = sampleResult();
    const auto profileOf = [] (const lyr::AnalysisResult& r, const std::string& key) {
        return key == "chroma" ? r.chroma : key == "bass" ? r.bass : r.vocalPitchClasses;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " " + c.value);
        // The result alone is built as an editable JSON value, damaged with set, then embedded in
        // a full document through dump.
        auto last = lyr::resultToState (saved);
        last.set (c.key, lyr::json::parse (c.value));
        const auto s = lyr::readState ("{\"mode\":2,\"file\":\"a.wav\",\"last\":" + last.dump() + "}");
        ASSERT_TRUE (s.has_value());
        ASSERT_TRUE (s->last.has_value()) << "the key must not be lost";
        EXPECT_EQ (s->fileName, "a.wav");
        const auto& r = *s->last;
        EXPECT_EQ (r.tonic, 9);
        EXPECT_TRUE (r.minor);
        // All three profiles are checked, so damage to one must not leak into the others.
        for (const std::string key : {"chroma", "bass", "vpc"})
        {
            const auto restored = profileOf (r, key);
            const auto original = profileOf (saved, key);
            for (std::size_t i = 0; i < 12; ++i)
            {
                const bool damaged = key == c.key;
                // Undamaged profiles match the saved one. Bins past the entries read stay 0. The
                // single-entry case holds 0.5, and the other cases hold i + 1.
                const float expected = !damaged                   ? original[i]
                                       : i >= c.present           ? 0.0f
                                       : i == 0 && c.present == 1 ? 0.5f
                                                                  : static_cast<float> (i + 1);
                EXPECT_NEAR (restored[i], expected, 1e-6) << key << " " << i;
            }
        }
    }
}

// A result whose tuning was never measured must not come back as 440 Hz with valid Auto-Tune
// settings; documents from before the flag was saved read as today.
TEST (PluginState, TuningValidityRoundTripsAndOldDocumentsReadItAsValid)
{
    auto unmeasured = sampleResult();
    unmeasured.tuningValid = false;
    unmeasured.tuningHz = 440.0;
    unmeasured.tuningOffsetCents = 0.0;
    // An unmeasured tuning must keep its false flag and must not produce valid Auto-Tune settings.
    // The key itself is still restored.
    const auto back = lyr::resultFromState (lyr::resultToState (unmeasured));
    ASSERT_TRUE (back.valid);
    EXPECT_FALSE (back.tuningValid);
    EXPECT_FALSE (back.autoTune.valid);
    EXPECT_EQ (back.tonic, 9);

    const auto measured = lyr::resultFromState (lyr::resultToState (sampleResult()));
    EXPECT_TRUE (measured.tuningValid);
    EXPECT_TRUE (measured.autoTune.valid);

    // Replacing "tuning" with an object that has only "off" and "hz" imitates a document without
    // the validity flag. It must read as valid, and the detune must come from "off".
    auto old = lyr::resultToState (sampleResult());
    lyr::json::Value tuning;
    tuning.set ("off", lyr::json::makeNumber (11.75));
    tuning.set ("hz", lyr::json::makeNumber (443.1));
    old.set ("tuning", tuning);
    const auto fromOld = lyr::resultFromState (old);
    EXPECT_TRUE (fromOld.tuningValid);
    EXPECT_TRUE (fromOld.autoTune.valid);
    EXPECT_EQ (fromOld.autoTune.detuneCents, 11.75);
}

TEST (PluginState, HostileResultValuesTakeDefaultsOrClamp)
{
    auto doc = lyr::resultToState (sampleResult());
    // Out-of-range values clamp instead of wrapping. Tonic 1e300 becomes 11 and trSemi -1e18
    // becomes -48. A candidate tonic of -7 becomes 0, where modulo 12 would give 5.
    doc.set ("tonic", lyr::json::parse ("1e300"));
    doc.set ("conf", lyr::json::parse ("nan"));
    doc.set ("dur", lyr::json::parse ("\"long\""));
    doc.set ("trSemi", lyr::json::parse ("-1e18"));
    // A non-object entry still yields a candidate with defaults, so both entries count. A score of
    // 1e999 must come back finite.
    doc.set ("cand", lyr::json::parse ("[5, {\"t\":-7,\"s\":1e999}]"));
    // A non-object tuning gives the 440 Hz default and counts as valid, as a missing flag does.
    doc.set ("tuning", lyr::json::parse ("3"));
    doc.set ("tl", lyr::json::parse ("{\"a\":1}"));
    doc.set ("chroma", lyr::json::parse ("[1,2,3]"));

    const auto r = lyr::resultFromState (doc);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.tonic, 11);
    EXPECT_EQ (r.confidence, 0.0f);
    EXPECT_EQ (r.duration, 0.0);
    EXPECT_EQ (r.transposeSemitones, -48);
    ASSERT_EQ (r.candidates.size(), 2u);
    EXPECT_EQ (r.candidates[0].tonic, 0);
    EXPECT_EQ (r.candidates[1].tonic, 0);
    EXPECT_TRUE (std::isfinite (r.candidates[1].score));
    EXPECT_EQ (r.tuningHz, 440.0);
    EXPECT_TRUE (r.tuningValid);
    EXPECT_TRUE (r.timeline.empty());
    EXPECT_EQ (r.chroma[2], 3.0f);
    EXPECT_EQ (r.chroma[3], 0.0f);
}

// A damaged document cannot bring back a level or a relation the report has no words for.
TEST (PluginState, SavedLevelAndRelationStayInTheirRanges)
{
    // level is clamped to 0..2 and rel to 0..8. Untouched, the sample has level 2 and the Dominant
    // relation, which casts to 5.
    const struct
    {
        const char* key;
        const char* value;
        int level, relation;
    } cases[] = {
        {"level", "2", 2, 5}, {"level", "3", 2, 5}, {"level", "-1", 0, 5},
        {"rel", "8", 2, 8},   {"rel", "9", 2, 8},   {"rel", "-1", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " " + c.value);
        auto doc = lyr::resultToState (sampleResult());
        if (std::string (c.key) == "rel")
        {
            // auto makes a copy of the array, so the edited copy has to be set back into the
            // document.
            auto alts = doc["alts"];
            alts.items[0].set ("rel", lyr::json::parse (c.value));
            doc.set ("alts", alts);
        }
        else
        {
            doc.set (c.key, lyr::json::parse (c.value));
        }
        const auto r = lyr::resultFromState (doc);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.level, c.level);
        ASSERT_EQ (r.alternatives.size(), 1u);
        EXPECT_EQ (static_cast<int> (r.alternatives[0].relation), c.relation);
    }
}

TEST (PluginState, WithoutATonicAutoTuneStaysDefault)
{
    auto doc = lyr::resultToState (sampleResult());
    // A tonic of -1 leaves the result valid but gives no Auto-Tune target, and autoTune keeps
    // tonic 0.
    doc.set ("tonic", lyr::json::parse ("-1"));
    const auto r = lyr::resultFromState (doc);
    EXPECT_TRUE (r.valid);
    EXPECT_FALSE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.tonic, 0);
}

TEST (PluginState, FileIsOnlyEverADisplayName)
{
    // Both slash and backslash count as separators, so only the last path part is kept. Control
    // characters are removed.
    EXPECT_EQ (lyr::displayFileName ("/Users/me/Music/song.flac"), "song.flac");
    EXPECT_EQ (lyr::displayFileName ("C:\\music\\a.wav"), "a.wav");
    EXPECT_EQ (lyr::displayFileName ("../../etc/passwd"), "passwd");
    EXPECT_EQ (lyr::displayFileName ("bad\nname\x01.wav"), "badname.wav");
    const std::string longName = std::string (254, 'a') + "\xC3\xA9" + "tail";
    // The 254 single-byte letters plus a 2-byte é exceed the limit. The é is dropped whole rather
    // than split, so the text after it goes too.
    EXPECT_EQ (lyr::displayFileName (longName), std::string (254, 'a'));

    const auto saved = sampleResult();
    // A long path written through writeState comes back as its last part, cut to exactly
    // kMaxFileNameBytes.
    const auto s = lyr::readState (lyr::writeState ({}, "/tmp/x/" + std::string (1000, 'z'), &saved));
    ASSERT_TRUE (s.has_value());
    EXPECT_EQ (s->fileName.size(), lyr::kMaxFileNameBytes);
}
} // namespace
