#pragma once
// Pieces of text that the text report, the JSON export and the cents text share. Numbers are
// written as in the "C" locale, whatever the process's, into strings that grow as needed.
#include "analysis/core/AnalysisTypes.h"

#include <string>

namespace lyr
{
/** The value in fixed-point notation with `decimals` digits after the point, as printf's "%.Nf"
    would print it in the "C" locale (so NaN reads "nan" and infinities "inf" or "-inf"), right
    aligned in at least `width` characters, with a '+' before non-negative values when plusSign.
    No digit grouping; huge values are written in full. [any thread] */
std::string fixedText (double value, int decimals, int width = 0, bool plusSign = false);

/** "Automatic", "Full Mix", "Vocal", "Instrument" or "Bass"; "?" for any other code. [any thread] */
const char* modeText (AnalysisMode mode) noexcept;

/** keyName of the tonic and mode, or "--" when the tonic is negative (no key). [any thread] */
std::string keyText (int tonic, bool minor);
} // namespace lyr
