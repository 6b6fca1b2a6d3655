#include "analysis/core/ClassicLocale.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace lyr
{
namespace
{
/** Switches the calling thread (only) to the "C" locale for its lifetime. */
class ClassicLocaleScope
{
public:
    ClassicLocaleScope() : previous (classic() != nullptr ? uselocale (classic()) : nullptr) {}
    ~ClassicLocaleScope()
    {
        if (previous != nullptr)
            uselocale (previous);
    }

private:
    static locale_t classic()
    {
        static const locale_t c = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
        return c;
    }

    locale_t previous;
};
} // namespace

double parseDoubleClassic (const char* text, const char** end)
{
    const ClassicLocaleScope scope;
    const int savedErrno = errno; // overflow sets it; callers see no side effect
    char* stop = nullptr;
    const double value = std::strtod (text, &stop);
    errno = savedErrno;
    if (end != nullptr)
        *end = stop;
    return value;
}

std::string formatDoubleClassic (const char* format, double value)
{
    const ClassicLocaleScope scope;
    char buffer[512];
    const int n = std::snprintf (buffer, sizeof buffer, format, value);
    return n > 0 ? std::string (buffer, static_cast<std::size_t> (n) < sizeof buffer ? static_cast<std::size_t> (n)
                                                                                     : sizeof buffer - 1)
                 : std::string();
}
} // namespace lyr
