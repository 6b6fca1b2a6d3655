#pragma once
// Number text that means the same under every user locale: a host running in a comma-decimal
// locale must neither write "0,7" into a saved project nor read "0.3" as 0. Every number the
// reports, the JSON export, the saved state and the window write goes through here.
#include <string>

namespace lyr
{
/** strtod as in the "C" locale (decimal, hexadecimal, inf, nan, leading white space and sign).
    end, when given, receives the first byte not read. [any thread] */
double parseDoubleClassic (const char* text, const char** end = nullptr);

/** printf of the arguments as in the "C" locale, into a string of exactly the needed length (no
    value is ever cut short); empty on an encoding error. [any thread] */
[[gnu::format (printf, 1, 2)]] std::string formatClassic (const char* format, ...);

/** The value in fixed-point notation with `decimals` digits after the point, as printf's "%.Nf"
    would print it in the "C" locale (so NaN reads "nan" and infinities "inf" or "-inf"), right
    aligned in at least `width` characters, with a '+' before non-negative values when plusSign.
    No digit grouping; huge values are written in full. [any thread] */
std::string fixedText (double value, int decimals, int width = 0, bool plusSign = false);
} // namespace lyr
