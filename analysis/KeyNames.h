#pragma once
// The one source of pitch-class and key names, and the small music helpers built on them.
#include "analysis/AnalysisResult.h"

#include <string>

namespace lyr
{
/** "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"; any int, taken modulo 12. */
const char* pitchClassName (int pitchClass) noexcept;

/** For example "A Minor", "Bb Major". */
std::string keyName (int pitchClass, bool minor);
} // namespace lyr
