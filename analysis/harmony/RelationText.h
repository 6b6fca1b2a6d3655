#pragma once
// The texts the reports show for a key's relation to the song key.
#include "analysis/core/AnalysisTypes.h"

namespace lyr
{
/** "Primary", "Relative minor", "Relative major", "Parallel minor", "Parallel major",
    "Dominant key (a fifth up)", "Subdominant key (a fifth down)", "Closely related key" or
    "Other key" for the codes 0..8; the empty text for any other code. [any thread] */
const char* relationText (KeyRelation relation) noexcept;
} // namespace lyr
