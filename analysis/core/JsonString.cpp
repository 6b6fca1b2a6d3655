#include "analysis/core/JsonString.h"

namespace lyr
{
namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

/** The two-byte escape of a tab, line feed or carriage return; 0 for any other byte. */
char shortForm (unsigned char byte)
{
    switch (byte)
    {
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}
} // namespace

std::string jsonString (const std::string& text, ControlBytes controls)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte >= 0x20)
        {
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        else if (const char letter = shortForm (byte); controls == ControlBytes::ShortForms && letter != 0)
        {
            out += '\\';
            out += letter;
        }
        else
        {
            // A raw control byte would make the document invalid JSON.
            out += "\\u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
    }
    return out + "\"";
}
} // namespace lyr
