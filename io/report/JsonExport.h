#pragma once
// The JSON export of an analysis result, for programs. A writer only: nothing reads this format
// back, and it is not the saved plug-in state, which has keys of its own.
#include "analysis/core/AnalysisResult.h"

#include <string>

namespace lyr
{
/** The result as one compact JSON object on one line, no white space and no trailing line feed:
    every headline value, then the candidates (all of them, best first), the song and vocal
    alternatives, the key timeline, the tempo segments, the 12 chroma values and the chords.
    Every member is always written, whatever `valid` says. Numbers have exactly four decimals
    ("440.0000") as in the "C" locale whatever the process's; a value that is not finite is
    written as null, so the document always parses. [any thread] */
std::string toJson (const AnalysisResult& result);
} // namespace lyr
