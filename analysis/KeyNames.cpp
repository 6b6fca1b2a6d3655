/*
 * Maps pitch classes to fixed note names and builds key names such as "Bb Major" from them.
 */
#include "analysis/KeyNames.h"

namespace lyr
{
namespace
{
constexpr const char* kPitchClassNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
} // namespace

const char* pitchClassName (int pitchClass) noexcept
{
    // -1 wraps to 11, "B".
    return kPitchClassNames[((pitchClass % 12) + 12) % 12];
}

std::string keyName (int pitchClass, bool minor)
{
    return std::string (pitchClassName (pitchClass)) + (minor ? " Minor" : " Major");
}
} // namespace lyr
