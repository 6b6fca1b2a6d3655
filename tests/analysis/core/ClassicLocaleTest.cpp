/*
 * Checks fixedText and formatClassic against printf-style fixed notation: rounding, sign, width
 * padding, no digit grouping, non-finite values and very long output. The same table runs again
 * under the German locale fixture, where the decimal point must stay a point.
 */
#include "analysis/core/ClassicLocale.h"

#include "io/report/GermanLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
struct FixedCase
{
    double value;
    int decimals, width;
    bool plusSign;
    std::string text;
};

// Each row is value, decimals, width, forced plus sign and expected text; -0.04 at one decimal
// shows a value that rounds to zero keeps its minus sign.
const FixedCase kFixedCases[] = {
    {440.0, 4, 0, false, "440.0000"},
    {-0.04, 1, 0, true, "-0.0"},
    {0.25, 1, 0, false, "0.2"}, // ties to even, as printf
    {3.0, 1, 0, true, "+3.0"},
    {7.0, 0, 3, false, "  7"},
    {100.0, 0, 3, false, "100"},
    {0.5, 2, 5, false, " 0.50"},
    {12345.6, 1, 0, false, "12345.6"}, // no grouping
    {2.5, 1, -4, false, "2.5"},        // a negative width pads nothing
    {std::numeric_limits<double>::quiet_NaN(), 1, 0, false, "nan"},
    {std::numeric_limits<double>::infinity(), 1, 0, true, "+inf"},
    {-std::numeric_limits<double>::infinity(), 4, 0, false, "-inf"},
};

void expectFixedCases()
{
    for (const auto& c : kFixedCases)
        EXPECT_EQ (lyr::fixedText (c.value, c.decimals, c.width, c.plusSign), c.text) << c.text;
}

TEST (FixedText, WritesPrintfFixedNotation)
{
    expectFixedCases();
}

TEST (FormatClassic, WritesLongTextsInFull)
{
    // 1e300 at one decimal has 301 integer digits, then a point and one decimal, so 303
    // characters; the text is written in full.
    const std::string huge = lyr::fixedText (1e300, 1);
    ASSERT_EQ (huge.size(), 303u);
    EXPECT_EQ (huge.substr (0, 4), "1000");
    EXPECT_EQ (huge.substr (huge.size() - 2), ".0");
    EXPECT_EQ (lyr::formatClassic ("%s|%d", std::string (300, 'x').c_str(), 42), std::string (300, 'x') + "|42");
}

using ClassicUnderGermanLocale = test::UnderGermanLocale;

TEST_F (ClassicUnderGermanLocale, KeepsTheDecimalPointAndNoGrouping)
{
    expectFixedCases();
    // parseDoubleClassic must read the point as the decimal separator under this locale too.
    EXPECT_EQ (lyr::formatClassic ("%.6g|%.1f", 0.7, 1234.5), "0.7|1234.5");
    EXPECT_EQ (lyr::parseDoubleClassic ("0.3"), 0.3);
}
} // namespace
