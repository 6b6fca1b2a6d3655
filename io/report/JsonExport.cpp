/*
 * Builds the JSON text of an analysis result in one pass. toJson opens the root object, hands one
 * JsonWriter to four section writers in a fixed order, and closes the object. The writer holds
 * only the growing string and a flag saying whether the next token is the first in its container,
 * and that flag alone decides where commas go. Arrays of records go through writeObjects, which
 * wraps each element in braces and lets a lambda write its members through the same writer.
 * Nothing checks that opens and closes pair up, so each caller closes what it opens.
 */
#include "io/report/JsonExport.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/JsonString.h"
#include "analysis/core/KeyNames.h"
#include "analysis/harmony/AlternativeSettings.h"
#include "io/report/Report.h"
#include "io/report/ReportText.h"

#include <cmath>

namespace lyr
{
namespace
{
// Four decimals keep cents, seconds and scores well inside their meaningful precision.
constexpr int kDecimals = 4;

/** Writes the document's tokens into one string. */
class JsonWriter
{
public:
    /** A member's key with its leading comma (none for the first member of an object). */
    JsonWriter& key (const char* name)
    {
        separate();
        // The name takes the same jsonString path as text values.
        out += jsonString (name);
        out += ':';
        firstInContainer = true; // the value follows the colon directly
        return *this;
    }

    // Array elements call number without key(), so separate() alone puts commas between them:
    // three values in a fresh array give "[a,b,c]".
    JsonWriter& number (double v)
    {
        separate();
        out += std::isfinite (v) ? fixedText (v, kDecimals) : "null"; // nan and inf are no JSON
        return *this;
    }

    JsonWriter& integer (int v)
    {
        separate();
        out += std::to_string (v);
        return *this;
    }

    JsonWriter& boolean (bool v)
    {
        separate();
        out += v ? "true" : "false";
        return *this;
    }

    JsonWriter& text (const std::string& v)
    {
        separate();
        out += jsonString (v);
        return *this;
    }

    // separate() runs first, so a second object in an array gets its comma. The flag is then
    // reset, so the container's first entry gets none. After key() the flag is already true, so
    // the bracket follows the colon directly.
    JsonWriter& open (char bracket)
    {
        separate();
        out += bracket;
        firstInContainer = true;
        return *this;
    }

    // No separate() here, because a closing bracket never takes a comma: an empty container, where
    // open() left the flag true, gives "[]". Clearing the flag makes the next sibling after the
    // container take a comma.
    JsonWriter& close (char bracket)
    {
        out += bracket;
        firstInContainer = false;
        return *this;
    }

    const std::string& str() const { return out; }

private:
    // A comma before every token that follows a sibling.
    void separate()
    {
        if (!firstInContainer)
            out += ',';
        firstInContainer = false;
    }

    std::string out;
    // Starts true, so the root '{' written by toJson has no comma before it.
    bool firstInContainer = true;
};

void writeHeadline (JsonWriter& w, const AnalysisResult& r)
{
    w.key ("valid").boolean (r.valid);
    w.key ("duration").number (r.duration);
    w.key ("active").number (r.activeSeconds);
    w.key ("mode").text (modeText (r.mode));
    w.key ("tonic").integer (r.tonic);
    w.key ("minor").boolean (r.minor);
    w.key ("key").text (keyText (r.tonic, r.minor));
    w.key ("confidence").number (r.confidence);
    w.key ("noteSetConfidence").number (r.noteSetConfidence);
    w.key ("keyUnknown").boolean (r.keyUnknown);
    w.key ("keyReady").boolean (r.keyReady);
    w.key ("ambiguous").boolean (r.ambiguous);
}

void writeTuningAndTempo (JsonWriter& w, const AnalysisResult& r)
{
    w.key ("tuningOffsetCents").number (r.tuningOffsetCents);
    w.key ("tuningHz").number (r.tuningHz);
    w.key ("tuningConfidence").number (r.tuningConfidence);
    w.key ("tuningStability").number (r.tuningStability);
    w.key ("globalPitchOffsetCents").number (r.globalPitchOffsetCents);
    w.key ("transposeSemitones").integer (r.transposeSemitones);
    w.key ("fineTuneCents").number (r.fineTuneCents);
    w.key ("hasTempo").boolean (r.hasTempo);
    w.key ("bpm").number (r.bpm);
    w.key ("bpmConfidence").number (r.bpmConfidence);
    w.key ("halfTime").number (r.halfTime);
    w.key ("doubleTime").number (r.doubleTime);
    w.key ("tempoDrift").number (r.tempoDrift);
}

/** An array of objects, one per element, each written by writeMembers. */
template <typename Items, typename WriteMembers>
void writeObjects (JsonWriter& w, const char* name, const Items& items, WriteMembers writeMembers)
{
    // An empty range writes "name":[] because close() adds no comma.
    w.key (name).open ('[');
    for (const auto& item : items)
    {
        w.open ('{');
        writeMembers (item);
        w.close ('}');
    }
    w.close (']');
}

void writeKeyLists (JsonWriter& w, const AnalysisResult& r)
{
    writeObjects (w, "candidates", r.candidates,
                  [&w] (const KeyCandidate& c)
                  {
                      w.key ("key").text (keyName (c.tonic, c.minor));
                      w.key ("score").number (c.score);
                      w.key ("chroma").number (c.chroma);
                  });
    writeObjects (w, "alternatives", r.alternatives,
                  [&w] (const AlternativeSetting& a)
                  {
                      w.key ("key").text (keyName (a.tonic, a.minor));
                      w.key ("relation").text (relationText (a.relation));
                      w.key ("score").number (a.score);
                      w.key ("support").text (supportText (a.support));
                  });
    writeObjects (w, "vocalAlternatives", r.vocalAlternatives,
                  [&w] (const AlternativeSetting& a)
                  {
                      w.key ("key").text (keyName (a.tonic, a.minor));
                      w.key ("relation").text (relationText (a.relation));
                      w.key ("vocalFit").number (a.vocalFit);
                  });
}

void writeSeries (JsonWriter& w, const AnalysisResult& r)
{
    writeObjects (w, "timeline", r.timeline,
                  [&w] (const KeySegment& s)
                  {
                      w.key ("start").number (s.start);
                      w.key ("end").number (s.end);
                      w.key ("key").text (keyName (s.tonic, s.minor));
                  });
    writeObjects (w, "tempoSegments", r.tempoSegments,
                  [&w] (const TempoSegment& s)
                  {
                      w.key ("start").number (s.start);
                      w.key ("end").number (s.end);
                      w.key ("bpm").number (s.bpm);
                  });
    // Chroma holds bare numbers, so it is written by hand rather than through writeObjects. Each
    // float widens to double and goes through the same non-finite check as every other number.
    w.key ("chroma").open ('[');
    for (const float v : r.chroma)
        w.number (v);
    w.close (']');
    writeObjects (w, "chords", r.chords,
                  [&w] (const ChordEvent& c)
                  {
                      w.key ("t").number (c.start);
                      w.key ("chord").text (c.name());
                  });
}
} // namespace

std::string toJson (const AnalysisResult& result)
{
    JsonWriter w;
    // The order of these calls is the order of members in the document. Each section writes its
    // key/value pairs straight into this root object, with no braces of its own.
    w.open ('{');
    writeHeadline (w, result);
    writeTuningAndTempo (w, result);
    writeKeyLists (w, result);
    writeSeries (w, result);
    w.close ('}');
    return w.str();
}
} // namespace lyr
