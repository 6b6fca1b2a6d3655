#pragma once
// Number text that means the same under every user locale: a host running in a comma-decimal
// locale must neither write "0,7" into a saved project nor read "0.3" as 0.
#include <string>

namespace lyr
{
/** strtod as in the "C" locale (decimal, hexadecimal, inf, nan, leading white space and sign).
    end, when given, receives the first byte not read. [any thread] */
double parseDoubleClassic (const char* text, const char** end = nullptr);

/** snprintf of one double with a printf format such as "%.6g", as in the "C" locale. [any thread] */
std::string formatDoubleClassic (const char* format, double value);
} // namespace lyr
