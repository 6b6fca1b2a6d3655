#include "plugin/state/ResultState.h"

#include "plugin/state/StateFields.h"

#include <type_traits>

namespace lyr
{
namespace
{
using namespace state;

//==============================================================================
// The saved fields, each named once. A field list takes a visitor and a record; the writer and
// the reader below walk the same list, so a key, its default and its range live in one place.
// Visitor calls: flag (key, field, default), number (key, field, default),
// integer (key, field, default, lowest, highest), list (key, vector, element fields),
// object (key, record, fields), profile (key, array of 12).

constexpr auto candidateFields = [] (auto& f, auto& c)
{
    f.integer ("t", c.tonic, 0, 0, 11);
    f.flag ("m", c.minor, false);
    f.number ("s", c.score, 0.0f);
};

constexpr auto alternativeFields = [] (auto& f, auto& a)
{
    f.integer ("t", a.tonic, 0, 0, 11);
    f.flag ("m", a.minor, false);
    f.integer ("rel", a.relation, 0, 0, 8);
    f.number ("s", a.score, 0.0f);
    f.integer ("sup", a.support, 0, 0, 2);
    f.number ("vf", a.vocalFit, -1.0f);
    f.number ("det", a.detuneCents, 0.0);
    f.integer ("tr", a.transpose, 0, -48, 48);
};

constexpr auto segmentFields = [] (auto& f, auto& s)
{
    f.number ("a", s.start, 0.0);
    f.number ("b", s.end, 0.0);
    f.integer ("t", s.tonic, 0, 0, 11);
    f.flag ("m", s.minor, false);
};

// "valid" came later: documents saved before it read as a measured tuning.
constexpr auto tuningFields = [] (auto& f, auto& r)
{
    f.number ("off", r.tuningOffsetCents, 0.0);
    f.number ("hz", r.tuningHz, 440.0);
    f.number ("conf", r.tuningConfidence, 0.0);
    f.number ("stab", r.tuningStability, 0.0);
    f.flag ("valid", r.tuningValid, true);
};

// Every field of a valid result but "valid" itself, in the order written.
constexpr auto resultFields = [] (auto& f, auto& r)
{
    f.number ("dur", r.duration, 0.0);
    f.number ("active", r.activeSeconds, 0.0);
    f.integer ("mode", r.mode, 0, 0, 4);
    f.integer ("tonic", r.tonic, -1, -1, 11);
    f.flag ("minor", r.minor, false);
    f.number ("conf", r.confidence, 0.0f);
    f.integer ("level", r.level, 0, 0, 2);
    f.flag ("unknown", r.keyUnknown, false);
    f.flag ("ready", r.keyReady, false);
    f.number ("setConf", r.noteSetConfidence, 0.0f);
    f.flag ("amb", r.ambiguous, false);
    f.integer ("altT", r.altTonic, -1, -1, 11);
    f.flag ("altM", r.altMinor, false);
    f.list ("cand", r.candidates, candidateFields);
    f.list ("alts", r.alternatives, alternativeFields);
    f.list ("valts", r.vocalAlternatives, alternativeFields);
    f.flag ("vocal", r.hasVocal, false);
    f.object ("tuning", r, tuningFields);
    f.number ("gpo", r.globalPitchOffsetCents, 0.0);
    f.flag ("gpoRef", r.pitchOffsetFromExpectedKey, false);
    f.integer ("trSemi", r.transposeSemitones, 0, -48, 48);
    f.number ("trFine", r.fineTuneCents, 0.0);
    f.flag ("hasTempo", r.hasTempo, false);
    f.number ("bpm", r.bpm, 0.0);
    f.number ("bpmConf", r.bpmConfidence, 0.0);
    f.number ("half", r.halfTime, 0.0);
    f.number ("dbl", r.doubleTime, 0.0);
    f.list ("tl", r.timeline, segmentFields);
    f.flag ("changes", r.keyChanged, false);
    f.profile ("chroma", r.chroma);
    f.profile ("bass", r.bass);
    f.profile ("vpc", r.vocalPitchClasses);
};

//==============================================================================
/** Sets one member of out per field; defaults and ranges are the reader's business. */
struct Writer
{
    json::Value& out;

    void flag (const char* key, bool x, bool) { out.set (key, json::makeBool (x)); }

    template <typename T> void number (const char* key, T x, T) { out.set (key, json::makeNumber (x)); }

    template <typename T> void integer (const char* key, T x, int, int, int)
    {
        out.set (key, json::makeNumber (static_cast<int> (x)));
    }

    template <typename Item, typename Fields> void list (const char* key, const std::vector<Item>& items, Fields fields)
    {
        auto v = json::makeArray();
        for (const auto& item : items)
        {
            json::Value element;
            Writer w{element};
            fields (w, item);
            v.items.push_back (std::move (element));
        }
        out.set (key, std::move (v));
    }

    template <typename Record, typename Fields> void object (const char* key, const Record& record, Fields fields)
    {
        json::Value member;
        Writer w{member};
        fields (w, record);
        out.set (key, std::move (member));
    }

    template <std::size_t N> void profile (const char* key, const std::array<float, N>& values)
    {
        auto v = json::makeArray();
        for (const float x : values)
            v.items.push_back (json::makeNumber (x));
        out.set (key, std::move (v));
    }
};

/** Reads one member of in per field: missing, of the wrong type or not finite gives the default;
    integers are clamped to their range. */
struct Reader
{
    const json::Value& in;

    void flag (const char* key, bool& x, bool fallback) { x = readBool (in[key], fallback); }

    template <typename T> void number (const char* key, T& x, T fallback)
    {
        if constexpr (std::is_same_v<T, float>)
            x = readFloat (in[key], fallback);
        else
            x = readNumber (in[key], fallback);
    }

    template <typename T> void integer (const char* key, T& x, int fallback, int lowest, int highest)
    {
        x = static_cast<T> (readInt (in[key], fallback, lowest, highest));
    }

    /** One entry per array element (an element that is not an object gives an entry of defaults). */
    template <typename Item, typename Fields> void list (const char* key, std::vector<Item>& items, Fields fields)
    {
        items.clear();
        for (const auto& element : elements (in[key]))
        {
            Item item;
            Reader r{element};
            fields (r, item);
            items.push_back (item);
        }
    }

    template <typename Record, typename Fields> void object (const char* key, Record& record, Fields fields)
    {
        Reader r{in[key]};
        fields (r, record);
    }

    /** Each profile on its own: entries the array lacks are 0, entries beyond N are ignored. */
    template <std::size_t N> void profile (const char* key, std::array<float, N>& values)
    {
        const auto& items = elements (in[key]);
        for (std::size_t i = 0; i < N; ++i)
            values[i] = i < items.size() ? readFloat (items[i], 0.0f) : 0.0f;
    }
};

/** What the engine derives and the document does not hold. */
void deriveUnsavedFields (AnalysisResult& r)
{
    for (auto* list : {&r.alternatives, &r.vocalAlternatives})
        for (auto& a : *list)
            a.hasVocalFit = a.vocalFit >= 0.0f;
    // As the engine builds them: a key and a measured tuning.
    if (r.tonic >= 0 && r.tuningValid)
        r.autoTune = {r.tonic, r.minor, true, 0, r.tuningOffsetCents};
}
} // namespace

json::Value resultToState (const AnalysisResult& r)
{
    json::Value v;
    v.set ("valid", json::makeBool (r.valid));
    if (!r.valid)
        return v;
    Writer writer{v};
    resultFields (writer, r);
    return v;
}

AnalysisResult resultFromState (const json::Value& v)
{
    AnalysisResult r;
    if (!readBool (v["valid"], false))
        return r;
    r.valid = true;
    Reader reader{v};
    resultFields (reader, r);
    deriveUnsavedFields (r);
    return r;
}
} // namespace lyr
