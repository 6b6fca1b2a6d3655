#include "io/report/CentsText.h"

#include "analysis/core/ClassicLocale.h"

#include <cmath>

namespace lyr
{
namespace
{
// Below half the last printed digit the text would read "-0.0"; the one-decimal form prints 0 instead.
constexpr double kZeroBelow = 0.05;

// A printed number that rounded to zero keeps the sign of the value; zero reads better unsigned-positive.
void dropNegativeZero (std::string& text)
{
    if (text.empty() || text[0] != '-')
        return;
    bool anyDigit = false;
    for (std::size_t i = 1; i < text.size() && text[i] != ' '; ++i)
    {
        if (text[i] >= '1' && text[i] <= '9')
            return;
        anyDigit = anyDigit || text[i] == '0';
    }
    if (anyDigit) // "-inf" stays as it is
        text[0] = '+';
}
} // namespace

std::string centsString (double cents, int decimals)
{
    if (std::isnan (cents))
        cents = std::abs (cents); // one spelling, whatever the NaN's sign bit
    else if (decimals > 0 && std::abs (cents) < kZeroBelow)
        cents = 0.0;

    // Grows as needed and ignores the process locale: "+443.1 cents", never "+443,1 cents".
    std::string text = fixedText (cents, decimals == 0 ? 0 : 1, 0, true) + " cents";
    dropNegativeZero (text);
    return text;
}
} // namespace lyr
