/*
 * Builds, writes and reads the JSON values of the saved state. A Value is a tagged record: the
 * builders set type and one payload member, set() turns a value into an Object with ordered
 * members, and dump() recurses through items and members to produce compact text or indented
 * lines. parse() hands the text to a detail::Parser. Its value() picks str(), object(), array() or
 * number() by the first character and recurses, with pos as the shared cursor and depth counting
 * the open containers. Every error goes through fail(), which throws with the byte offset.
 */
#include "plugin/state/Json.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/JsonString.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lyr::json
{
namespace
{
// Integral values below this are written without exponent (as "%.0f" would).
constexpr double kLargestPlainInteger = 1e15;

// Whole numbers below 1e15 in magnitude print without a decimal point, so 3.0 is written as "3"
// and -42.0 as "-42". Anything else gets six significant digits, so 3.14159265 becomes "3.14159"
// and 1e15 becomes "1e+15". Both formats go through formatClassic, so the decimal point never
// follows the user's locale.
std::string formatNumber (double x)
{
    if (!std::isfinite (x))
        return "null";
    const bool integral = std::floor (x) == x && std::abs (x) < kLargestPlainInteger;
    return formatClassic (integral ? "%.0f" : "%.6g", x);
}

std::string quoted (const std::string& s)
{
    return jsonString (s, ControlBytes::ShortForms);
}

// With indent 2 and level 3 this appends a newline and six spaces, while compact output (indent
// below zero) gets nothing at all.
void newline (std::string& out, int indent, int level)
{
    if (indent < 0)
        return;
    out += '\n';
    out.append (static_cast<std::size_t> (indent * level), ' ');
}
} // namespace

Value::Value() = default;
Value::~Value() = default;
Value::Value (const Value&) = default;
Value::Value (Value&&) noexcept = default;
Value& Value::operator= (const Value&) = default;
Value& Value::operator= (Value&&) noexcept = default;

// Switching type to Object leaves items and stringValue untouched. The search is linear, so a
// repeated key replaces the first match and keeps its position. The returned reference points into
// members and is invalidated by any later append that reallocates.
Value& Value::set (const std::string& key, Value v)
{
    type = Type::Object;
    for (auto& member : members)
        if (member.first == key)
        {
            member.second = std::move (v);
            return member.second;
        }
    members.emplace_back (key, std::move (v));
    return members.back().second;
}

const Value& Value::operator[] (const std::string& key) const
{
    // A function-local static, so the returned reference stays valid after the call for every
    // missing key.
    static const Value null;
    for (const auto& member : members)
        if (member.first == key)
            return member.second;
    return null;
}

// depth is this value's nesting level. Children are dumped at depth + 1 and the closing bracket
// goes on its own line at depth, so with indent 2 an object holding a:1 prints as an opening
// brace, a line of two spaces and "a": 1, then the closing brace.
std::string Value::dump (int indent, int depth) const
{
    switch (type)
    {
        case Type::Null:
            return "null";
        case Type::Bool:
            return boolValue ? "true" : "false";
        case Type::Number:
            return formatNumber (numberValue);
        case Type::String:
            return quoted (stringValue);
        case Type::Array:
        {
            // Empty containers stay on one line even in indented output.
            if (items.empty())
                return "[]";
            std::string out = "[";
            for (std::size_t i = 0; i < items.size(); ++i)
            {
                if (i > 0)
                    out += ',';
                newline (out, indent, depth + 1);
                out += items[i].dump (indent, depth + 1);
            }
            newline (out, indent, depth);
            return out + "]";
        }
        case Type::Object:
        {
            if (members.empty())
                return "{}";
            std::string out = "{";
            for (std::size_t i = 0; i < members.size(); ++i)
            {
                if (i > 0)
                    out += ',';
                newline (out, indent, depth + 1);
                // Keys go through the same escaping as string values.
                out += quoted (members[i].first);
                out += indent < 0 ? ":" : ": ";
                out += members[i].second.dump (indent, depth + 1);
            }
            newline (out, indent, depth);
            return out + "}";
        }
    }
    // Reached only when type holds a value outside the enum.
    return "null";
}

Value makeNumber (double x)
{
    Value v;
    v.type = Type::Number;
    v.numberValue = x;
    return v;
}

Value makeBool (bool b)
{
    Value v;
    v.type = Type::Bool;
    v.boolValue = b;
    return v;
}

Value makeString (const std::string& s)
{
    Value v;
    v.type = Type::String;
    v.stringValue = s;
    return v;
}

Value makeArray()
{
    Value v;
    v.type = Type::Array;
    return v;
}

// Only the first value is read, and whatever follows it in text is ignored.
Value parse (const std::string& text)
{
    detail::Parser parser{text};
    return parser.value();
}

namespace detail
{
void Parser::fail (const char* msg) const
{
    // pos is the byte offset where reading stopped, which can already be past the offending
    // character.
    throw std::runtime_error (std::string ("json: ") + msg + " at " + std::to_string (pos));
}

void Parser::skipWhitespace()
{
    // strchr also matches the terminating NUL of its set, so the extra test keeps an embedded NUL
    // byte from counting as whitespace.
    while (pos < text.size() && std::strchr (" \n\t\r", text[pos]) != nullptr && text[pos] != '\0')
        ++pos;
}

bool Parser::startsWith (const char* word) const
{
    // compare clips the length at the end of text, so a word cut short by the end of text does not
    // match.
    return text.compare (pos, std::strlen (word), word) == 0;
}

Value Parser::value()
{
    skipWhitespace();
    if (pos >= text.size())
        fail ("unexpected end");

    const char c = text[pos];
    if (c == '"')
    {
        Value v;
        v.type = Type::String;
        v.stringValue = str();
        return v;
    }
    if (c == '{' || c == '[')
    {
        // The limit is checked before entering a container, so at most kMaxDepth levels of
        // object() and array() are ever on the stack. depth is not restored when a nested call
        // throws, but parse builds a fresh Parser for each call.
        if (depth >= kMaxDepth)
            fail ("nesting too deep");
        ++depth;
        auto v = c == '{' ? object() : array();
        --depth;
        return v;
    }

    Value v;
    // The literals match by prefix only: "trueish" reads as true with pos left on "ish". A
    // surrounding container then rejects that text, while a top-level value ignores it.
    if (startsWith ("true"))
    {
        pos += 4;
        v.type = Type::Bool;
        v.boolValue = true;
    }
    else if (startsWith ("false"))
    {
        pos += 5;
        v.type = Type::Bool;
    }
    else if (startsWith ("null"))
        pos += 4;
    else
        v = number();
    return v;
}

Value Parser::number()
{
    // c_str is NUL-terminated, so the number reader cannot run past the end of text. If nothing is
    // consumed, no value starts here.
    const char* begin = text.c_str() + pos;
    const char* end = begin;
    Value v;
    v.numberValue = parseDoubleClassic (begin, &end);
    if (end == begin)
        fail ("bad value");
    v.type = Type::Number;
    pos += static_cast<std::size_t> (end - begin);
    return v;
}

Value Parser::object()
{
    Value v;
    v.type = Type::Object;
    // Steps over the '{' that value() saw.
    ++pos;
    skipWhitespace();
    if (pos < text.size() && text[pos] == '}')
    {
        ++pos;
        return v;
    }
    for (;;)
    {
        skipWhitespace();
        if (pos >= text.size() || text[pos] != '"')
            fail ("expected key");
        auto key = str();
        skipWhitespace();
        // The character after the key is consumed before the check, so a failure reports the
        // offset just past it.
        const char colon = pos < text.size() ? text[pos] : '\0';
        if (pos < text.size())
            ++pos;
        if (colon != ':')
            fail ("expected :");
        // value() skips the whitespace after the colon itself.
        auto member = value();
        // Duplicate keys are all kept in order, and operator[] later finds the first of them.
        v.members.emplace_back (std::move (key), std::move (member));
        skipWhitespace();
        const char next = pos < text.size() ? text[pos] : '\0';
        if (next == ',')
        {
            ++pos;
            continue;
        }
        if (next == '}')
        {
            ++pos;
            return v;
        }
        fail ("expected , or }");
    }
}

Value Parser::array()
{
    Value v;
    v.type = Type::Array;
    ++pos;
    skipWhitespace();
    if (pos < text.size() && text[pos] == ']')
    {
        ++pos;
        return v;
    }
    for (;;)
    {
        // A trailing comma before ']' makes value() fail on the bracket as a bad value.
        v.items.push_back (value());
        skipWhitespace();
        if (pos < text.size() && text[pos] == ',')
        {
            ++pos;
            continue;
        }
        break;
    }
    // A missing ']' at the end of text and any other character after an element both fail here.
    if (pos < text.size() && text[pos] == ']')
    {
        ++pos;
        return v;
    }
    fail ("expected , or ]");
}

std::string Parser::str()
{
    std::string out;
    // Steps over the opening quote. Reading runs to the closing quote or, when there is none, to
    // the end of text.
    ++pos;
    while (pos < text.size())
    {
        const char c = text[pos++];
        if (c == '"')
            return out;
        if (c != '\\')
        {
            out += c;
            continue;
        }
        if (pos >= text.size())
        {
            out += '\0'; // a trailing backslash
            return out;
        }
        const char e = text[pos++];
        if (e == 'n')
            out += '\n';
        else if (e == 'r')
            out += '\r';
        else if (e == 't')
            out += '\t';
        else if (e == 'u')
        {
            // Up to four hex digits (fewer at the end of the text); one byte, the low 8 bits.
            const std::size_t available = std::min<std::size_t> (4, text.size() - pos);
            unsigned code = 0;
            for (std::size_t i = 0; i < available; ++i)
            {
                const char h = text[pos + i];
                const int digit = (h >= '0' && h <= '9')   ? h - '0'
                                  : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                           : -1;
                if (digit < 0)
                    break;
                code = code * 16 + static_cast<unsigned> (digit);
            }
            out += static_cast<char> (code & 0xFF);
            pos += available;
        }
        else
            out += e;
    }
    return out;
}
} // namespace detail
} // namespace lyr::json
