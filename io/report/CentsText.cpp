#include "io/report/CentsText.h"

#include <cmath>
#include <cstdio>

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

    const char* format = decimals == 0 ? "%+.0f cents" : "%+.1f cents";
    char small[64];
    const int n = std::snprintf (small, sizeof (small), format, cents);
    if (n < 0)
        return {};
    std::string text;
    if (static_cast<std::size_t> (n) < sizeof (small))
    {
        text.assign (small, static_cast<std::size_t> (n));
    }
    else
    {
        // Only offsets beyond about 1e50 cents need more than the usual buffer.
        text.assign (static_cast<std::size_t> (n), '\0');
        std::snprintf (text.data(), text.size() + 1, format, cents);
    }
    dropNegativeZero (text);
    return text;
}
} // namespace lyr
