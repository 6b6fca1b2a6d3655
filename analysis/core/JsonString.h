#pragma once
// The JSON string literal of a text, for every JSON document the system writes: the export of a
// result and the saved plug-in state.
#include <string>

namespace lyr
{
/** How bytes below 0x20 are written: all as \u00xx, or tab, line feed and carriage return as \t,
    \n and \r and the rest as \u00xx. Each document keeps the form it has always had. */
enum class ControlBytes
{
    Hex,
    ShortForms
};

/** The text between double quotes, with a backslash before every backslash and double quote,
    bytes below 0x20 escaped as `controls` says (lower-case hex digits), every other byte (UTF-8
    included) unchanged. [any thread] */
std::string jsonString (const std::string& text, ControlBytes controls = ControlBytes::Hex);
} // namespace lyr
