#include "analysis/core/ClassicLocale.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdarg>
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

std::string formatClassic (const char* format, ...)
{
    const ClassicLocaleScope scope;
    std::va_list args;
    va_start (args, format);
    std::va_list again;
    va_copy (again, args);
    char small[256];
    const int n = std::vsnprintf (small, sizeof small, format, args);
    va_end (args);
    std::string text;
    if (n >= 0 && static_cast<std::size_t> (n) < sizeof small)
        text.assign (small, static_cast<std::size_t> (n));
    else if (n >= 0)
    {
        text.resize (static_cast<std::size_t> (n));
        std::vsnprintf (text.data(), text.size() + 1, format, again);
    }
    va_end (again);
    return text;
}

std::string fixedText (double value, int decimals, int width, bool plusSign)
{
    // A stream ignores a negative width; printf would read it as left alignment.
    return formatClassic (plusSign ? "%+*.*f" : "%*.*f", std::max (width, 0), decimals, value);
}
} // namespace lyr
