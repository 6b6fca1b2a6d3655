#pragma once
// The small JSON library of the saved plug-in state: a value that keeps object members in
// insertion order, a writer and a parser. Numbers are written and read as in the "C" locale
// whatever the user's, so a project saved under a comma-decimal locale loads anywhere.
#include <string>
#include <utility>
#include <vector>

namespace lyr::json
{
/** What a Value holds. The numbers are those of the saved documents' reader and never change. */
enum class Type : int
{
    Null = 0,
    Bool = 1,
    Number = 2,
    String = 3,
    Array = 4,
    Object = 5
};

/** A JSON value with public members; builders fill type and the matching member directly. */
struct Value
{
    // Defined where Value is complete, so the containers of Values below may name it.
    Value();
    ~Value();
    Value (const Value&);
    Value (Value&&) noexcept;
    Value& operator= (const Value&);
    Value& operator= (Value&&) noexcept;

    Type type = Type::Null;
    bool boolValue = false;
    double numberValue = 0.0;
    std::string stringValue;
    std::vector<Value> items;                           // Array elements
    std::vector<std::pair<std::string, Value>> members; // Object members, in insertion order

    /** Makes this an Object and sets the first member named key (appending one if none). */
    Value& set (const std::string& key, Value v);

    /** The first member named key; a shared Null for a missing key or a non-object. Never throws. */
    const Value& operator[] (const std::string& key) const;

    /** indent < 0: compact, no whitespace at all; else one element per line, indent spaces a level.
        Non-finite numbers are written as null, so the output always parses back. */
    std::string dump (int indent = -1, int depth = 0) const;
};

/** Builders of the leaf values and of an empty array. */
Value makeNumber (double x);
Value makeBool (bool b);
Value makeString (const std::string& s);
Value makeArray();

/** Parses one value from the start of text. Lenient where our own documents lose nothing, so a
    host that pads or trims a state chunk still gets it back:
    - leading whitespace is skipped and any text after the value is ignored;
    - a string left open ends at the end of the text;
    - a number is whatever strtod (in the C locale) reads: a leading '+', hexadecimal, "inf" and
      "nan" included;
    - an unknown escape stands for its own byte (\q is q), and \u gives one byte, the low 8 bits
      of up to four hex digits.
    Throws std::runtime_error "json: <reason> at <byte offset>" only where no value can be read:
    an empty text, a bad value, a missing key, ':', ',' or closing bracket, and containers nested
    deeper than kMaxDepth. */
Value parse (const std::string& text);

/** Containers nested deeper than this are refused, so hostile input cannot exhaust the stack. */
inline constexpr int kMaxDepth = 64;

namespace detail
{
/** Recursive-descent parser over a NUL-terminated string; never reads past its end. */
struct Parser
{
    const std::string& text;
    std::size_t pos = 0;
    int depth = 0;

    Value value();
    std::string str();
    [[noreturn]] void fail (const char* msg) const;

private:
    void skipWhitespace();
    bool startsWith (const char* word) const;
    Value number();
    Value object();
    Value array();
};
} // namespace detail
} // namespace lyr::json
