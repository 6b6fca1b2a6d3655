#include "plugin/state/ResultState.h"

#include "plugin/state/StateFields.h"

#include <algorithm>

namespace lyr
{
namespace
{
using json::makeBool;
using json::makeNumber;
using namespace state;

template <std::size_t N> json::Value profile (const std::array<float, N>& values)
{
    auto v = json::makeArray();
    for (const float x : values)
        v.items.push_back (makeNumber (x));
    return v;
}

//==============================================================================
json::Value altToV (const AlternativeSetting& a)
{
    json::Value v;
    v.set ("t", makeNumber (a.tonic));
    v.set ("m", makeBool (a.minor));
    v.set ("rel", makeNumber (static_cast<int> (a.relation)));
    v.set ("s", makeNumber (a.score));
    v.set ("sup", makeNumber (static_cast<int> (a.support)));
    v.set ("vf", makeNumber (a.vocalFit));
    v.set ("det", makeNumber (a.detuneCents));
    v.set ("tr", makeNumber (a.transpose));
    return v;
}

AlternativeSetting altFromV (const json::Value& v)
{
    AlternativeSetting a;
    a.tonic = readInt (v["t"], 0, 0, 11);
    a.minor = readBool (v["m"], false);
    a.relation = static_cast<KeyRelation> (readInt (v["rel"], 0, 0, 8));
    a.score = readFloat (v["s"], 0.0f);
    a.support = static_cast<Support> (readInt (v["sup"], 0, 0, 2));
    a.vocalFit = readFloat (v["vf"], -1.0f);
    a.detuneCents = readNumber (v["det"], 0.0);
    a.transpose = readInt (v["tr"], 0, -48, 48);
    a.hasVocalFit = a.vocalFit >= 0.0f;
    return a;
}

json::Value candidateToV (const KeyCandidate& c)
{
    json::Value v;
    v.set ("t", makeNumber (c.tonic));
    v.set ("m", makeBool (c.minor));
    v.set ("s", makeNumber (c.score));
    return v;
}

KeyCandidate candidateFromV (const json::Value& v)
{
    KeyCandidate c;
    c.tonic = readInt (v["t"], 0, 0, 11);
    c.minor = readBool (v["m"], false);
    c.score = readFloat (v["s"], 0.0f);
    return c;
}

json::Value segmentToV (const KeySegment& s)
{
    json::Value v;
    v.set ("a", makeNumber (s.start));
    v.set ("b", makeNumber (s.end));
    v.set ("t", makeNumber (s.tonic));
    v.set ("m", makeBool (s.minor));
    return v;
}

KeySegment segmentFromV (const json::Value& v)
{
    KeySegment s;
    s.start = readNumber (v["a"], 0.0);
    s.end = readNumber (v["b"], 0.0);
    s.tonic = readInt (v["t"], 0, 0, 11);
    s.minor = readBool (v["m"], false);
    return s;
}

/** One array element per entry, written by toValue. */
template <typename Item, typename Writer> json::Value arrayOf (const std::vector<Item>& list, Writer toValue)
{
    auto v = json::makeArray();
    for (const auto& item : list)
        v.items.push_back (toValue (item));
    return v;
}

/** One entry per array element, read by fromValue; none when v is not an array. */
template <typename Reader> auto listFrom (const json::Value& v, Reader fromValue)
{
    std::vector<decltype (fromValue (v))> list;
    for (const auto& item : elements (v))
        list.push_back (fromValue (item));
    return list;
}
} // namespace

json::Value resultToState (const AnalysisResult& r)
{
    json::Value v;
    v.set ("valid", makeBool (r.valid));
    if (!r.valid)
        return v;

    v.set ("dur", makeNumber (r.duration));
    v.set ("active", makeNumber (r.activeSeconds));
    v.set ("mode", makeNumber (static_cast<int> (r.mode)));
    v.set ("tonic", makeNumber (r.tonic));
    v.set ("minor", makeBool (r.minor));
    v.set ("conf", makeNumber (r.confidence));
    v.set ("level", makeNumber (r.level));
    v.set ("unknown", makeBool (r.keyUnknown));
    v.set ("ready", makeBool (r.keyReady));
    v.set ("setConf", makeNumber (r.noteSetConfidence));
    v.set ("amb", makeBool (r.ambiguous));
    v.set ("altT", makeNumber (r.altTonic));
    v.set ("altM", makeBool (r.altMinor));

    v.set ("cand", arrayOf (r.candidates, candidateToV));
    v.set ("alts", arrayOf (r.alternatives, altToV));
    v.set ("valts", arrayOf (r.vocalAlternatives, altToV));
    v.set ("vocal", makeBool (r.hasVocal));

    json::Value tuning;
    tuning.set ("off", makeNumber (r.tuningOffsetCents));
    tuning.set ("hz", makeNumber (r.tuningHz));
    tuning.set ("conf", makeNumber (r.tuningConfidence));
    tuning.set ("stab", makeNumber (r.tuningStability));
    v.set ("tuning", std::move (tuning));

    v.set ("gpo", makeNumber (r.globalPitchOffsetCents));
    v.set ("gpoRef", makeBool (r.pitchOffsetFromExpectedKey));
    v.set ("trSemi", makeNumber (r.transposeSemitones));
    v.set ("trFine", makeNumber (r.fineTuneCents));
    v.set ("hasTempo", makeBool (r.hasTempo));
    v.set ("bpm", makeNumber (r.bpm));
    v.set ("bpmConf", makeNumber (r.bpmConfidence));
    v.set ("half", makeNumber (r.halfTime));
    v.set ("dbl", makeNumber (r.doubleTime));

    v.set ("tl", arrayOf (r.timeline, segmentToV));
    v.set ("changes", makeBool (r.keyChanged));
    v.set ("chroma", profile (r.chroma));
    v.set ("bass", profile (r.bass));
    v.set ("vpc", profile (r.vocalPitchClasses));
    return v;
}

AnalysisResult resultFromState (const json::Value& v)
{
    AnalysisResult r;
    if (!readBool (v["valid"], false))
        return r;

    // The three profiles come as one: a result whose profiles are cut short is not restored.
    const auto& chroma = elements (v["chroma"]);
    const auto& bass = elements (v["bass"]);
    const auto& vocal = elements (v["vpc"]);
    const auto n = std::min<std::size_t> (chroma.size(), 12);
    if (bass.size() < n || vocal.size() < n)
        return r;
    for (std::size_t i = 0; i < n; ++i)
    {
        r.chroma[i] = readFloat (chroma[i], 0.0f);
        r.bass[i] = readFloat (bass[i], 0.0f);
        r.vocalPitchClasses[i] = readFloat (vocal[i], 0.0f);
    }

    r.valid = true;
    r.duration = readNumber (v["dur"], 0.0);
    r.activeSeconds = readNumber (v["active"], 0.0);
    r.mode = static_cast<AnalysisMode> (readInt (v["mode"], 0, 0, 4));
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

    r.candidates = listFrom (v["cand"], candidateFromV);
    r.alternatives = listFrom (v["alts"], altFromV);
    r.vocalAlternatives = listFrom (v["valts"], altFromV);
    r.hasVocal = readBool (v["vocal"], false);

    const auto& tuning = v["tuning"];
    r.tuningOffsetCents = readNumber (tuning["off"], 0.0);
    r.tuningHz = readNumber (tuning["hz"], 440.0);
    r.tuningConfidence = readNumber (tuning["conf"], 0.0);
    r.tuningStability = readNumber (tuning["stab"], 0.0);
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

    r.timeline = listFrom (v["tl"], segmentFromV);
    r.keyChanged = readBool (v["changes"], false);

    if (r.tonic >= 0)
        r.autoTune = {r.tonic, r.minor, true, 0, r.tuningOffsetCents};
    return r;
}
} // namespace lyr
