#include "io/report/ReportText.h"

#include "analysis/core/KeyNames.h"

#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>

namespace lyr
{
namespace
{
// Indexed by the AnalysisMode code.
constexpr const char* kModeTexts[] = {"Automatic", "Full Mix", "Vocal", "Instrument", "Bass"};
} // namespace

std::string fixedText (double value, int decimals, int width, bool plusSign)
{
    // The classic locale keeps the point and drops grouping even under a comma-decimal global
    // locale; the stream's own conversion follows the "C" locale whatever setlocale chose.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    if (plusSign)
        out << std::showpos;
    out << std::fixed << std::setprecision (decimals) << std::setw (width) << value;
    return out.str();
}

const char* modeText (AnalysisMode mode) noexcept
{
    const int code = static_cast<int> (mode);
    return code >= 0 && code < static_cast<int> (std::size (kModeTexts)) ? kModeTexts[code] : "?";
}

std::string keyText (int tonic, bool minor)
{
    return tonic < 0 ? std::string ("--") : keyName (tonic, minor);
}
} // namespace lyr
