#pragma once
// Pieces of text that the text report and the JSON export share. Their numbers are written by
// fixedText (analysis/core/ClassicLocale.h).
#include "analysis/core/AnalysisTypes.h"

#include <string>

namespace lyr
{
/** "Automatic", "Full Mix", "Vocal", "Instrument" or "Bass"; "?" for any other code. [any thread] */
const char* modeText (AnalysisMode mode) noexcept;

/** keyName of the tonic and mode, or "--" when the tonic is negative (no key). [any thread] */
std::string keyText (int tonic, bool minor);
} // namespace lyr
