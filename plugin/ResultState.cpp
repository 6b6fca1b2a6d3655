/*
 * Maps an AnalysisResult to a JSON object with short keys and reads one back. resultToState writes
 * only the valid flag for an invalid result, otherwise every field, with arrays for candidates,
 * alternatives, timeline and the three profiles. resultFromState mirrors it but takes no value on
 * faith: each field passes a reader that falls back on wrong types and non-finite numbers, and
 * index fields are clamped, so a damaged document still gives a result whose indices stay in
 * range. The tuning-valid flag and the Auto-Tune settings are not read but rebuilt from the
 * restored values.
 */
#include "plugin/ResultState.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
json::Value number (double x)
{
    json::Value v;
    v.type = json::Value::Number;
    v.numberValue = x;
    return v;
}

json::Value boolean (bool b)
{
    json::Value v;
    v.type = json::Value::Bool;
    v.boolValue = b;
    return v;
}

json::Value array()
{
    json::Value v;
    v.type = json::Value::Array;
    return v;
}

// Works for a profile of any length N, widening each float to a JSON number.
template <std::size_t N>
json::Value profile (const std::array<float, N>& values)
{
    auto v = array();
    for (const float x : values)
        v.items.push_back (number (x));
    return v;
}

//==============================================================================
// Readers: a value of the wrong type, or a number that is not finite, reads as missing.
double readNumber (const json::Value& v, double fallback)
{
    return v.type == json::Value::Number && std::isfinite (v.numberValue) ? v.numberValue : fallback;
}

float readFloat (const json::Value& v, float fallback)
{
    const double x = readNumber (v, fallback);
    // 3.0e38 lies just under the float maximum of about 3.4e38, so the cast cannot overflow; 1e39
    // reads as the fallback.
    return std::abs (x) <= 3.0e38 ? static_cast<float> (x) : fallback;
}

/** Rounded half away from zero and clamped, so no value can leave its field's range. */
int readInt (const json::Value& v, int fallback, int lowest, int highest)
{
    const double x = readNumber (v, fallback);
    // Example: 2.5 gives 3, -2.5 gives -3, and 15 with range 0..11 gives 11; the fallback passes
    // through the same clamp.
    return static_cast<int> (std::lround (std::clamp (x, static_cast<double> (lowest), static_cast<double> (highest))));
}

bool readBool (const json::Value& v, bool fallback)
{
    return v.type == json::Value::Bool ? v.boolValue : fallback;
}

const std::vector<json::Value>& elements (const json::Value& v)
{
    // A shared empty vector lets callers loop over a missing or non-array value as zero elements
    // without allocating.
    static const std::vector<json::Value> none;
    return v.type == json::Value::Array ? v.items : none;
}

//==============================================================================
json::Value altToV (const AlternativeSetting& a)
{
    json::Value v;
    v.set ("t", number (a.tonic));
    v.set ("m", boolean (a.minor));
    v.set ("rel", number (static_cast<int> (a.relation)));
    v.set ("s", number (a.score));
    v.set ("sup", number (static_cast<int> (a.support)));
    v.set ("vf", number (a.vocalFit));
    v.set ("det", number (a.detuneCents));
    v.set ("tr", number (a.transpose));
    return v;
}

AlternativeSetting altFromV (const json::Value& v)
{
    AlternativeSetting a;
    a.tonic = readInt (v["t"], 0, 0, 11);
    a.minor = readBool (v["m"], false);
    // The codes are clamped to 0..8 and 0..2 before the cast, so no out-of-range integer becomes a
    // relation or support value.
    a.relation = static_cast<KeyRelation> (readInt (v["rel"], 0, 0, 8));
    a.score = readFloat (v["s"], 0.0f);
    a.support = static_cast<Support> (readInt (v["sup"], 0, 0, 2));
    // -1 marks a missing fit, and hasVocalFit is derived from its sign rather than stored, so a
    // fit of exactly 0 counts as measured.
    a.vocalFit = readFloat (v["vf"], -1.0f);
    a.detuneCents = readNumber (v["det"], 0.0);
    a.transpose = readInt (v["tr"], 0, -48, 48);
    a.hasVocalFit = a.vocalFit >= 0.0f;
    return a;
}

json::Value alternatives (const std::vector<AlternativeSetting>& list)
{
    auto v = array();
    for (const auto& a : list)
        v.items.push_back (altToV (a));
    return v;
}

std::vector<AlternativeSetting> alternativesFrom (const json::Value& v)
{
    std::vector<AlternativeSetting> list;
    for (const auto& item : elements (v))
        list.push_back (altFromV (item));
    return list;
}
} // namespace

json::Value resultToState (const AnalysisResult& r)
{
    json::Value v;
    v.set ("valid", boolean (r.valid));
    // An invalid result is written as the flag alone, which resultFromState turns back into a
    // default, invalid result.
    if (! r.valid)
        return v;

    v.set ("dur", number (r.duration));
    v.set ("active", number (r.activeSeconds));
    v.set ("mode", number (static_cast<int> (r.mode)));
    v.set ("tonic", number (r.tonic));
    v.set ("minor", boolean (r.minor));
    v.set ("conf", number (r.confidence));
    v.set ("level", number (r.level));
    v.set ("unknown", boolean (r.keyUnknown));
    v.set ("ready", boolean (r.keyReady));
    v.set ("setConf", number (r.noteSetConfidence));
    v.set ("amb", boolean (r.ambiguous));
    v.set ("altT", number (r.altTonic));
    v.set ("altM", boolean (r.altMinor));

    auto candidates = array();
    for (const auto& c : r.candidates)
    {
        json::Value item;
        item.set ("t", number (c.tonic));
        item.set ("m", boolean (c.minor));
        item.set ("s", number (c.score));
        candidates.items.push_back (std::move (item));
    }
    v.set ("cand", std::move (candidates));
    v.set ("alts", alternatives (r.alternatives));
    v.set ("valts", alternatives (r.vocalAlternatives));
    v.set ("vocal", boolean (r.hasVocal));

    json::Value tuning;
    tuning.set ("off", number (r.tuningOffsetCents));
    tuning.set ("hz", number (r.tuningHz));
    tuning.set ("conf", number (r.tuningConfidence));
    tuning.set ("stab", number (r.tuningStability));
    v.set ("tuning", std::move (tuning));

    v.set ("gpo", number (r.globalPitchOffsetCents));
    v.set ("gpoRef", boolean (r.pitchOffsetFromExpectedKey));
    v.set ("trSemi", number (r.transposeSemitones));
    v.set ("trFine", number (r.fineTuneCents));
    v.set ("hasTempo", boolean (r.hasTempo));
    v.set ("bpm", number (r.bpm));
    v.set ("bpmConf", number (r.bpmConfidence));
    v.set ("half", number (r.halfTime));
    v.set ("dbl", number (r.doubleTime));

    auto timeline = array();
    for (const auto& s : r.timeline)
    {
        json::Value item;
        item.set ("a", number (s.start));
        item.set ("b", number (s.end));
        item.set ("t", number (s.tonic));
        item.set ("m", boolean (s.minor));
        timeline.items.push_back (std::move (item));
    }
    v.set ("tl", std::move (timeline));
    v.set ("changes", boolean (r.keyChanged));
    v.set ("chroma", profile (r.chroma));
    v.set ("bass", profile (r.bass));
    v.set ("vpc", profile (r.vocalPitchClasses));
    return v;
}

AnalysisResult resultFromState (const json::Value& v)
{
    AnalysisResult r;
    if (! readBool (v["valid"], false))
        return r;

    // The three profiles come as one: a result whose profiles are cut short is not restored.
    const auto& chroma = elements (v["chroma"]);
    const auto& bass = elements (v["bass"]);
    const auto& vocal = elements (v["vpc"]);
    // n is the chroma length capped at 12, and bass and vocal must reach it: 12 chroma values with
    // 11 bass values leave the result invalid.
    const auto n = std::min<std::size_t> (chroma.size(), 12);
    if (bass.size() < n || vocal.size() < n)
        return r;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Entries from n onward keep their default values.
        r.chroma[i] = readFloat (chroma[i], 0.0f);
        r.bass[i] = readFloat (bass[i], 0.0f);
        r.vocalPitchClasses[i] = readFloat (vocal[i], 0.0f);
    }

    // valid is set only after the profile check, so every earlier return leaves the result
    // invalid.
    r.valid = true;
    r.duration = readNumber (v["dur"], 0.0);
    r.activeSeconds = readNumber (v["active"], 0.0);
    r.mode = static_cast<AnalysisMode> (readInt (v["mode"], 0, 0, 4));
    // -1, the low end of the range, stands for no tonic and is also what a missing or wrong-typed
    // field gives.
    r.tonic = readInt (v["tonic"], -1, -1, 11);
    r.minor = readBool (v["minor"], false);
    r.confidence = readFloat (v["conf"], 0.0f);
    r.level = readInt (v["level"], 0, 0, 2);
    r.keyUnknown = readBool (v["unknown"], false);
    r.keyReady = readBool (v["ready"], false);
    r.noteSetConfidence = readFloat (v["setConf"], 0.0f);
    r.ambiguous = readBool (v["amb"], false);
    r.altTonic = readInt (v["altT"], -1, -1, 11);
    r.altMinor = readBool (v["altM"], false);

    for (const auto& item : elements (v["cand"]))
    {
        KeyCandidate c;
        // Candidate and timeline tonics clamp to 0..11 with fallback 0, unlike the result's own
        // tonic, which allows -1.
        c.tonic = readInt (item["t"], 0, 0, 11);
        c.minor = readBool (item["m"], false);
        c.score = readFloat (item["s"], 0.0f);
        r.candidates.push_back (c);
    }
    r.alternatives = alternativesFrom (v["alts"]);
    r.vocalAlternatives = alternativesFrom (v["valts"]);
    r.hasVocal = readBool (v["vocal"], false);

    const auto& tuning = v["tuning"];
    r.tuningOffsetCents = readNumber (tuning["off"], 0.0);
    r.tuningHz = readNumber (tuning["hz"], 440.0);
    r.tuningConfidence = readNumber (tuning["conf"], 0.0);
    r.tuningStability = readNumber (tuning["stab"], 0.0);
    // Tuning is marked valid on every restore, even when the hz field was missing and read as 440.
    r.tuningValid = true;

    r.globalPitchOffsetCents = readNumber (v["gpo"], 0.0);
    r.pitchOffsetFromExpectedKey = readBool (v["gpoRef"], false);
    r.transposeSemitones = readInt (v["trSemi"], 0, -48, 48);
    r.fineTuneCents = readNumber (v["trFine"], 0.0);
    r.hasTempo = readBool (v["hasTempo"], false);
    r.bpm = readNumber (v["bpm"], 0.0);
    r.bpmConfidence = readNumber (v["bpmConf"], 0.0);
    r.halfTime = readNumber (v["half"], 0.0);
    r.doubleTime = readNumber (v["dbl"], 0.0);

    for (const auto& item : elements (v["tl"]))
    {
        KeySegment s;
        s.start = readNumber (item["a"], 0.0);
        s.end = readNumber (item["b"], 0.0);
        s.tonic = readInt (item["t"], 0, 0, 11);
        s.minor = readBool (item["m"], false);
        r.timeline.push_back (s);
    }
    r.keyChanged = readBool (v["changes"], false);

    // The Auto-Tune settings are rebuilt from the key and the tuning offset rather than stored;
    // without a tonic they keep their defaults.
    if (r.tonic >= 0)
        r.autoTune = { r.tonic, r.minor, true, 0, r.tuningOffsetCents };
    return r;
}
} // namespace lyr
