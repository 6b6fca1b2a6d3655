/*
 * Turns an analysis mode or a key into display text, with "?" for a mode code outside the table
 * and "--" for a negative tonic.
 */
#include "io/report/ReportText.h"

#include "analysis/core/KeyNames.h"

#include <iterator>

namespace lyr
{
namespace
{
// Indexed by the AnalysisMode code.
constexpr const char* kModeTexts[] = {"Automatic", "Full Mix", "Vocal", "Instrument", "Bass"};
} // namespace

const char* modeText (AnalysisMode mode) noexcept
{
    const int code = static_cast<int> (mode);
    // The bounds test runs before indexing, so a cast from any integer stays inside kModeTexts.
    return code >= 0 && code < static_cast<int> (std::size (kModeTexts)) ? kModeTexts[code] : "?";
}

std::string keyText (int tonic, bool minor)
{
    return tonic < 0 ? std::string ("--") : keyName (tonic, minor);
}
} // namespace lyr
