#pragma once
#include <string>

namespace lyr
{
/** A signed offset in cents as short text: "%+.0f cents" when decimals is 0, else "%+.1f cents"
    (for example "+3.0 cents", "-12.3 cents", "+7 cents"). A value that rounds to zero is always
    printed with '+' ("+0.0 cents", never "-0.0 cents"). Written as in the "C" locale. NaN prints as "+nan cents",
   infinities as
    "+inf cents" / "-inf cents"; huge values are printed in full. Pure; any thread. */
std::string centsString (double cents, int decimals);
} // namespace lyr
