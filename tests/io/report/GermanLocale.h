#pragma once
// A comma-decimal, dot-grouping process locale, as a host may set one, for tests that prove
// numbers are written the same under any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace test
{
/** Sets de_DE.UTF-8 as the global C++ locale and the C locale for each test; back to "C" after.
    Skips when the locale is not installed (scripts/install-deps.sh generates it). */
class UnderGermanLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try
        {
            std::locale::global (std::locale ("de_DE.UTF-8"));
        }
        catch (const std::runtime_error&)
        {
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        }
        ASSERT_NE (std::setlocale (LC_ALL, "de_DE.UTF-8"), nullptr);
        // Proves the locale bites: a default stream now groups digits and writes a decimal comma.
        std::ostringstream probe;
        probe << 1234.5;
        ASSERT_EQ (probe.str(), "1.234,5");
    }

    void TearDown() override
    {
        std::locale::global (std::locale::classic());
        std::setlocale (LC_ALL, "C");
    }
};
} // namespace test
