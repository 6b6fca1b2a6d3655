/*
 * Tests a small JSON value type with its writer and parser. It covers number formatting
 * independent of the C locale, compact and indented layout, string escaping, and member set and
 * lookup. It also covers round trips, the parser's leniencies, its error messages with byte
 * offsets and its nesting limit. A Value's type field goes with whichever of numberValue,
 * stringValue, boolValue, items or members the test fills. parse throws std::runtime_error on bad
 * input.
 */
#include "plugin/state/Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
using lyr::json::Type;
using lyr::json::Value;

using lyr::json::makeArray;
using lyr::json::makeBool;
using lyr::json::makeNumber;
using lyr::json::makeString;

// Returns the thrown message, or "parsed" when nothing is thrown, so a case that wrongly succeeds
// fails the comparison visibly.
std::string parseError (const std::string& text)
{
    try
    {
        lyr::json::parse (text);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "parsed";
}

//==============================================================================
TEST (JsonWriter, NumbersAreWrittenAsTheStateExpects)
{
    // Six significant digits: 123456.7 is written 123457 and 1e15 goes to exponent form. Whole
    // numbers drop the fraction, and NaN or infinity become null.
    const struct
    {
        double x;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {-0.0, "-0"},
        {1e15, "1e+15"},
        {123456.7, "123457"},
        {0.0001234567, "0.000123457"},
        {0.7, "0.7"},
        {-42.0, "-42"},
        {440.0, "440"},
        {2.5, "2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeNumber (c.x).dump(), c.text) << c.x;
}

TEST (JsonWriter, NumbersIgnoreTheUserLocale)
{
    // A comma-decimal locale must not change what is written or read.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ (makeNumber (0.7).dump(), "0.7");
    EXPECT_EQ (lyr::json::parse ("2.25").numberValue, 2.25);
    // Restored by hand: the EXPECTs above do not return early, so this runs even when they fail,
    // and later tests do not see the comma locale.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (JsonWriter, CompactAndIndentedForms)
{
    Value inner;
    inner.type = Type::Array;
    inner.items = {makeNumber (1), makeNumber (2)};
    Value doc;
    doc.set ("a", makeNumber (1));
    doc.set ("b", inner);
    doc.set ("c", Value{});
    EXPECT_EQ (doc.dump(), "{\"a\":1,\"b\":[1,2],\"c\":null}");
    EXPECT_EQ (doc.dump (2), "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": null\n}");
    EXPECT_EQ (makeArray().dump(), "[]");
    Value object;
    object.type = Type::Object;
    EXPECT_EQ (object.dump(), "{}");
}

TEST (JsonWriter, ATypeOutsideTheKnownOnesIsWrittenAsNull)
{
    Value v = makeNumber (1);
    // 9 is outside the enumerators the writer handles.
    v.type = static_cast<Type> (9);
    EXPECT_EQ (v.dump(), "null");
}

TEST (JsonWriter, EscapesQuotesBackslashesAndControlBytesOnly)
{
    // Only the quote, the backslash and bytes below 0x20 are escaped; '/', 0xC3 and 0x7F pass
    // through unchanged.
    EXPECT_EQ (makeString ("\"\\\n\x01\r\t/\xC3\x7F").dump(), "\"\\\"\\\\\\n\\u0001\\r\\t/\xC3\x7F\"");
}

TEST (JsonValue, SetReplacesAndLookupReturnsTheFirstMember)
{
    Value v;
    v.set ("k", makeNumber (1));
    v.set ("k", makeNumber (2));
    ASSERT_EQ (v.members.size(), 1u);
    EXPECT_EQ (v["k"].numberValue, 2.0);

    // parse keeps duplicate keys in order while set replaces in place, and lookup returns the
    // first match.
    const auto parsed = lyr::json::parse ("{\"k\":1,\"k\":2}");
    EXPECT_EQ (parsed.members.size(), 2u);
    EXPECT_EQ (parsed["k"].numberValue, 1.0);

    // A missing key, a number or an array all look up as Null instead of throwing.
    EXPECT_EQ (parsed["missing"].type, Type::Null);
    EXPECT_EQ (makeNumber (3)["k"].type, Type::Null);
    EXPECT_EQ (lyr::json::parse ("[1]")["k"].type, Type::Null);
}

//==============================================================================
TEST (JsonParser, RoundTripsWhatItWrites)
{
    Value doc;
    // Raw UTF-8 bytes, a quote and a newline must survive writing and parsing back.
    doc.set ("name", makeString ("C\xC3\xA9line \"live\"\n"));
    doc.set ("pi", makeNumber (3.14159));
    doc.set ("big", makeNumber (1e300));
    doc.set ("flag", makeBool (true));
    auto list = makeArray();
    for (int i = 0; i < 24; ++i)
        list.items.push_back (makeNumber (i * 0.125));
    doc.set ("list", list);

    const auto back = lyr::json::parse (doc.dump());
    EXPECT_EQ (back.dump(), doc.dump());
    EXPECT_EQ (back["name"].stringValue, doc["name"].stringValue);
    EXPECT_TRUE (back["flag"].boolValue);
    EXPECT_EQ (back["big"].numberValue, 1e300);
    EXPECT_EQ (lyr::json::parse (doc.dump (2)).dump(), doc.dump());
}

TEST (JsonParser, AcceptsLeadingWhitespaceAndIgnoresTrailingText)
{
    // Beyond strict JSON, one value is read and the rest of the text is ignored, and numbers take
    // a plus sign, hex, inf and nan. 1e999 overflows a double, so either infinity or NaN is
    // accepted.
    EXPECT_EQ (lyr::json::parse (" \n\t\r 12 garbage").numberValue, 12.0);
    EXPECT_EQ (lyr::json::parse ("+5").numberValue, 5.0);
    EXPECT_EQ (lyr::json::parse ("0x10").numberValue, 16.0);
    EXPECT_TRUE (std::isinf (lyr::json::parse ("-inf").numberValue));
    EXPECT_EQ (lyr::json::parse ("{\"a\":1}{\"b\":2}")["a"].numberValue, 1.0);
    EXPECT_TRUE (std::isnan (lyr::json::parse ("nan").numberValue));
    EXPECT_TRUE (std::isinf (lyr::json::parse ("1e999").numberValue) ||
                 std::isnan (lyr::json::parse ("1e999").numberValue));
}

TEST (JsonParser, UnicodeEscapesGiveOneByte)
{
    EXPECT_EQ (lyr::json::parse ("\"\\u0041\"").stringValue, "A");
    // Only the low byte of the escape's value is kept, so 0x20ac gives 0xAC; an unknown escape
    // yields the escaped character itself.
    EXPECT_EQ (lyr::json::parse ("\"\\u20ac\"").stringValue, "\xAC");
    EXPECT_EQ (lyr::json::parse ("\"a\\/b\\q\"").stringValue, "a/bq");
    // Cut short inside the escape: the bytes present are used and the string ends there.
    EXPECT_EQ (lyr::json::parse ("\"\\u4").stringValue, std::string (1, '\x04'));
    EXPECT_EQ (lyr::json::parse ("\"\\u").stringValue, std::string (1, '\0'));
    // A backslash as the last byte adds a zero byte, and an unclosed string simply ends with the
    // input.
    EXPECT_EQ (lyr::json::parse ("\"ab\\").stringValue, std::string ("ab") + '\0');
    EXPECT_EQ (lyr::json::parse ("\"open").stringValue, "open");
}

TEST (JsonParser, ErrorsNameTheReasonAndTheByte)
{
    // Offsets are byte positions: "   " fails at 3, the end after the whitespace, and "[1 2]"
    // fails at 3, where the 2 stands instead of a comma.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "json: unexpected end at 0"},
        {"   ", "json: unexpected end at 3"},
        {"tru", "json: bad value at 0"},
        {"[1 2]", "json: expected , or ] at 3"},
        {"{\"a\" 5}", "json: expected : at 6"},
        {"{5:1}", "json: expected key at 1"},
        {"{\"a\":1", "json: expected , or } at 6"},
        {"{\"a\":1,", "json: expected key at 7"},
        {"[1,", "json: unexpected end at 3"},
        {"{\"a\":", "json: unexpected end at 5"},
        {"[-]", "json: bad value at 1"},
        {"[+-1]", "json: bad value at 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseError (c.text), c.error) << c.text;
}

TEST (JsonParser, RefusesNestingDeeperThanTheLimit)
{
    // kMaxDepth levels parse. The bracket that would open one more, at offset kMaxDepth, is
    // refused long before the 100000 brackets end.
    const std::string ok = std::string (lyr::json::kMaxDepth, '[') + std::string (lyr::json::kMaxDepth, ']');
    EXPECT_NO_THROW (lyr::json::parse (ok));
    const std::string deep (100000, '[');
    EXPECT_EQ (parseError (deep), "json: nesting too deep at " + std::to_string (lyr::json::kMaxDepth));
    std::string objects;
    for (int i = 0; i < 1000; ++i)
        objects += "{\"a\":";
    // Each object level takes five bytes, so only the reason is checked, not the offset.
    EXPECT_NE (parseError (objects).find ("nesting too deep"), std::string::npos);
}
} // namespace
