/*
 * Checks lyr::centsString, which turns a cent value and a decimal count into text such as "+3.0
 * cents". The table covers the sign, rounding to zero or one decimal, a "+" for anything that
 * rounds to zero, text for NaN and infinity, and full digits for huge values. The last test
 * repeats two values under the German-locale fixture.
 */
#include "io/report/CentsText.h"

#include "io/report/GermanLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CentsCase
{
    double cents;
    int decimals;
    const char* text;
};

// Rounding to zero drops the minus sign: -0.5 with 0 decimals gives "+0", but -0.51 gives "-1".
// Any decimal count other than 0, even 3 or -1, prints one decimal, so 2.25 with 3 gives "+2.2".
const CentsCase kCentsTextCases[] = {
    CentsCase{3.0, 1, "+3.0 cents"}, CentsCase{-12.3, 1, "-12.3 cents"}, CentsCase{7.4, 0, "+7 cents"},
    CentsCase{-7.6, 0, "-8 cents"}, CentsCase{49.96, 1, "+50.0 cents"}, CentsCase{-0.06, 1, "-0.1 cents"},
    CentsCase{0.05, 1, "+0.1 cents"}, CentsCase{-0.05, 1, "-0.1 cents"},
    // zero is always "+"
    CentsCase{0.0, 1, "+0.0 cents"}, CentsCase{-0.0, 1, "+0.0 cents"}, CentsCase{-0.04, 1, "+0.0 cents"},
    CentsCase{0.04, 1, "+0.0 cents"}, CentsCase{-0.0, 0, "+0 cents"}, CentsCase{-0.4, 0, "+0 cents"},
    CentsCase{-0.5, 0, "+0 cents"}, CentsCase{-0.51, 0, "-1 cents"},
    // any decimals but 0 print one decimal
    CentsCase{2.25, 3, "+2.2 cents"}, CentsCase{-0.01, -1, "+0.0 cents"}, CentsCase{-0.04, -1, "+0.0 cents"},
    // not finite or huge: safe and complete
    CentsCase{kNaN, 1, "+nan cents"}, CentsCase{-kNaN, 0, "+nan cents"}, CentsCase{kInf, 1, "+inf cents"},
    CentsCase{-kInf, 1, "-inf cents"}, CentsCase{-kInf, 0, "-inf cents"},
    CentsCase{1e20, 0, "+100000000000000000000 cents"}};

// The trace shows the input value on failure.
TEST (CentsText, PrintsSignedRoundedCents)
{
    for (const auto& c : kCentsTextCases)
    {
        SCOPED_TRACE (c.cents);
        EXPECT_EQ (lyr::centsString (c.cents, c.decimals), c.text);
    }
}

// The expected length is 1 sign, 301 integer digits (1e300 has 301), ".0" and " cents" (6 chars):
// 310 characters, with no exponent form.
TEST (CentsText, HugeValuesArePrintedInFull)
{
    const std::string text = lyr::centsString (-1e300, 1);
    EXPECT_EQ (text.front(), '-');
    EXPECT_EQ (text.substr (text.size() - 8), ".0 cents");
    EXPECT_EQ (text.size(), 1u + 301u + 2u + 6u);
}

// The window shows this text too, inside a host that may run under a comma-decimal locale.
using CentsTextUnderGermanLocale = test::UnderGermanLocale;

// The fixture's own probe shows 1234.5 streams as "1.234,5" here, so these cases would fail if the
// decimal comma or the digit grouping got into the output.
TEST_F (CentsTextUnderGermanLocale, KeepsTheDecimalPoint)
{
    EXPECT_EQ (lyr::centsString (-12.3, 1), "-12.3 cents");
    EXPECT_EQ (lyr::centsString (12345.6, 1), "+12345.6 cents");
}
} // namespace
