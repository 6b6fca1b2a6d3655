// The JSON export, read back with the project's own JSON parser. (The run's Python check,
// check_json.sh, reads the same kinds of documents with a strict parser.)
#include "io/report/JsonExport.h"

#include "GermanLocale.h"
#include "SampleResults.h"
#include "analysis/core/JsonString.h"
#include "plugin/state/Json.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace
{
using lyr::AnalysisResult;
using lyr::toJson;
using lyr::json::Value;

// The top-level members in the order toJson writes them, 32 in all. Three tests compare the parsed
// member names with this list, so adding, dropping, renaming or moving a member in the export must
// be matched here.
const std::vector<std::string> kMemberOrder = {"valid",
                                               "duration",
                                               "active",
                                               "mode",
                                               "tonic",
                                               "minor",
                                               "key",
                                               "confidence",
                                               "noteSetConfidence",
                                               "keyUnknown",
                                               "keyReady",
                                               "ambiguous",
                                               "tuningOffsetCents",
                                               "tuningHz",
                                               "tuningConfidence",
                                               "tuningStability",
                                               "globalPitchOffsetCents",
                                               "transposeSemitones",
                                               "fineTuneCents",
                                               "hasTempo",
                                               "bpm",
                                               "bpmConfidence",
                                               "halfTime",
                                               "doubleTime",
                                               "tempoDrift",
                                               "candidates",
                                               "alternatives",
                                               "vocalAlternatives",
                                               "timeline",
                                               "tempoSegments",
                                               "chroma",
                                               "chords"};

/** Parses a whole document: the parser must read it to its last byte, and no raw control byte
    may stand in it (the project's parser lets one through inside a string; JSON does not). */
Value parseWhole (const std::string& text)
{
    // The cast to unsigned char lets UTF-8 bytes through, since those of 0x80 and up are negative
    // as a plain char; 0x7F also passes, as JSON allows it raw. EXPECT is used because an ASSERT
    // cannot stand in a function that returns a Value, and the parse below still reports its own
    // findings.
    for (const char c : text)
        EXPECT_GE (static_cast<unsigned char> (c), 0x20u) << "raw control byte in the document";
    // The parser object is built directly so that its read position can be checked once value()
    // returns.
    lyr::json::detail::Parser parser{text};
    Value v = parser.value();
    // pos equal to the size means the value ended on the last byte; a second value or anything
    // else left unread after the first would stop it short.
    EXPECT_EQ (parser.pos, text.size()) << "text after the document";
    return v;
}

// Names come in the order members holds them, so comparing the result with kMemberOrder checks
// order as well as presence and also catches a duplicate member.
std::vector<std::string> memberNames (const Value& object)
{
    std::vector<std::string> names;
    for (const auto& m : object.members)
        names.push_back (m.first);
    return names;
}

//==============================================================================
// An invalid, default result still writes every member, each with its default value, so a reader
// never has to ask whether a member is there.
TEST (JsonExport, DefaultResultGivesEveryMemberWithItsDefault)
{
    // Every number has four decimals, tonic and transposeSemitones are bare integers, empty lists
    // are [] rather than null or absent, chroma is still twelve zeros, and no whitespace appears
    // anywhere.
    const std::string expected =
        "{\"valid\":false,\"duration\":0.0000,\"active\":0.0000,\"mode\":\"Full Mix\",\"tonic\":-1,\"minor\":false,"
        "\"key\":\"--\",\"confidence\":0.0000,\"noteSetConfidence\":0.0000,\"keyUnknown\":true,\"keyReady\":false,"
        "\"ambiguous\":false,\"tuningOffsetCents\":0.0000,\"tuningHz\":440.0000,\"tuningConfidence\":0.0000,"
        "\"tuningStability\":0.0000,\"globalPitchOffsetCents\":0.0000,\"transposeSemitones\":0,"
        "\"fineTuneCents\":0.0000,\"hasTempo\":false,\"bpm\":0.0000,\"bpmConfidence\":0.0000,\"halfTime\":0.0000,"
        "\"doubleTime\":0.0000,\"tempoDrift\":0.0000,\"candidates\":[],\"alternatives\":[],"
        "\"vocalAlternatives\":[],\"timeline\":[],\"tempoSegments\":[],"
        "\"chroma\":[0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000],"
        "\"chords\":[]}";
    const std::string doc = toJson (AnalysisResult{});
    EXPECT_EQ (doc, expected);
    // The exact string catches spacing and number format; this parse then shows the same text is
    // one whole JSON object with its members in order.
    EXPECT_EQ (memberNames (parseWhole (doc)), kMemberOrder);
}

// The full sample with two candidates, a negative transpose and a negative tuning offset.
AnalysisResult shortFullResult()
{
    // resize(2) keeps the two strongest candidates, A Minor and C Major, so the whole list fits in
    // one hand-written piece. The values -2 and -3.25 make both an integer and a four-decimal
    // number carry a minus sign.
    auto r = test::fullResult();
    r.candidates.resize (2);
    r.transposeSemitones = -2;
    r.tuningOffsetCents = -3.25;
    return r;
}

// The document of shortFullResult(), piece by piece, written out by hand from the sample's values
// ("%.4f" numbers, members in their fixed order); the relation 12 and support 7 fall back to ""
// and "possible".
void expectShortFullDocument (const std::string& doc)
{
    // Each piece is a run of the document, and the members between pieces are not checked here.
    // For example, tuningHz 443.19 is written 443.1900, and the float 0.013f is written 0.0130.
    const char* const pieces[] = {
        "{\"valid\":true,\"duration\":1234.5600,\"active\":1201.2000,\"mode\":\"Vocal\",\"tonic\":9,\"minor\":true,"
        "\"key\":\"A Minor\",",
        "\"tuningOffsetCents\":-3.2500,\"tuningHz\":443.1900,",
        "\"transposeSemitones\":-2,",
        "\"candidates\":[{\"key\":\"A Minor\",\"score\":0.6100,\"chroma\":0.8300},"
        "{\"key\":\"C Major\",\"score\":0.2200,\"chroma\":0.7900}],",
        "\"alternatives\":[{\"key\":\"C Major\",\"relation\":\"Relative major\",\"score\":0.2200,"
        "\"support\":\"strong alternative\"},{\"key\":\"E Minor\",\"relation\":\"Dominant key (a fifth up)\","
        "\"score\":0.0800,\"support\":\"plausible\"},{\"key\":\"F Major\",\"relation\":\"\",\"score\":0.0130,"
        "\"support\":\"possible\"}],",
        "\"vocalAlternatives\":[{\"key\":\"A Minor\",\"relation\":\"Primary\",\"vocalFit\":0.9400},"
        "{\"key\":\"D Minor\",\"relation\":\"Subdominant key (a fifth down)\",\"vocalFit\":0.8800}],",
        "\"timeline\":[{\"start\":0.0000,\"end\":610.2000,\"key\":\"A Minor\"},"
        "{\"start\":610.2000,\"end\":1234.5600,\"key\":\"C Major\"}],",
        "\"tempoSegments\":[{\"start\":0.0000,\"end\":610.2000,\"bpm\":120.0000},"
        "{\"start\":610.2000,\"end\":1234.5600,\"bpm\":124.5000}],",
        "\"chroma\":[1.0000,0.1200,0.5500,0.0800,0.6100,0.4700,0.0500,0.5200,0.0900,0.9700,0.0600,0.3300],",
        "\"chords\":[{\"t\":0.0000,\"chord\":\"Am\"},{\"t\":2.0000,\"chord\":\"F\"},{\"t\":4.0000,\"chord\":\"G7\"},"
        "{\"t\":65.4000,\"chord\":\"Cmaj7\"},{\"t\":611.0000,\"chord\":\"Em7\"},{\"t\":1230.0000,\"chord\":\"Bdim\"}]}",
    };
    // Pieces are found anywhere and in any order; member order is proved against kMemberOrder in
    // the other tests, not here.
    for (const char* piece : pieces)
        EXPECT_NE (doc.find (piece), std::string::npos) << piece;
    // The document must end on the closing brace with no newline after it; JsonSamples adds its
    // own line breaks.
    EXPECT_EQ (doc.back(), '}');
}

TEST (JsonExport, FullResultIsWrittenExactly)
{
    // This runs under the default locale; the same check runs again under test::UnderGermanLocale
    // at the end of the file.
    expectShortFullDocument (toJson (shortFullResult()));
}

TEST (JsonExport, KeyFieldsRoundTripThroughTheParser)
{
    // This is the untrimmed sample, so the candidate list holds all 24 keys.
    const auto r = test::fullResult();
    const Value v = parseWhole (toJson (r));
    ASSERT_EQ (memberNames (v), kMemberOrder);
    EXPECT_TRUE (v["valid"].boolValue);
    // Exact equality relies on the parser reading 1234.5600 to the same double as the literal
    // 1234.56. The float fields above are compared within 5e-5, half of the last written digit,
    // because 0.72f is not the double 0.72.
    EXPECT_EQ (v["duration"].numberValue, 1234.56);
    EXPECT_EQ (v["mode"].stringValue, "Vocal");
    EXPECT_EQ (v["tonic"].numberValue, 9);
    EXPECT_TRUE (v["minor"].boolValue);
    EXPECT_EQ (v["key"].stringValue, "A Minor");
    EXPECT_NEAR (v["confidence"].numberValue, r.confidence, 5e-5);
    EXPECT_NEAR (v["noteSetConfidence"].numberValue, r.noteSetConfidence, 5e-5);
    EXPECT_FALSE (v["keyUnknown"].boolValue);
    EXPECT_TRUE (v["keyReady"].boolValue);
    EXPECT_EQ (v["tuningHz"].numberValue, 443.19);
    EXPECT_EQ (v["globalPitchOffsetCents"].numberValue, 112.5);
    EXPECT_EQ (v["transposeSemitones"].numberValue, -1);
    EXPECT_EQ (v["bpm"].numberValue, 121.96);

    ASSERT_EQ (v["candidates"].items.size(), 24u); // all of them, not the report's six
    EXPECT_EQ (v["candidates"].items[0]["key"].stringValue, "A Minor");
    // Entries keep the sample's order: index 5 is the last of the six strongest, F Major.
    EXPECT_EQ (v["candidates"].items[5]["key"].stringValue, "F Major");
    EXPECT_EQ (v["alternatives"].items.size(), 3u);
    // Written whatever hasVocal says.
    auto noVocal = r;
    noVocal.hasVocal = false;
    EXPECT_EQ (parseWhole (toJson (noVocal))["vocalAlternatives"].items.size(), 2u);
    ASSERT_EQ (v["timeline"].items.size(), 2u);
    EXPECT_EQ (v["timeline"].items[1]["key"].stringValue, "C Major");
    EXPECT_EQ (v["tempoSegments"].items[1]["bpm"].numberValue, 124.5);
    ASSERT_EQ (v["chroma"].items.size(), 12u);
    // The field is the float 0.97f, but 0.9700 reads back as the double 0.97, so the test compares
    // with the double literal exactly.
    EXPECT_EQ (v["chroma"].items[9].numberValue, 0.97);
    ASSERT_EQ (v["chords"].items.size(), 6u);
    EXPECT_EQ (v["chords"].items[3]["chord"].stringValue, "Cmaj7");
    EXPECT_EQ (v["chords"].items[5]["t"].numberValue, 1230.0);
}

// nan and inf as the stream writes them are not JSON; they become null, and nothing else moves.
TEST (JsonExport, NonFiniteNumbersAreNull)
{
    // In this sample the top-level numbers and the numbers inside each list are NaN or infinite,
    // while integers, booleans and strings keep the full sample's values.
    const std::string doc = toJson (test::nonFiniteResult());
    // As a value, never inside a text ("Subdominant" holds "nan").
    for (const char* before : {":", ",", "["})
        for (const char* word : {"nan", "-nan", "inf", "-inf"})
            EXPECT_EQ (doc.find (std::string (before) + word), std::string::npos) << before << word;

    const Value v = parseWhole (doc);
    // The member list is unchanged, so each null stands exactly where its number was.
    EXPECT_EQ (memberNames (v), kMemberOrder);
    // These are the fifteen top-level numbers the sample makes non-finite; the active member is
    // written from activeSeconds.
    for (const char* name : {"duration", "active", "confidence", "noteSetConfidence", "tuningOffsetCents", "tuningHz",
                             "tuningConfidence", "tuningStability", "globalPitchOffsetCents", "fineTuneCents", "bpm",
                             "bpmConfidence", "halfTime", "doubleTime", "tempoDrift"})
        EXPECT_EQ (v[name].type, lyr::json::Type::Null) << name;
    // One entry of each list stands for the rest; chroma item 11 is the last of the twelve.
    EXPECT_EQ (v["candidates"].items[0]["score"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["candidates"].items[0]["chroma"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["alternatives"].items[0]["score"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["vocalAlternatives"].items[0]["vocalFit"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["timeline"].items[0]["end"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["tempoSegments"].items[0]["start"].type, lyr::json::Type::Null);
    EXPECT_EQ (v["chroma"].items[11].type, lyr::json::Type::Null);
    EXPECT_EQ (v["chords"].items[0]["t"].type, lyr::json::Type::Null);
    // A null t leaves the chord name beside it intact.
    EXPECT_EQ (v["chords"].items[0]["chord"].stringValue, "Am");
}

TEST (JsonExport, HugeNumbersAreWrittenInFull)
{
    auto r = test::fullResult();
    // Written with four decimals like the other numbers, 1e300 runs past 300 digits, and exact
    // equality after parsing shows none was dropped. The value -1e12 puts a minus sign on a long
    // integer part.
    r.bpm = 1e300;
    r.duration = -1e12;
    const Value v = parseWhole (toJson (r));
    EXPECT_EQ (v["bpm"].numberValue, 1e300);
    EXPECT_EQ (v["duration"].numberValue, -1e12);
}

//==============================================================================
TEST (JsonString, HostileTextsReadBackUnchanged)
{
    // In both escape modes the result must pass the strict byte check in parseWhole, so every byte
    // below 0x20 has to come out escaped either way. The comparison with a std::string counts the
    // embedded NUL, so the NUL must read back too.
    for (const auto controls : {lyr::ControlBytes::Hex, lyr::ControlBytes::ShortForms})
        for (const auto& text : test::hostileTexts())
        {
            // Wrapping the quoted text in an object gives parseWhole a whole document to read to
            // its end.
            const std::string doc = "{\"text\":" + lyr::jsonString (text, controls) + "}";
            EXPECT_EQ (parseWhole (doc)["text"].stringValue, text) << doc;
        }
}

//==============================================================================
using JsonUnderGermanLocale = test::UnderGermanLocale;

TEST_F (JsonUnderGermanLocale, KeepsDecimalPointsAndNoGrouping)
{
    // Under test::UnderGermanLocale the same pieces must still match, so a decimal comma or a
    // grouping mark in a value such as 1234.5600 would break them.
    expectShortFullDocument (toJson (shortFullResult()));
}
} // namespace
