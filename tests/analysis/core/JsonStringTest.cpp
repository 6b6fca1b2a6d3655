/*
 * Checks jsonString's quoting: quotes and backslashes are escaped in both modes, and ControlBytes
 * decides whether newline, carriage return and tab get their short forms or hex escapes like the
 * other control bytes; byte 0x7F, the slash and bytes above 0x7F are copied unchanged.
 */
#include "analysis/core/JsonString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using lyr::ControlBytes;

struct QuotedCase
{
    std::string text;
    ControlBytes controls;
    std::string quoted;
};

TEST (JsonString, EscapesQuotesBackslashesAndControlBytes)
{
    // In ShortForms mode backspace and form feed still come out in hex.
    const QuotedCase cases[] = {
        {"", ControlBytes::Hex, "\"\""},
        {"Bb Major", ControlBytes::Hex, "\"Bb Major\""},
        {"a\\b\"c", ControlBytes::Hex, "\"a\\\\b\\\"c\""},
        {"tab\there\nnew", ControlBytes::Hex, "\"tab\\u0009here\\u000anew\""},
        {std::string ("\0\x1f\x7f", 3), ControlBytes::Hex, "\"\\u0000\\u001f\x7f\""},
        {"caf\xC3\xA9", ControlBytes::Hex, "\"caf\xC3\xA9\""},
        // The saved state's form: the three short escapes, the other control bytes in hex.
        {"\"\\\n\x01\r\t/\xC3\x7F", ControlBytes::ShortForms, "\"\\\"\\\\\\n\\u0001\\r\\t/\xC3\x7F\""},
        {std::string ("\0\x08\x0c\x1f", 4), ControlBytes::ShortForms, "\"\\u0000\\u0008\\u000c\\u001f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (lyr::jsonString (c.text, c.controls), c.quoted) << c.quoted;
}
} // namespace
